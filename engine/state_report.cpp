#include "state_report.h"

#include "lookup.h"
#include "message_format.h"
#include "path.h"
#include "texts.h"

namespace engine {

void ShowState(Platform& platform, InstallerView& view) {
    view.SelectPage(Page::Menu);
    ReportLog& memo = view.StateMemo();
    memo.Clear();

    std::string registered;
    if (!FindRegisteredServer(platform, &registered)) {
        memo.Append(text::NotInstalledYet);
        return;
    }
    SplitPathResult split = SplitPath(registered, platform.AnsiLeadBytes());
    if (platform.FileExists(registered)) {
        memo.Append(FormatText(text::InstalledAt, {split.directory, split.fileName}));
    } else {
        memo.Append(FormatText(text::RegisteredButDeleted, {split.directory, split.fileName}));
        memo.Append(text::ReinstallNeeded);
    }
}

}  // namespace engine
