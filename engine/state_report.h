#pragma once

#include "installer_view.h"
#include "platform.h"
#include "run_result.h"

namespace engine {

// Fills page Menu with one or two lines: not installed yet; installed in which
// directory; or registered there but the file is gone. Changes nothing on the
// machine. Returns what it found.
InstallState ShowState(Platform& platform, InstallerView& view);

}  // namespace engine
