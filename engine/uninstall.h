#pragma once

#include "file_in_use.h"
#include "installer_view.h"
#include "platform.h"
#include "run_result.h"

namespace engine {

// Has the registered DLL (or, when that file is gone, the copy in the current
// directory) unregister itself, then, once the machine's own classes no longer
// name it (neither through the ProgID nor under the class id the ProgID named
// before), deletes the registered file. Where programs hold that file,
// `inUse` decides: the window stops before it changes anything; the unattended
// runs unregister and set the file aside for deletion at the next start.
// Every step becomes a line of the result memo on page Execute; the run stops
// at the first failure and undoes nothing. The copy in the current directory
// is never deleted. A fault inside the DLL's export leaves as ComponentFault.
RunResult RunUninstall(Platform& platform, InstallerView& view, FileInUse inUse = FileInUse::Refuse);

}  // namespace engine
