#include "install.h"

#include "component_fault.h"
#include "creation_report.h"
#include "downgrade.h"
#include "file_version.h"
#include "load_failure.h"
#include "local_copy.h"
#include "lookup.h"
#include "message_format.h"
#include "path.h"
#include "self_registration.h"
#include "server_identity.h"
#include "staged_files.h"
#include "swap.h"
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

// Has the file at `destination` register itself, and checks that the
// machine's classes name it then. False, with the lines that say why, where
// either fails.
bool RegisterInstalled(Platform& platform, ReportLog& memo, const std::string& destination) {
    std::string classIdBefore;
    FindRegisteredClassId(platform, &classIdBefore);
    std::string message, reason;
    if (!CallDllRegisterServer(platform, destination, &message, &reason)) {
        memo.Append(message);
        if (!reason.empty()) memo.Append(reason);
        return false;
    }
    if (!MachineNamesCopy(platform, classIdBefore, destination)) {
        memo.Append(FormatText(text::NotRegisteredForMachine, {destination}));
        return false;
    }
    return true;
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

// The copy took the installed file's place and failed to register: it goes,
// and the installed file comes back and registers itself again. Each step a
// line; the last says that all is as it was, or what stayed otherwise.
void PutBackInstalled(Platform& platform, ReportLog& memo, const std::string& destination, const Swap& swap) {
    const FailedCopy failedCopy = TakeAwayFailedCopy(platform, memo, destination);
    if (swap.aside.empty()) {
        if (failedCopy == FailedCopy::Gone) memo.Append(text::InstallUndone);
        return;
    }
    if (!ReturnSetAside(platform, memo, destination, swap.aside, failedCopy)) return;
    // Registered again from itself: whatever the failed copy's export wrote
    // of its own is written over.
    if (!RegisterInstalled(platform, memo, destination)) {
        memo.Append(FormatText(text::UndoRegistrationFailed, {destination}));
        return;
    }
    memo.Append(FormatText(text::RegisteredIn, {destination}));
    memo.Append(text::InstallUndone);
}

}  // namespace

RunResult RunInstall(Platform& platform, InstallerView& view, const std::string& systemDir,
                     const InstallOptions& options) {
    view.SelectPage(Page::Execute);
    view.SetInstTitle(text::InstallTitle);
    ReportLog& memo = view.InstMemo();
    memo.Clear();
    memo.Append(text::Installing);
    const std::optional<SettledDowngrade>& settled = options.settledDowngrade;
    // Declined before the run began: nothing is touched (the installer lock
    // is not even held).
    if (settled && settled->answer == DowngradeAnswer::ChangeNothing) {
        memo.Append(FormatText(text::DowngradeDeclined,
                               {JoinPath(systemDir, ServerFileName, platform.AnsiLeadBytes()),
                                settled->installed ? VersionText(*settled->installed) : std::string()}));
        return RunResult::Failed;
    }

    // Whatever this run comes to, the copies that earlier ones staged go.
    const bool setAsideStays = RemoveLeftovers(platform, systemDir);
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
    const std::string destination = JoinPath(systemDir, ServerFileName, platform.AnsiLeadBytes());
    // An uninstall before the restart that could not take a file off the way
    // of its return arranged the deletion of quesvel.dll after it: that
    // would take a new copy too.
    const AtNextStart fate = platform.FateAtNextStart(destination);
    if (fate == AtNextStart::Deleted || fate == AtNextStart::Moved) {
        memo.Append(FormatText(text::InstalledGoesAtRestart, {destination}));
        return RunResult::Failed;
    }

    // The copy is made beside the installed file and checked there, and only
    // then takes its place: what is installed is byte for byte what was
    // checked, and until then the working installation is untouched.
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
    const DowngradeAnswer downgrade =
        settled ? CheckSettledDowngrade(platform, memo, *settled, staged, source, destination)
                : CheckDowngrade(platform, view, staged, source, destination);
    if (downgrade == DowngradeAnswer::ChangeNothing) {
        platform.RemoveFile(staged);
        return RunResult::Failed;
    }
    if (downgrade == DowngradeAnswer::Replace && !LoadsWhereStaged(platform, staged, source, &reason)) return refuse();

    const bool putBack = options.failedRegistration == FailedRegistration::PutBackInstalled;
    const SwapFiles files{staged, source, systemDir, destination};
    Swap swap;
    const bool swapped = downgrade == DowngradeAnswer::Replace;
    if (!swapped) {
        platform.RemoveFile(staged);  // the newer file stays, and is registered again below
    } else if (!SwapIn(platform, memo, files, options.inUse,
                       options.inUse == FileInUse::SetAsideUntilRestart || putBack, &swap)) {
        platform.RemoveFile(staged);
        return RunResult::Failed;
    }

    bool registered = false;
    try {
        registered = RegisterInstalled(platform, memo, destination);
    } catch (const ComponentFault& fault) {
        if (!putBack) throw;
        memo.Append(fault.what());
    }
    if (!registered) {
        if (!swapped) return RunResult::Failed;
        if (putBack) {
            PutBackInstalled(platform, memo, destination, swap);
        } else {
            FinishSwap(platform, memo, files, swap);  // the copy stays, in place of the file set aside
        }
        return RunResult::Failed;
    }
    memo.Append(FormatText(text::RegisteredIn, {destination}));
    const bool restart = FinishSwap(platform, memo, files, swap);
    // Registered: no file set aside by an earlier run is the working
    // installation any more.
    if (setAsideStays) RemoveOwnFilesOnceDone(platform, systemDir);
    AppendVersionLine(platform, memo, text::InstalledVersion, ServerFileName, destination);
    memo.Append(text::InstallSucceeded);
    if (restart) memo.Append(text::RestartFinishes);
    // Registered is not yet usable: said where programs cannot create it.
    ReportCreationAfterInstall(platform, memo);
    return restart ? RunResult::RestartRequired : RunResult::Succeeded;
}

}  // namespace engine
