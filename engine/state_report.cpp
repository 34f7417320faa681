#include "state_report.h"

#include "lookup.h"
#include "message_format.h"
#include "path.h"
#include "texts.h"

namespace engine {

InstallState ShowState(Platform& platform, InstallerView& view) {
    view.SelectPage(Page::Menu);
    ReportLog& memo = view.StateMemo();
    memo.Clear();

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
        return InstallState::Installed;
    }
    memo.Append(FormatText(text::RegisteredButDeleted, {split.directory, split.fileName}));
    memo.Append(text::ReinstallNeeded);
    return InstallState::FileMissing;
}

}  // namespace engine
