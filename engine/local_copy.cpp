/*
 * Builds the path of the install's source file from the current directory, or logs one line and
 * fails.
 */
#include "local_copy.h"

#include "message_format.h"
#include "path.h"
#include "server_identity.h"
#include "texts.h"

namespace engine {

bool LocateLocalCopy(Platform& platform, ReportLog& memo, std::string* currentDirectory, std::string* localPath) {
    bool exact = true;
    *currentDirectory = platform.ReadCurrentDirectory(&exact);
    if (currentDirectory->empty()) {
        memo.Append(FormatText(text::NoCurrentDirectory, {ServerFileName}));
        return false;
    }
    // The inexact spelling is good enough to show in the line, but *localPath stays untouched so
    // that nothing can be opened through it.
    if (!exact) {
        memo.Append(FormatText(text::InstallDirectoryNotInCodePage, {*currentDirectory}));
        return false;
    }
    *localPath = JoinPath(*currentDirectory, ServerFileName, platform.AnsiLeadBytes());
    return true;
}

}  // namespace engine
