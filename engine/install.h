#pragma once

#include <string>

#include "file_in_use.h"
#include "installer_view.h"
#include "platform.h"
#include "run_result.h"

namespace engine {

// Copies quesvel.dll from the current directory into `systemDir`, replacing any
// copy there, and has the copy register itself. The copy is staged beside the
// installed file under a name of its own, checked there (its headers and
// imports read, then loaded and freed as the registration will load it), and
// swapped in over it in one step: a file that cannot load from there never
// replaces a working installation, and a run cut short leaves the old file
// whole (the next run removes the staged copy). Where the installed file
// cannot be replaced, `inUse` decides; a working file set aside is put back,
// or named and returned at the next start. The run succeeds only when the
// machine's own classes name the copy afterwards. Every step becomes a line
// of the result memo on page Execute; the run stops at the first failure (a
// copy whose registration fails stays). A fault inside the DLL's export
// leaves as ComponentFault.
// Where the installed file is newer than the copy (downgrade.h), the view
// decides: the older copy goes in, the newer file stays and registers itself
// again, or nothing changes. After the registration, a line names the
// installed file's version, where it has one.
RunResult RunInstall(Platform& platform, InstallerView& view, const std::string& systemDir,
                     FileInUse inUse = FileInUse::Refuse);

}  // namespace engine
