#pragma once

#include "installer_view.h"
#include "platform.h"
#include "run_result.h"

namespace engine {

// Whether the state report also names the version of the quesvel.dll in the
// current directory: the one an install would bring.
enum class LocalCopyLine { Shown, Omitted };

// Fills page Menu with one or two lines: not installed yet; installed in which
// directory; or registered there but the file is gone. An installed file with
// a version adds a line that names it; so does the quesvel.dll of the current
// directory, where one with a version is there and `localCopy` asks for it.
// Changes nothing on the machine. Returns what it found.
InstallState ShowState(Platform& platform, InstallerView& view, LocalCopyLine localCopy = LocalCopyLine::Shown);

}  // namespace engine
