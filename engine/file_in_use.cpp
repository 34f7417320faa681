#include "file_in_use.h"

#include <cstdint>

#include "message_format.h"
#include "path.h"
#include "staged_files.h"
#include "texts.h"

namespace engine {

namespace {

// A rename that met a program's hold of a moment ago (a scanner looking at
// the file it just saw renamed, or at the one it is to take the place of) is
// asked again after pauses that grow, about two seconds in all: the time a
// scanner takes over one DLL, not a wait for a program to end.
constexpr std::uint32_t kPausesBeforeTries[] = {125, 250, 500, 1000};

bool RenameTrying(Platform& platform, const std::string& from, const std::string& to) {
    if (platform.RenameFile(from, to)) return true;
    for (const std::uint32_t pause : kPausesBeforeTries) {
        platform.Pause(pause);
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

SetAsideGoes DeleteSetAside(Platform& platform, ReportLog& memo, const std::string& path, const std::string& aside,
                            const std::vector<FileHolder>& holders) {
    // A restart asked for only where it finishes something.
    if (platform.RemoveFile(aside) || !platform.FileExists(aside)) return SetAsideGoes::Now;
    // Where the deletion cannot be arranged, the next run removes the file
    // once nothing holds it (its name is the installer's own).
    const bool arranged = platform.DeleteAtRestart(aside);
    memo.Append(FormatText(arranged ? text::InUseRenamed : text::InUseRenamedNotScheduled, {path, aside}));
    if (!holders.empty()) memo.Append(FormatText(text::HoldersAre, {path, HolderList(holders)}));
    return arranged ? SetAsideGoes::AtRestart : SetAsideGoes::ByALaterRun;
}

ReturnsStopped RemoveOwnFilesOnceUninstalled(Platform& platform, ReportLog& memo, const std::string& folder,
                                            const std::string& path) {
    ReturnsStopped stopped;
    bool pathDeleted = false;
    for (const std::string& name : platform.ListFiles(folder, kOwnFilePrefix)) {
        if (!IsOwnFileName(name)) continue;
        const std::string file = JoinPath(folder, name, platform.AnsiLeadBytes());
        if (platform.RemoveFile(file) || !IsSetAsideFileName(name)) continue;
        const AtNextStart fate = platform.FateAtNextStart(file);
        if (fate == AtNextStart::Stays || fate == AtNextStart::Deleted) continue;
        // A loaded DLL can be renamed, though not deleted.
        const std::string renamed = SetAside(platform, file);
        if (!renamed.empty()) {
            if (DeleteSetAside(platform, memo, file, renamed, {}) == SetAsideGoes::AtRestart) stopped.restart = true;
            continue;
        }
        // Recorded after the return, so it runs after it.
        pathDeleted = pathDeleted || platform.DeleteAtRestart(path);
        memo.Append(FormatText(pathDeleted ? text::ReturnDeletedAtRestart : text::ReturnNotDeleted, {file, path}));
        if (pathDeleted) {
            stopped.restart = true;
        } else {
            stopped.failed = true;
        }
    }
    return stopped;
}

}  // namespace engine
