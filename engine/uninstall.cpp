#include "uninstall.h"

#include "lookup.h"
#include "message_format.h"
#include "path.h"
#include "run_result.h"
#include "self_registration.h"
#include "server_identity.h"
#include "texts.h"

namespace engine {

RunResult RunUninstall(Platform& platform, InstallerView& view) {
    view.SelectPage(Page::Execute);
    view.SetInstTitle(text::UninstallTitle);
    ReportLog& memo = view.InstMemo();
    memo.Clear();

    std::string registered;
    bool exact = true;
    if (!FindRegisteredServer(platform, &registered, &exact)) {
        memo.Append(text::NotInstalled);
        return RunResult::NotInstalled;
    }
    memo.Append(text::Uninstalling);
    if (!exact) {
        // The path as read names no file, and the registered one may well be
        // on disk: falling back to the local copy would leave it behind while
        // claiming success. Nothing is touched.
        memo.Append(FormatText(text::UninstallPathNotInCodePage, {registered}));
        return RunResult::Failed;
    }

    bool currentExact = true;
    const std::string currentDirectory = platform.ReadCurrentDirectory(&currentExact);
    if (!currentExact) {
        // Its ANSI spelling names another folder: the copy found there, or the
        // check that spares the user's own copy, would be about the wrong file.
        memo.Append(FormatText(text::UninstallDirectoryNotInCodePage, {currentDirectory}));
        return RunResult::Failed;
    }
    // An unreadable current directory matters only when its copy is needed.
    const std::string local =
        currentDirectory.empty() ? std::string() : JoinPath(currentDirectory, ServerFileName, platform.AnsiLeadBytes());

    std::string target;
    if (platform.FileExists(registered)) {
        target = registered;
    } else if (currentDirectory.empty()) {
        memo.Append(FormatText(text::NoCurrentDirectory, {ServerFileName}));
        return RunResult::Failed;
    } else if (platform.FileExists(local)) {
        // The registered file is gone: the local copy can still remove the
        // registration it left behind.
        target = local;
    } else {
        memo.Append(FormatText(text::NeitherFile, {registered, local}));
        memo.Append(FormatText(text::NeedLocalCopy, {ServerFileName}));
        return RunResult::Failed;
    }

    std::string message, reason;
    if (!CallDllUnregisterServer(platform, target, &message, &reason)) {
        memo.Append(message);
        if (!reason.empty()) memo.Append(reason);
        return RunResult::Failed;
    }
    // As for the install: where the user's own classes hold the component's
    // keys, its deletions through HKEY_CLASSES_ROOT may take those and leave
    // the machine's. Its file is not deleted from under a registration.
    std::string stillRegistered;
    if (FindRegisteredServer(platform, &stillRegistered)) {
        memo.Append(FormatText(text::StillRegisteredForMachine, {target}));
        return RunResult::Failed;
    }
    memo.Append(FormatText(text::UnregisteredFrom, {registered}));

    // Asked again: the DLL's own unregistration may have removed its file.
    if (!platform.FileExists(registered)) {
        memo.Append(FormatText(text::NotDeletedMissing, {registered}));
    } else if (!local.empty() && platform.IsSameFile(registered, local)) {
        // A registration that names the current directory's copy (a bare or
        // relative path) must not cost the user the copy they install from.
        memo.Append(FormatText(text::KeptLocalCopy, {registered}));
    } else if (platform.RemoveFile(registered)) {
        memo.Append(FormatText(text::Deleted, {registered}));
    } else {
        memo.Append(FormatText(text::CannotDelete, {registered}));
        return RunResult::Failed;
    }
    memo.Append(text::UninstallSucceeded);
    return RunResult::Succeeded;
}

}  // namespace engine
