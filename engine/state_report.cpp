/*
 * Writes what is known of the component's registration into the view's memo and returns the
 * finding as a value. The memo is cleared first, then filled in order: the registration and its
 * file, the version of a copy in the current directory if asked for, and in a full report the
 * outcome of creating the component. The registration found is handed to the first and last of
 * these steps as a pointer, null when there is none.
 */
#include "state_report.h"

#include "creation_report.h"
#include "downgrade.h"
#include "lookup.h"
#include "message_format.h"
#include "path.h"
#include "server_identity.h"
#include "texts.h"

namespace engine {

namespace {

InstallState ReportRegistration(Platform& platform, ReportLog& memo, const Registration* registration) {
    if (!registration) {
        memo.Append(text::NotInstalledYet);
        return InstallState::NotInstalled;
    }
    const std::string& registered = registration->path;
    if (!registration->pathExact) {
        // The path as read names no file: "deleted" would be untrue.
        memo.Append(FormatText(text::StatePathNotInCodePage, {registered}));
        return InstallState::Unverifiable;
    }
    SplitPathResult split = SplitPath(registered, platform.AnsiLeadBytes());
    if (platform.FileExists(registered)) {
        memo.Append(FormatText(text::InstalledAt, {split.directory, split.fileName}));
        AppendVersionLine(platform, memo, text::InstalledVersion, split.fileName, registered);
        return InstallState::Installed;
    }
    memo.Append(FormatText(text::RegisteredButDeleted, {split.directory, split.fileName}));
    memo.Append(text::ReinstallNeeded);
    return InstallState::FileMissing;
}

// A current directory that cannot be read, or only through stand-ins that
// may name another folder, has no line of its own here: the install says so.
void ReportLocalCopy(Platform& platform, ReportLog& memo) {
    bool exact = true;
    const std::string currentDirectory = platform.ReadCurrentDirectory(&exact);
    if (currentDirectory.empty() || !exact) return;
    const std::string local = JoinPath(currentDirectory, ServerFileName, platform.AnsiLeadBytes());
    if (platform.FileExists(local)) AppendVersionLine(platform, memo, text::LocalVersion, ServerFileName, local);
}

}  // namespace

InstallState ShowState(Platform& platform, InstallerView& view, LocalCopyLine localCopy, StateDetail detail) {
    view.SelectPage(Page::Menu);
    ReportLog& memo = view.StateMemo();
    memo.Clear();
    Registration registration;
    // A quick report searches by ProgID alone, so it may answer NotInstalled where a full one,
    // which scans too, finds a registration.
    const bool registered = FindRegistration(
        platform, detail == StateDetail::Full ? ClassSearch::ScanToo : ClassSearch::ProgIdOnly, &registration);
    const InstallState state = ReportRegistration(platform, memo, registered ? &registration : nullptr);
    if (localCopy == LocalCopyLine::Shown) ReportLocalCopy(platform, memo);
    if (detail == StateDetail::Quick) return state;
    const Creation creation = ReportCreation(platform, memo, registered ? &registration : nullptr);
    // A failed creation changes the answer for Installed alone: FileMissing stays FileMissing even
    // when the class was not created, so the caller still learns that the file is gone.
    return state == InstallState::Installed && creation == Creation::NotCreated ? InstallState::NotCreatable : state;
}

}  // namespace engine
