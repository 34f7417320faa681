// Where an unattended run takes quesvel.dll from, by portable rules: the
// program's own folder, and whether the run needs that folder at all.
#pragma once

#include <string>

#include "command_line.h"
#include "platform.h"

namespace unattended {

// The folder of the program file at `programPath` (UTF-8, as the system
// names the running program), where quesvel.dll is taken from unless /source
// says otherwise. A root keeps its backslash: C:\install.exe -> C:\, since
// "C:" alone is drive C's current directory, wherever that is;
// C:\a\install.exe -> C:\a; \\server\share\install.exe -> \\server\share\.
// Empty for a path without a folder.
std::string ProgramFolder(const std::string& programPath);

// Whether a run of `action` takes anything from its source folder, asked
// before that folder is looked for: an install always does; an uninstall only
// where the registration names a file that is gone (the local copy must then
// remove the registration) or names it relative to the current directory,
// which is the source folder. Nothing registered, a registration the
// uninstall refuses to act on (characters outside the code page) and an
// installed file in place need no source. The state report never does.
bool NeedsSourceFolder(engine::Platform& platform, Action action);

}  // namespace unattended
