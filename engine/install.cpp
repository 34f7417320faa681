#include "install.h"

#include "load_failure.h"
#include "local_copy.h"
#include "message_format.h"
#include "path.h"
#include "self_registration.h"
#include "server_identity.h"
#include "texts.h"

namespace engine {

RunResult RunInstall(Platform& platform, InstallerView& view, const std::string& systemDir) {
    view.SelectPage(Page::Execute);
    view.SetInstTitle(text::InstallTitle);
    ReportLog& memo = view.InstMemo();
    memo.Clear();
    memo.Append(text::Installing);

    std::string currentDirectory, source;
    if (!LocateLocalCopy(platform, memo, text::InstallDirectoryNotInCodePage, &currentDirectory, &source)) {
        return RunResult::Failed;
    }
    if (!platform.FileExists(source)) {
        memo.Append(FormatText(text::SourceMissing, {currentDirectory, ServerFileName}));
        return RunResult::SourceMissing;
    }
    if (systemDir.empty()) {
        memo.Append(FormatText(text::NoSystemDirectory, {ServerFileName}));
        return RunResult::Failed;
    }
    // Checked before the copy overwrites what may be a working installation.
    std::string reason;
    if (ExplainUnloadableFile(platform, source, &reason)) {
        memo.Append(FormatText(text::SourceNotCopied, {source}));
        memo.Append(reason);
        return RunResult::Failed;
    }
    std::string destination = JoinPath(systemDir, ServerFileName, platform.AnsiLeadBytes());
    if (!platform.CopyFileOver(source, destination)) {
        memo.Append(FormatText(text::CannotCopy, {source, systemDir}));
        return RunResult::Failed;
    }
    memo.Append(FormatText(text::Copied, {ServerFileName, systemDir}));

    std::string message;
    if (!CallDllRegisterServer(platform, destination, &message, &reason)) {
        memo.Append(message);
        if (!reason.empty()) memo.Append(reason);
        return RunResult::Failed;
    }
    memo.Append(FormatText(text::RegisteredIn, {destination}));
    memo.Append(text::InstallSucceeded);
    return RunResult::Succeeded;
}

}  // namespace engine
