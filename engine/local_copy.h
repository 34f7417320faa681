#pragma once

#include <string>

#include "installer_view.h"
#include "platform.h"

namespace engine {

// The path of quesvel.dll in the current directory, read afresh, for the
// install. When the current directory cannot be read, or holds characters
// that the ANSI code page cannot represent (its ANSI spelling then names
// another folder, where the run must not look), appends the line that says so
// and returns false: no path is ever built from such a directory.
bool LocateLocalCopy(Platform& platform, ReportLog& memo, std::string* currentDirectory, std::string* localPath);

}  // namespace engine
