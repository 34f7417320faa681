#include "uninstall.h"

#include "file_in_use.h"
#include "ascii.h"
#include "lookup.h"
#include "message_format.h"
#include "path.h"
#include "run_result.h"
#include "self_registration.h"
#include "server_identity.h"
#include "staged_files.h"
#include "texts.h"

namespace engine {

namespace {

// The unregistered file can be neither deleted nor set aside (a program took
// hold of it since it was asked about): its registration is put back, so
// that the machine is as it was, rather than left with a file that nothing
// names and no later run removes.
RunResult RestoreRegistration(Platform& platform, ReportLog& memo, const std::string& registered,
                              const std::vector<FileHolder>& holders) {
    std::string message, reason;
    if (!CallDllRegisterServer(platform, registered, &message, &reason)) {
        memo.Append(FormatText(text::CannotDelete, {registered}));
        memo.Append(message);
        if (!reason.empty()) memo.Append(reason);
        return RunResult::Failed;
    }
    memo.Append(FormatText(text::RegistrationRestored, {registered}));
    if (!holders.empty()) memo.Append(FormatText(text::HoldersAre, {registered, HolderList(holders)}));
    return RunResult::Failed;
}

}  // namespace

RunResult RunUninstall(Platform& platform, InstallerView& view, FileInUse inUse) {
    view.SelectPage(Page::Execute);
    view.SetInstTitle(text::UninstallTitle);
    ReportLog& memo = view.InstMemo();
    memo.Clear();

    // Whatever this run comes to, the copies earlier runs staged go.
    const std::string systemDir = platform.ReadSystemDirectory();
    bool keptSetAside = RemoveLeftovers(platform, systemDir);
    // Also a class whose ProgID the other bitness's uninstall took (lookup.h).
    Registration registration;
    if (!FindRegistration(platform, ClassSearch::ScanToo, &registration)) {
        // Nothing installed: no file set aside is a working installation.
        if (keptSetAside) RemoveOwnFilesOnceDone(platform, systemDir);
        memo.Append(text::NotInstalled);
        return RunResult::NotInstalled;
    }
    const std::string registered = registration.path;
    const bool exact = registration.pathExact;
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
        return RunResult::SourceMissing;
    }

    const std::string folder = SplitPath(registered, platform.AnsiLeadBytes()).directory;
    // Usually the system directory, whose leftovers are gone already.
    if (LowerAscii(folder) != LowerAscii(systemDir)) keptSetAside = RemoveLeftovers(platform, folder);
    // A registration that names the current directory's copy (a bare or
    // relative path) must not cost the user the copy they install from.
    const bool keepsFile = target == registered && !local.empty() && platform.IsSameFile(registered, local);
    // Asked before anything changes: a file that is to go after the
    // unregistration must be able to go, or at least to be set aside, or the
    // component would stay unregistered with its file in place, and a second
    // run would find nothing to do. A program that holds it open without
    // letting others delete it stops every run; one that has it loaded stops
    // the window's (which sets nothing aside). The search for those programs
    // is dear: it runs only where the file cannot simply be deleted now.
    if (target == registered && !keepsFile && !platform.CanBeDeletedNow(registered)) {
        const std::vector<FileHolder> holders = platform.FindHolders(registered);
        if (!platform.CanBeMoved(registered) || (!holders.empty() && inUse == FileInUse::Refuse)) {
            memo.Append(FormatText(text::UninstallInUse, {registered}));
            if (!holders.empty()) memo.Append(FormatText(text::HeldBy, {registered, HolderList(holders)}));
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
        (!classIdBefore.empty() && FindClassServer(platform, classIdBefore, &stillRegistered)) ||
        FindClassServer(platform, registration.classId, &stillRegistered)) {
        memo.Append(FormatText(text::StillRegisteredForMachine, {target}));
        return RunResult::Failed;
    }
    memo.Append(FormatText(text::UnregisteredFrom, {registered}));

    // Asked again: the DLL's own unregistration may have removed its file.
    bool restart = false;
    if (!platform.FileExists(registered)) {
        memo.Append(FormatText(text::NotDeletedMissing, {registered}));
    } else if (keepsFile) {
        memo.Append(FormatText(text::KeptLocalCopy, {registered}));
    } else if (platform.RemoveFile(registered)) {
        memo.Append(FormatText(text::Deleted, {registered}));
    } else {
        // Programs have it loaded (from the window: one that came since it
        // was asked about). It is set aside for the next start, from the
        // window too, which has nothing left to keep as it was.
        const std::vector<FileHolder> holders = platform.FindHolders(registered);
        const std::string aside = SetAside(platform, registered);
        if (aside.empty()) return RestoreRegistration(platform, memo, registered, holders);
        switch (DeleteSetAside(platform, memo, registered, aside, holders)) {
        case SetAsideGoes::Now: memo.Append(FormatText(text::Deleted, {registered})); break;
        case SetAsideGoes::AtRestart: restart = true; break;
        case SetAsideGoes::ByALaterRun: break;
        }
    }
    // Uninstalled: no file set aside is the working installation any more,
    // and none may come back at the next start to a name nothing registers.
    const ReturnsStopped returns =
        keptSetAside ? RemoveOwnFilesOnceUninstalled(platform, memo, folder, registered) : ReturnsStopped();
    // Where one is to come back all the same, the lines say so and what to do.
    if (returns.failed) return RunResult::Failed;
    restart = restart || returns.restart;
    memo.Append(text::UninstallSucceeded);
    if (!restart) return RunResult::Succeeded;
    memo.Append(text::RestartFinishes);
    return RunResult::RestartRequired;
}

}  // namespace engine
