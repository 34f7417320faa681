#pragma once

#include <string>

#include "installer_view.h"
#include "platform.h"
#include "run_result.h"

namespace engine {

// Copies quesvel.dll from the current directory into `systemDir`, overwriting any
// copy there, and has the copy register itself. A file that certainly cannot
// load here (empty, no program file, a program, built for another processor)
// is not copied: a working copy already installed stays as it is. The run
// succeeds only when the machine's own classes name the copy afterwards. Every step
// becomes a line of the result memo on page Execute; the run stops at the first
// failure and undoes nothing. A fault inside the DLL's export leaves as
// ComponentFault.
RunResult RunInstall(Platform& platform, InstallerView& view, const std::string& systemDir);

}  // namespace engine
