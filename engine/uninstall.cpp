#include "uninstall.h"

#include "local_copy.h"
#include "lookup.h"
#include "message_format.h"
#include "self_registration.h"
#include "server_identity.h"
#include "texts.h"

namespace engine {

void RunUninstall(Platform& platform, InstallerView& view) {
    view.SelectPage(Page::Execute);
    view.SetInstTitle(text::UninstallTitle);
    ReportLog& memo = view.InstMemo();
    memo.Clear();

    std::string registered;
    if (!FindRegisteredServer(platform, &registered)) {
        memo.Append(text::NotInstalled);
        return;
    }
    memo.Append(text::Uninstalling);

    std::string currentDirectory, local;
    if (!LocateLocalCopy(platform, memo, &currentDirectory, &local)) return;

    std::string target;
    if (platform.FileExists(registered)) {
        target = registered;
    } else if (platform.FileExists(local)) {
        // The registered file is gone: the local copy can still remove the
        // registration it left behind.
        target = local;
    } else {
        memo.Append(FormatText(text::NeitherFile, {registered, local}));
        memo.Append(FormatText(text::NeedLocalCopy, {ServerFileName}));
        return;
    }

    std::string message;
    if (!CallDllUnregisterServer(platform, target, &message)) {
        memo.Append(message);
        return;
    }
    memo.Append(FormatText(text::UnregisteredFrom, {registered}));

    // Asked again: the DLL's own unregistration may have removed its file.
    if (!platform.FileExists(registered)) {
        memo.Append(FormatText(text::NotDeletedMissing, {registered}));
    } else if (platform.IsSameFile(registered, local)) {
        // A registration that names the current directory's copy (a bare or
        // relative path) must not cost the user the copy they install from.
        memo.Append(FormatText(text::KeptLocalCopy, {registered}));
    } else if (platform.RemoveFile(registered)) {
        memo.Append(FormatText(text::Deleted, {registered}));
    } else {
        memo.Append(FormatText(text::CannotDelete, {registered}));
        return;
    }
    memo.Append(text::UninstallSucceeded);
}

}  // namespace engine
