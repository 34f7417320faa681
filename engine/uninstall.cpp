#include "uninstall.h"

#include "file_in_use.h"
#include "lookup.h"
#include "message_format.h"
#include "path.h"
#include "run_result.h"
#include "self_registration.h"
#include "server_identity.h"
#include "staged_files.h"
#include "texts.h"

namespace engine {

RunResult RunUninstall(Platform& platform, InstallerView& view, FileInUse inUse) {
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

    RemoveLeftovers(platform, SplitPath(registered, platform.AnsiLeadBytes()).directory);
    // Asked before anything changes: in the window, a file that programs hold
    // would stay behind an unregistered component, and a second run would
    // find nothing to do while the file stays for good.
    if (target == registered && inUse == FileInUse::Refuse) {
        const std::vector<FileHolder> holders = platform.FindHolders(registered);
        if (!holders.empty()) {
            memo.Append(FormatText(text::UninstallInUse, {registered}));
            memo.Append(FormatText(text::HeldBy, {registered, HolderList(holders)}));
            return RunResult::Failed;
        }
    }

    std::string classIdBefore;
    FindRegisteredClassId(platform, &classIdBefore);
    std::string message, reason;
    if (!CallDllUnregisterServer(platform, target, &message, &reason)) {
        memo.Append(message);
        if (!reason.empty()) memo.Append(reason);
        return RunResult::Failed;
    }
    // As for the install: where the user's own classes hold the component's
    // keys, its deletions through HKEY_CLASSES_ROOT may take those and leave
    // the machine's. Its file is not deleted from under a registration.
    // Also under the class id the ProgID named before: a component whose
    // deletions took only the ProgID leaves a class that still names its file.
    std::string stillRegistered;
    if (FindRegisteredServer(platform, &stillRegistered) ||
        (!classIdBefore.empty() && FindClassServer(platform, classIdBefore, &stillRegistered))) {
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
        // A program loaded the file after all: the unattended runs set it
        // aside for the next start; the window says it cannot be deleted.
        const std::vector<FileHolder> holders = platform.FindHolders(registered);
        const std::string aside = inUse == FileInUse::SetAsideUntilRestart && !holders.empty()
                                      ? SetAside(platform, registered)
                                      : std::string();
        if (aside.empty()) {
            memo.Append(FormatText(text::CannotDelete, {registered}));
            if (!holders.empty() && inUse == FileInUse::SetAsideUntilRestart) {
                memo.Append(FormatText(text::HeldBy, {registered, HolderList(holders)}));
            }
            return RunResult::Failed;
        }
        DeleteSetAsideAtRestart(platform, memo, registered, aside, holders);
        memo.Append(text::UninstallSucceeded);
        memo.Append(text::RestartFinishes);
        return RunResult::RestartRequired;
    }
    memo.Append(text::UninstallSucceeded);
    return RunResult::Succeeded;
}

}  // namespace engine
