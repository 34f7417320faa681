// The install's look at versions before it replaces the installed file: a
// copy older than the file it would replace is not put there without a word.
// Also the line that names a file's version, on the state page and after an
// install.
#pragma once

#include <optional>
#include <string>

#include "file_version.h"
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

// The window's downgrade question, settled before the install takes the
// installer lock (a box that waits for a person must hold back no other
// installer): the answer, and the versions of the two files it was given for.
struct SettledDowngrade {
    DowngradeAnswer answer = DowngradeAnswer::Replace;
    bool asked = false;                    // a question was put, about the versions below
    std::optional<FileVersion> installed;  // the installed file's, as read then
    std::optional<FileVersion> source;     // that of quesvel.dll in the current directory
};

// Reads the versions of quesvel.dll in the current directory and of the one
// installed in `systemDir` (as data: nothing of either runs) and, where the
// installed one is the newer, asks the view. Writes no line and changes
// nothing. Where the directory or a file cannot be read, no question: the
// install says why.
SettledDowngrade SettleDowngrade(Platform& platform, InstallerView& view, const std::string& systemDir);

// Under the lock: what a settled answer comes to for the copy `staged` (made
// from `source`) over `installed` as they are now. An answer to a question
// stands only for the versions the question named; without a question, the
// install goes on where the rule still finds no downgrade. Else
// ChangeNothing, and a line of the result memo says that the versions
// changed.
DowngradeAnswer CheckSettledDowngrade(Platform& platform, ReportLog& memo, const SettledDowngrade& settled,
                                      const std::string& staged, const std::string& source,
                                      const std::string& installed);

// The line of `text` (a file's name, then its version) for the file at
// `path`; nothing for a file without a version.
void AppendVersionLine(Platform& platform, ReportLog& memo, const char* text, const std::string& fileName,
                       const std::string& path);

}  // namespace engine
