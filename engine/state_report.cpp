#include "state_report.h"

#include "downgrade.h"
#include "lookup.h"
#include "message_format.h"
#include "path.h"
#include "server_identity.h"
#include "texts.h"

namespace engine {

namespace {

InstallState ReportRegistration(Platform& platform, ReportLog& memo) {
    std::string registered;
    bool exact = true;
    if (!FindRegisteredServer(platform, &registered, &exact)) {
        memo.Append(text::NotInstalledYet);
        return InstallState::NotInstalled;
    }
    if (!exact) {
        // The path as read names no file: "deleted" would be untrue.
        memo.Append(FormatText(text::StatePathNotInCodePage, {registered}));
        return InstallState::Unverifiable;
    }
    SplitPathResult split = SplitPath(registered, platform.AnsiLeadBytes());
    if (platform.FileExists(registered)) {
        memo.Append(FormatText(text::InstalledAt, {split.directory, split.fileName}));
        AppendVersionLine(platform, memo, text::InstalledVersion, split.fileName, registered);
        return InstallState::Installed;
    }
    memo.Append(FormatText(text::RegisteredButDeleted, {split.directory, split.fileName}));
    memo.Append(text::ReinstallNeeded);
    return InstallState::FileMissing;
}

// A current directory that cannot be read, or only through stand-ins that
// may name another folder, has no line of its own here: the install says so.
void ReportLocalCopy(Platform& platform, ReportLog& memo) {
    bool exact = true;
    const std::string currentDirectory = platform.ReadCurrentDirectory(&exact);
    if (currentDirectory.empty() || !exact) return;
    const std::string local = JoinPath(currentDirectory, ServerFileName, platform.AnsiLeadBytes());
    if (platform.FileExists(local)) AppendVersionLine(platform, memo, text::LocalVersion, ServerFileName, local);
}

}  // namespace

InstallState ShowState(Platform& platform, InstallerView& view, LocalCopyLine localCopy) {
    view.SelectPage(Page::Menu);
    ReportLog& memo = view.StateMemo();
    memo.Clear();
    const InstallState state = ReportRegistration(platform, memo);
    if (localCopy == LocalCopyLine::Shown) ReportLocalCopy(platform, memo);
    return state;
}

}  // namespace engine
