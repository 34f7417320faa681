#include "install.h"

#include "load_failure.h"
#include "local_copy.h"
#include "lookup.h"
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
    if (!LocateLocalCopy(platform, memo, &currentDirectory, &source)) return RunResult::Failed;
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
    // The component writes through HKEY_CLASSES_ROOT: where the user's own
    // classes hold its keys already, its writes go there, and the machine is
    // not registered at all. Only what the machine's classes say counts.
    std::string registered;
    bool exact = true;
    if (!FindRegisteredServer(platform, &registered, &exact) || !exact ||
        !platform.IsSameFile(registered, destination)) {
        memo.Append(FormatText(text::NotRegisteredForMachine, {destination}));
        return RunResult::Failed;
    }
    memo.Append(FormatText(text::RegisteredIn, {destination}));
    memo.Append(text::InstallSucceeded);
    return RunResult::Succeeded;
}

}  // namespace engine
