#include "file_in_use.h"

#include "message_format.h"
#include "path.h"
#include "staged_files.h"
#include "texts.h"

namespace engine {

namespace {

// A rename that met a program's hold of a moment ago (a scanner looking at
// the file it just saw renamed) is asked again.
constexpr int kRenameTries = 3;

bool RenameTrying(Platform& platform, const std::string& from, const std::string& to) {
    for (int attempt = 0; attempt < kRenameTries; ++attempt) {
        if (platform.RenameFile(from, to)) return true;
    }
    return false;
}

}  // namespace

std::string SetAside(Platform& platform, const std::string& path) {
    const std::string folder = SplitPath(path, platform.AnsiLeadBytes()).directory;
    const std::string aside = JoinPath(folder, SetAsideFileName(platform.UniqueNumber()), platform.AnsiLeadBytes());
    return RenameTrying(platform, path, aside) ? aside : std::string();
}

bool PutBack(Platform& platform, const std::string& aside, const std::string& path) {
    return RenameTrying(platform, aside, path);
}

bool DeleteSetAsideAtRestart(Platform& platform, ReportLog& memo, const std::string& path, const std::string& aside,
                             const std::vector<FileHolder>& holders) {
    // Where the deletion cannot be arranged, the next run removes the file
    // once nothing holds it (its name is the installer's own).
    const bool arranged = platform.DeleteAtRestart(aside);
    memo.Append(FormatText(arranged ? text::InUseRenamed : text::InUseRenamedNotScheduled, {path, aside}));
    if (!holders.empty()) memo.Append(FormatText(text::HoldersAre, {path, HolderList(holders)}));
    return arranged;
}

}  // namespace engine
