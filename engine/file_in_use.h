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

// How a file set aside goes.
enum class SetAsideGoes {
    Now,          // deleted: nothing held it any more
    AtRestart,    // Windows deletes it when it next starts
    ByALaterRun,  // the system refused that; a later run removes it once nothing holds it
};

// Deletes `aside`, the file set aside from `path`, now where nothing holds it
// any more, else when Windows next starts (never `path` itself: a file
// installed there before the restart stays). Appends nothing for a file
// deleted now; otherwise the line that says where the file went and when it
// goes, and the one naming `holders`.
SetAsideGoes DeleteSetAside(Platform& platform, ReportLog& memo, const std::string& path, const std::string& aside,
                            const std::vector<FileHolder>& holders);

// What became of the files set aside that might return at the next start.
struct ReturnsStopped {
    bool restart = false;  // a restart is to delete what was set aside, or what returns
    bool failed = false;   // one returns, and nothing could be arranged to delete it
};

// For an uninstall, once it has unregistered the component from `path` and
// dealt with that file: deletes the installer's own files in `folder` that
// nothing holds (RemoveOwnFilesOnceDone). A file set aside there that
// programs still hold, and that is to return to `path` at the next start (an
// install could put neither it back nor a new copy in its place), would come
// back there unregistered: each is renamed once more, which leaves its
// return nothing to move, and deleted at the next start; where it cannot be
// renamed, `path` itself is deleted at the next start, after the return. A
// line for each. Files whose fate the system's record cannot tell count as
// returning.
ReturnsStopped RemoveOwnFilesOnceUninstalled(Platform& platform, ReportLog& memo, const std::string& folder,
                                            const std::string& path);

}  // namespace engine
