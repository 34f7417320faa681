#pragma once

#include <optional>
#include <string>

#include "downgrade.h"
#include "file_in_use.h"
#include "installer_view.h"
#include "platform.h"
#include "run_result.h"

namespace engine {

// What an install does where its copy has taken the installed file's place
// and then fails to register (its export fails or faults, or the machine's
// classes do not name it afterwards).
enum class FailedRegistration {
    // The copy stays, registered as far as its export got: the window, whose
    // page says what is there.
    KeepCopy,
    // The machine goes back as it was: the copy is taken away, the installed
    // file it replaced (kept aside until then) comes back and registers
    // itself again; with none installed before, nothing stays. The unattended
    // runs, whose 1603 tells a deployment tool that nothing changed.
    PutBackInstalled,
};

struct InstallOptions {
    FileInUse inUse = FileInUse::Refuse;
    FailedRegistration failedRegistration = FailedRegistration::KeepCopy;
    // Set: the question before an older file was settled before the run (by
    // the window, before it took the installer lock); the view is not asked,
    // and the run stops where the versions are no longer those it was
    // settled for. Unset: the view is asked (an unattended run answers from
    // its command line).
    std::optional<SettledDowngrade> settledDowngrade;
};

// Copies quesvel.dll from the current directory into `systemDir`, replacing any
// copy there, and has the copy register itself. The copy is staged beside the
// installed file under a name of its own, checked there (its headers and
// imports read, then loaded and freed as the registration will load it), and
// swapped in: a file that cannot load from there never replaces a working
// installation, and a run cut short leaves the old file whole, under its name
// or set aside (no run removes a file set aside before one has installed or
// uninstalled the component). Where the installed file is in use,
// `options.inUse` decides; a working file set aside is put back, or named and
// returned at the next start. The run succeeds only when the machine's own
// classes name the copy afterwards. Where the copy's registration fails,
// `options.failedRegistration` decides. Every step becomes a line of the
// result memo on page Execute; the run stops at the first failure. A fault
// inside the DLL's export leaves as ComponentFault, unless the machine is
// put back as it was (then it is a line).
// Where the installed file is newer than the copy (downgrade.h), the answer
// decides: the older copy goes in, the newer file stays and registers itself
// again, or nothing changes. After the registration, a line names the
// installed file's version, where it has one. Where the next start of
// Windows is to delete or move the installed file, nothing is installed.
RunResult RunInstall(Platform& platform, InstallerView& view, const std::string& systemDir,
                     const InstallOptions& options = {});

}  // namespace engine
