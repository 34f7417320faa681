#pragma once

#include "installer_view.h"
#include "platform.h"
#include "run_result.h"

namespace engine {

// Has the registered DLL (or, when that file is gone, the copy in the current
// directory) unregister itself, then, once the machine's own classes no longer
// name it, deletes the registered file. Every step
// becomes a line of the result memo on page Execute; the run stops at the first
// failure and undoes nothing. The copy in the current directory is never deleted.
// A fault inside the DLL's export leaves as ComponentFault.
RunResult RunUninstall(Platform& platform, InstallerView& view);

}  // namespace engine
