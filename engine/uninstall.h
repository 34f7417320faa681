#pragma once

#include "file_in_use.h"
#include "installer_view.h"
#include "platform.h"
#include "run_result.h"

namespace engine {

// Has the registered DLL (or, when that file is gone, the copy in the current
// directory) unregister itself, then, once the machine's own classes no longer
// name it (neither through the ProgID nor under the class id the ProgID named
// before), deletes the registered file. Before anything changes, it asks
// whether that file can go: where a program holds it open without letting
// others delete it, every run stops; where programs have it loaded, `inUse`
// decides: the window stops, the unattended runs unregister and set the file
// aside for deletion at the next start. A file that cannot be deleted after
// all is set aside (from the window too); one that cannot be set aside either
// is registered again. Every run first removes the copies earlier runs
// staged, also when nothing is registered; once the component is
// unregistered and its file gone, also the files set aside that nothing
// holds, and a file set aside that is to return at the next start is kept
// from coming back unregistered (file_in_use.h: RemoveOwnFilesOnceUninstalled).
// Every step becomes a line of the result memo on page Execute; the run stops
// at the first failure. The copy in the current directory is never deleted.
// A fault inside the DLL's export leaves as ComponentFault.
RunResult RunUninstall(Platform& platform, InstallerView& view, FileInUse inUse = FileInUse::Refuse);

}  // namespace engine
