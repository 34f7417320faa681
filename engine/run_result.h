// How a procedure ended, for a caller that acts on it (an unattended run turns
// it into its exit code). The lines say the same to a reader; nothing needs to
// read them back.
#pragma once

namespace engine {

enum class RunResult {
    Succeeded,      // ended with its success line
    // Ended with its success line, but a file in use was set aside and goes
    // when Windows next starts (the unattended runs only)
    RestartRequired,
    NotInstalled,   // the uninstall found nothing registered: nothing to do
    // The install found no quesvel.dll in the current directory; the
    // uninstall needed it there, its registered file being gone
    SourceMissing,
    Failed,         // stopped on a failure, told in its last lines
};

// What the state report found.
enum class InstallState {
    NotInstalled,
    Installed,     // registered, and its file is there
    FileMissing,   // registered, but its file is gone: reinstall
    Unverifiable,  // registered, but its path cannot be checked through the ANSI code page
    // Registered and its file there, but programs of the installer's bitness
    // cannot create the class (a full report only: state_report.h)
    NotCreatable,
};

}  // namespace engine
