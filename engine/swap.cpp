#include "swap.h"

#include "message_format.h"
#include "server_identity.h"
#include "staged_files.h"
#include "texts.h"

namespace engine {

namespace {

void TellCopied(ReportLog& memo, const SwapFiles& files) {
    memo.Append(FormatText(text::Copied, {ServerFileName, files.systemDir}));
}

// The copy could not take the place; the programs that hold the installed
// file, where any were found, are to be closed first.
void TellNotCopied(ReportLog& memo, const SwapFiles& files, const std::vector<FileHolder>& holders) {
    memo.Append(FormatText(text::CannotCopy, {files.source, files.systemDir}));
    if (!holders.empty()) memo.Append(FormatText(text::HeldBy, {files.destination, HolderList(holders)}));
}

}  // namespace

bool SwapIn(Platform& platform, ReportLog& memo, const SwapFiles& files, FileInUse inUse, bool keepInstalled,
            Swap* swap) {
    *swap = Swap();
    const bool installed = platform.FileExists(files.destination);
    if (!keepInstalled || !installed) {
        if (platform.MoveReplacing(files.staged, files.destination)) {
            TellCopied(memo, files);
            return true;
        }
        TellNotCopied(memo, files, installed ? platform.FindHolders(files.destination) : std::vector<FileHolder>{});
        return false;
    }

    // Asked before the file is renamed: afterwards Wine no longer tells its
    // holders, who hold it under the name they loaded it by. The dear search
    // only where a cheap look says that something holds it.
    if (!platform.CanBeDeletedNow(files.destination)) swap->holders = platform.FindHolders(files.destination);
    // Nothing is set aside for a copy that is gone: it could not take the place.
    const bool refused = inUse == FileInUse::Refuse && !swap->holders.empty();
    if (!refused && platform.FileExists(files.staged)) swap->aside = SetAside(platform, files.destination);
    if (swap->aside.empty()) {
        TellNotCopied(memo, files, swap->holders);
        return false;
    }
    if (platform.MoveReplacing(files.staged, files.destination)) {
        TellCopied(memo, files);
        return true;
    }
    if (PutBack(platform, swap->aside, files.destination)) {
        TellNotCopied(memo, files, swap->holders);
        return false;
    }
    memo.Append(FormatText(text::CannotCopy, {files.source, files.systemDir}));
    memo.Append(FormatText(platform.MoveAtRestart(swap->aside, files.destination) ? text::WorkingFileLeftAside
                                                                                  : text::WorkingFileLeftAsideNotScheduled,
                           {files.destination, swap->aside}));
    if (!swap->holders.empty()) {
        memo.Append(FormatText(text::HoldersAre, {files.destination, HolderList(swap->holders)}));
    }
    return false;
}

bool FinishSwap(Platform& platform, ReportLog& memo, const SwapFiles& files, const Swap& swap) {
    if (swap.aside.empty()) return false;
    return DeleteSetAside(platform, memo, files.destination, swap.aside, swap.holders) == SetAsideGoes::AtRestart;
}

FailedCopy TakeAwayFailedCopy(Platform& platform, ReportLog& memo, const std::string& destination) {
    if (platform.RemoveFile(destination)) {
        memo.Append(FormatText(text::FailedCopyRemoved, {destination}));
        return FailedCopy::Gone;
    }
    // A program loaded the new copy meanwhile (one that had waited for the
    // component), or a scanner looks at it.
    const std::vector<FileHolder> holders = platform.FindHolders(destination);
    const std::string aside = SetAside(platform, destination);
    if (!aside.empty()) {
        if (DeleteSetAside(platform, memo, destination, aside, holders) == SetAsideGoes::Now) {
            memo.Append(FormatText(text::FailedCopyRemoved, {destination}));
        }
        return FailedCopy::Gone;
    }
    const bool arranged = platform.DeleteAtRestart(destination);
    memo.Append(FormatText(arranged ? text::FailedCopyDeletedAtRestart : text::FailedCopyStays, {destination}));
    if (!holders.empty()) memo.Append(FormatText(text::HoldersAre, {destination, HolderList(holders)}));
    return arranged ? FailedCopy::GoesAtRestart : FailedCopy::Stays;
}

bool ReturnSetAside(Platform& platform, ReportLog& memo, const std::string& destination, const std::string& aside,
                    FailedCopy failedCopy) {
    if (failedCopy == FailedCopy::Gone && PutBack(platform, aside, destination)) {
        memo.Append(FormatText(text::WorkingFilePutBack, {destination}));
        return true;
    }
    // The return waits for the restart, after the failed copy's deletion
    // there: a return never replaces a file under the name.
    const bool returns = failedCopy != FailedCopy::Stays && platform.MoveAtRestart(aside, destination);
    memo.Append(FormatText(returns ? text::WorkingFileLeftAside : text::WorkingFileLeftAsideNotScheduled,
                           {destination, aside}));
    return false;
}

}  // namespace engine
