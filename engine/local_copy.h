#pragma once

#include <string>

#include "installer_view.h"
#include "platform.h"

namespace engine {

// The path of quesvel.dll in the current directory, read afresh. When the
// current directory cannot be read, appends the line that says so and returns
// false: no path is ever built from an empty directory.
bool LocateLocalCopy(Platform& platform, ReportLog& memo, std::string* currentDirectory, std::string* localPath);

}  // namespace engine
