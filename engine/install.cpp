#include "install.h"

#include "creation_report.h"
#include "downgrade.h"
#include "file_in_use.h"
#include "load_failure.h"
#include "local_copy.h"
#include "lookup.h"
#include "message_format.h"
#include "path.h"
#include "self_registration.h"
#include "server_identity.h"
#include "staged_files.h"
#include "texts.h"

namespace engine {

namespace {

// The machine's own classes name the installed copy: under the class id the
// ProgID names now, and under the one it named before the export ran, where
// that one is still there. The component writes through HKEY_CLASSES_ROOT:
// where the user's own classes hold its keys already, its writes go there,
// and the machine's registration is not what it seems.
bool MachineNamesCopy(Platform& platform, const std::string& classIdBefore, const std::string& destination) {
    std::string registered;
    bool exact = true;
    if (!FindRegisteredServer(platform, &registered, &exact) || !exact ||
        !platform.IsSameFile(registered, destination)) {
        return false;
    }
    std::string before;
    if (classIdBefore.empty() || !FindClassServer(platform, classIdBefore, &before, &exact)) return true;
    return exact && platform.IsSameFile(before, destination);
}

// The staged copy, loaded from where it lies as the registration will load
// its installed copy (the system directory's search order, its own
// initialisation running), and freed again. A copy that fails here would
// fail the registration too: whatever its headers let through (DllMain
// refuses, error 1114; a function missing from a DLL it imports, 127) never
// replaces a working installation.
bool LoadsWhereStaged(Platform& platform, const std::string& staged, const std::string& source, std::string* reason) {
    if (platform.LoadModule(staged)) return true;
    *reason = ExplainLoadFailure(platform, staged, source);
    return false;
}

// Puts the staged copy where the installed file is, in one step, and says
// so. Where that fails, the unattended runs set the installed file aside
// (whether or not a program was found holding it) and have it deleted at the
// next start (*restart where that is arranged); the window names the
// programs and leaves the file as it is. A working file that was set aside
// and would not go back is named, and returns at the next start.
bool SwapIn(Platform& platform, ReportLog& memo, const std::string& staged, const std::string& source,
            const std::string& systemDir, const std::string& destination, FileInUse inUse, bool* restart) {
    *restart = false;
    if (platform.MoveReplacing(staged, destination)) {
        memo.Append(FormatText(text::Copied, {ServerFileName, systemDir}));
        return true;
    }
    const bool installed = platform.FileExists(destination);
    const std::vector<FileHolder> holders = installed ? platform.FindHolders(destination) : std::vector<FileHolder>{};
    // Nothing is set aside for a copy that is gone: it could not take the place.
    if (installed && inUse == FileInUse::SetAsideUntilRestart && platform.FileExists(staged)) {
        const std::string aside = SetAside(platform, destination);
        if (!aside.empty()) {
            if (platform.MoveReplacing(staged, destination)) {
                memo.Append(FormatText(text::Copied, {ServerFileName, systemDir}));
                *restart = DeleteSetAsideAtRestart(platform, memo, destination, aside, holders);
                return true;
            }
            if (!PutBack(platform, aside, destination)) {
                memo.Append(FormatText(text::CannotCopy, {source, systemDir}));
                memo.Append(FormatText(platform.MoveAtRestart(aside, destination) ? text::WorkingFileLeftAside
                                                                                  : text::WorkingFileLeftAsideNotScheduled,
                                       {destination, aside}));
                if (!holders.empty()) memo.Append(FormatText(text::HoldersAre, {destination, HolderList(holders)}));
                return false;
            }
        }
    }
    memo.Append(FormatText(text::CannotCopy, {source, systemDir}));
    if (!holders.empty()) memo.Append(FormatText(text::HeldBy, {destination, HolderList(holders)}));
    return false;
}

}  // namespace

RunResult RunInstall(Platform& platform, InstallerView& view, const std::string& systemDir, FileInUse inUse) {
    view.SelectPage(Page::Execute);
    view.SetInstTitle(text::InstallTitle);
    ReportLog& memo = view.InstMemo();
    memo.Clear();
    memo.Append(text::Installing);

    // Whatever this run comes to, what earlier ones left and nothing holds goes.
    RemoveLeftovers(platform, systemDir);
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

    // The copy is made beside the installed file and checked there, and only
    // then takes its place in one step: what is installed is byte for byte
    // what was checked, and until then the working installation is untouched.
    const std::string destination = JoinPath(systemDir, ServerFileName, platform.AnsiLeadBytes());
    const std::string staged = JoinPath(systemDir, StagedFileName(platform.UniqueNumber()), platform.AnsiLeadBytes());
    switch (platform.StageCopy(source, staged)) {
    case StageResult::Staged: break;
    case StageResult::SourceIsLink: memo.Append(FormatText(text::SourceIsLink, {source})); return RunResult::Failed;
    case StageResult::Failed: memo.Append(FormatText(text::CannotCopy, {source, systemDir})); return RunResult::Failed;
    }
    // Read first, asked about before anything of the copy has run, then
    // loaded as the registration will load it, where it is to be installed.
    std::string reason;
    const auto refuse = [&] {
        platform.RemoveFile(staged);
        memo.Append(FormatText(text::SourceNotCopied, {source}));
        memo.Append(reason);
        return RunResult::Failed;
    };
    if (ExplainUnusableCopy(platform, staged, source, &reason)) return refuse();
    const DowngradeAnswer downgrade = CheckDowngrade(platform, view, staged, source, destination);
    if (downgrade == DowngradeAnswer::ChangeNothing) {
        platform.RemoveFile(staged);
        return RunResult::Failed;
    }
    if (downgrade == DowngradeAnswer::Replace && !LoadsWhereStaged(platform, staged, source, &reason)) return refuse();
    bool restart = false;
    const bool replacing = platform.FileExists(destination);
    if (downgrade == DowngradeAnswer::KeepInstalled) {
        platform.RemoveFile(staged);  // the newer file stays, and is registered again below
    } else if (!SwapIn(platform, memo, staged, source, systemDir, destination, inUse, &restart)) {
        platform.RemoveFile(staged);
        return RunResult::Failed;
    }
    // A working file of an earlier run that waited for its return to the
    // empty name (RemoveLeftovers kept it) is not needed any more.
    if (!replacing) RemoveLeftovers(platform, systemDir);

    std::string classIdBefore;
    FindRegisteredClassId(platform, &classIdBefore);
    std::string message;
    if (!CallDllRegisterServer(platform, destination, &message, &reason)) {
        memo.Append(message);
        if (!reason.empty()) memo.Append(reason);
        return RunResult::Failed;
    }
    if (!MachineNamesCopy(platform, classIdBefore, destination)) {
        memo.Append(FormatText(text::NotRegisteredForMachine, {destination}));
        return RunResult::Failed;
    }
    memo.Append(FormatText(text::RegisteredIn, {destination}));
    AppendVersionLine(platform, memo, text::InstalledVersion, ServerFileName, destination);
    memo.Append(text::InstallSucceeded);
    if (restart) memo.Append(text::RestartFinishes);
    // Registered is not yet usable: said where programs cannot create it.
    ReportCreationAfterInstall(platform, memo);
    return restart ? RunResult::RestartRequired : RunResult::Succeeded;
}

}  // namespace engine
