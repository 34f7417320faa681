// An installed file that other programs hold (a loaded COM server usually is):
// it can be neither overwritten nor deleted, only renamed.
#pragma once

#include <string>
#include <vector>

#include "installer_view.h"
#include "platform.h"

namespace engine {

// What a procedure does where programs hold the installed file.
enum class FileInUse {
    // The window: names the programs, asks to close them, and changes nothing
    // that the file's state would leave half done.
    Refuse,
    // The unattended runs (Windows Installer's convention): sets the file
    // aside under a name of its own, whenever it cannot be replaced or
    // deleted, and has Windows delete it at the next start; the run then asks
    // for a restart where that deletion is arranged.
    SetAsideUntilRestart,
};

// Renames the file at `path` to a unique name of the installer's own in its
// folder, which programs that hold the file allow. The new path; empty, with
// nothing changed, when the file cannot be renamed.
std::string SetAside(Platform& platform, const std::string& path);

// Renames the file set aside at `aside` back to `path`. False when it stays
// where it is.
bool PutBack(Platform& platform, const std::string& aside, const std::string& path);

// Arranges the deletion of `aside`, the file set aside from `path`, when
// Windows next starts (never `path` itself: a file installed there before the
// restart stays), and appends the line that says so and the one naming
// `holders`. True when the deletion is arranged; false when the system
// refused it, and the line says that a later run removes the file.
bool DeleteSetAsideAtRestart(Platform& platform, ReportLog& memo, const std::string& path, const std::string& aside,
                             const std::vector<FileHolder>& holders);

}  // namespace engine
