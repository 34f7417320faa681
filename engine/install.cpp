#include "install.h"

#include "local_copy.h"
#include "message_format.h"
#include "path.h"
#include "self_registration.h"
#include "server_identity.h"
#include "texts.h"

namespace engine {

void RunInstall(Platform& platform, InstallerView& view, const std::string& systemDir) {
    view.SelectPage(Page::Execute);
    view.SetInstTitle(text::InstallTitle);
    ReportLog& memo = view.InstMemo();
    memo.Clear();
    memo.Append(text::Installing);

    std::string currentDirectory, source;
    if (!LocateLocalCopy(platform, memo, &currentDirectory, &source)) return;
    if (!platform.FileExists(source)) {
        memo.Append(FormatText(text::SourceMissing, {currentDirectory, ServerFileName}));
        return;
    }
    if (systemDir.empty()) {
        memo.Append(FormatText(text::NoSystemDirectory, {ServerFileName}));
        return;
    }
    std::string destination = JoinPath(systemDir, ServerFileName, platform.AnsiLeadBytes());
    if (!platform.CopyFileOver(source, destination)) {
        memo.Append(FormatText(text::CannotCopy, {source, systemDir}));
        return;
    }
    memo.Append(FormatText(text::Copied, {ServerFileName, systemDir}));

    std::string message, reason;
    if (!CallDllRegisterServer(platform, destination, &message, &reason)) {
        memo.Append(message);
        if (!reason.empty()) memo.Append(reason);
        return;
    }
    memo.Append(FormatText(text::RegisteredIn, {destination}));
    memo.Append(text::InstallSucceeded);
}

}  // namespace engine
