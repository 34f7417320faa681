#pragma once

#include <string>

#include "platform.h"

namespace engine {

// `text` with its environment references expanded as the system expands them
// (ExpandEnvironmentStrings): %NAME% of a variable that is set (any case)
// becomes its value; a name that is not set, a lone '%' and "%%" stay as
// written, and a '%' that closes no variable may open the next. The values
// are the machine's own (Platform::MachineVariable), so that what the user
// sets in their environment never decides what an elevated program acts on.
// *exact: false when a value holds characters the ANSI code page lacks.
std::string ExpandMachineVariables(Platform& platform, const std::string& text, bool* exact);

}  // namespace engine
