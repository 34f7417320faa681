#include "local_copy.h"

#include "message_format.h"
#include "path.h"
#include "server_identity.h"
#include "texts.h"

namespace engine {

bool LocateLocalCopy(Platform& platform, ReportLog& memo, std::string* currentDirectory, std::string* localPath) {
    *currentDirectory = platform.ReadCurrentDirectory();
    if (currentDirectory->empty()) {
        memo.Append(FormatText(text::NoCurrentDirectory, {ServerFileName}));
        return false;
    }
    *localPath = JoinPath(*currentDirectory, ServerFileName, platform.AnsiLeadBytes());
    return true;
}

}  // namespace engine
