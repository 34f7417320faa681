#include "file_in_use.h"

#include "message_format.h"
#include "path.h"
#include "staged_files.h"
#include "texts.h"

namespace engine {

std::string SetAside(Platform& platform, const std::string& path) {
    const std::string folder = SplitPath(path, platform.AnsiLeadBytes()).directory;
    const std::string aside = JoinPath(folder, SetAsideFileName(platform.UniqueNumber()), platform.AnsiLeadBytes());
    return platform.RenameFile(path, aside) ? aside : std::string();
}

void DeleteSetAsideAtRestart(Platform& platform, ReportLog& memo, const std::string& path, const std::string& aside,
                             const std::vector<FileHolder>& holders) {
    // Where the deletion cannot be arranged, the next run removes the file
    // once nothing holds it (its name is the installer's own).
    memo.Append(FormatText(platform.DeleteAtRestart(aside) ? text::InUseRenamed : text::InUseRenamedNotScheduled,
                           {path, aside}));
    if (!holders.empty()) memo.Append(FormatText(text::HoldersAre, {path, HolderList(holders)}));
}

}  // namespace engine
