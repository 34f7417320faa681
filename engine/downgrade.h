// The install's look at versions before it replaces the installed file: a
// copy older than the file it would replace is not put there without a word.
// Also the line that names a file's version, on the state page and after an
// install.
#pragma once

#include <string>

#include "installer_view.h"
#include "platform.h"

namespace engine {

// Compares the version of `staged` (the copy about to replace `installed`,
// made from `source`) with that of `installed`. Where the installed file is
// the newer one (file_version.h), asks the view, and tells in a line of the
// result memo what it answered, unless it was Replace. Answers Replace without
// asking wherever the rule finds no downgrade: no installed file, an equal or
// lower version, or either file without one.
DowngradeAnswer CheckDowngrade(Platform& platform, InstallerView& view, const std::string& staged,
                               const std::string& source, const std::string& installed);

// The line of `text` (a file's name, then its version) for the file at
// `path`; nothing for a file without a version.
void AppendVersionLine(Platform& platform, ReportLog& memo, const char* text, const std::string& fileName,
                       const std::string& path);

}  // namespace engine
