// Every run finishes or leaves the machine as it was, whatever fails on the
// way: failures injected into the rename, the move, the search for the
// programs that hold the file, and the arrangements for the next start, each
// on a working installation. For each: the lines, the result, what is at
// quesvel.dll's name, whether it is registered, the installer's own files
// left, and what the next run finds (the state report), before and after
// the restart, with the pauses it made before trying a rename again. After
// the restart, one more run of the same kind leaves none of the installer's
// own files. Also runs killed at every step, and what the next run does.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "expected_text.h"
#include "fake_platform.h"
#include "install.h"
#include "lookup.h"
#include "machines.h"
#include "state_report.h"
#include "uninstall.h"

namespace {

using engine::FileInUse;
using engine::InstallState;
using engine::RunResult;
using fake::Action;
using fake::FakePlatform;
using fake::RecordingView;
using namespace machines;

enum class AtItsName { Working, New, Nothing };

struct CarriedThroughCase {
    const char* name;
    std::function<void(FakePlatform&)> setUp;  // on a working installation
    bool install;                              // else uninstall
    FileInUse inUse;
    std::vector<std::string> lines;  // UTF-8; {aside}: the name the file was set aside as
    RunResult result;
    AtItsName atItsName;
    bool registered;                 // the machine's classes name the installed copy
    int ownFilesLeft;                // ~quesvel-... in the system directory after the run
    InstallState next;               // what the next run finds, before the restart
    InstallState afterRestart;
    std::vector<std::uint32_t> pauses = {};  // milliseconds, before each rename tried again
    // At quesvel.dll's name after the restart, where a file other than the
    // one there before (or none) comes back; by default the same, or the
    // working file returning where the name was empty.
    std::optional<AtItsName> afterRestartAtItsName = std::nullopt;
};

void PrintTo(const CarriedThroughCase& c, std::ostream* os) { *os << c.name; }

InstallState NextRunFinds(FakePlatform& machine) {
    RecordingView view;
    return engine::ShowState(machine, view);
}

class CarriedThroughTest : public testing::TestWithParam<CarriedThroughCase> {};

TEST_P(CarriedThroughTest, FinishesOrLeavesTheMachineAsItWas) {
    const CarriedThroughCase& c = GetParam();
    FakePlatform machine;
    WorkingInstallation(machine);
    const std::optional<std::string> working = machine.FileBytes(kInstalledCopy);
    const std::optional<std::string> newer = machine.FileBytes(kLocalCopy);
    c.setUp(machine);
    const std::size_t pausesBefore = machine.Pauses().size();
    auto run = [&](RecordingView& view) {
        return c.install ? engine::RunInstall(machine, view, kSystemDir, InstallAs(c.inUse))
                         : engine::RunUninstall(machine, view, c.inUse);
    };
    RecordingView view;

    EXPECT_EQ(run(view), c.result);

    EXPECT_TRUE(LinesAre(view.instMemo.lines, WithSetAsideName(machine, c.lines)));
    switch (c.atItsName) {
    case AtItsName::Working: EXPECT_EQ(machine.FileBytes(kInstalledCopy), working); break;
    case AtItsName::New: EXPECT_EQ(machine.FileBytes(kInstalledCopy), newer); break;
    case AtItsName::Nothing: EXPECT_FALSE(machine.HasFile(kInstalledCopy)); break;
    }
    std::string registered;
    EXPECT_EQ(engine::FindRegisteredServer(machine, &registered) && registered == kInstalledCopy, c.registered);
    EXPECT_EQ(machine.ListFiles(kSystemDir, "~").size(), static_cast<std::size_t>(c.ownFilesLeft));
    EXPECT_EQ(machine.LoadedModuleCount(), 0);
    const std::vector<std::uint32_t> pauses = machine.Pauses();
    EXPECT_EQ(std::vector<std::uint32_t>(pauses.begin() + static_cast<std::ptrdiff_t>(pausesBefore), pauses.end()),
              c.pauses);
    EXPECT_EQ(NextRunFinds(machine), c.next);

    machine.Restart();
    EXPECT_EQ(NextRunFinds(machine), c.afterRestart);
    const AtItsName returned = c.atItsName == AtItsName::Nothing && c.afterRestart == InstallState::Installed
                                   ? AtItsName::Working
                                   : c.atItsName;
    switch (c.afterRestartAtItsName.value_or(returned)) {
    case AtItsName::Working: EXPECT_EQ(machine.FileBytes(kInstalledCopy), working); break;
    case AtItsName::New: EXPECT_EQ(machine.FileBytes(kInstalledCopy), newer); break;
    case AtItsName::Nothing: EXPECT_FALSE(machine.HasFile(kInstalledCopy)); break;
    }
    RecordingView again;
    run(again);
    EXPECT_TRUE(machine.ListFiles(kSystemDir, "~").empty());
}

const char kInstalling[] = "インストールしています...";
const char kCannotCopy[] = "C:\\setup\\quesvel.dll を C:\\WINDOWS\\system32 にコピーできません。";
const char kCopied[] = "quesvel.dll を C:\\WINDOWS\\system32 にコピーしました。";
const char kRegistered[] = "C:\\WINDOWS\\system32\\quesvel.dll をレジストリに登録しました。";
const char kInstalled[] = "正常にインストールできました。";
const char kRenamed[] = "使用中の C:\\WINDOWS\\system32\\quesvel.dll を {aside} に名前を変更しました。次回の再起動時に削除されます。";
const char kRenamedNotScheduled[] = "使用中の C:\\WINDOWS\\system32\\quesvel.dll を {aside} に名前を変更しました。"
                                    "次にインストーラを実行したときに削除します。";
const char kRestart[] = "コンピュータを再起動すると完了します。";
const char kUninstalling[] = "アンインストールしています...";
const char kUnregistered[] = "C:\\WINDOWS\\system32\\quesvel.dll をレジストリから解除しました。";
const char kUninstalled[] = "正常にアンインストールできました。";
const char kInUse[] = "C:\\WINDOWS\\system32\\quesvel.dll は使用中のため、何も変更せずにアンインストールを中止しました。";
const std::string kHeldBy = "C:\\WINDOWS\\system32\\quesvel.dll は次のプログラムが使用中です: client.exe (プロセス ID 4242)。"
                            "これらのプログラムを終了してから、もう一度実行してください。";
const std::string kHoldersAre = "C:\\WINDOWS\\system32\\quesvel.dll は次のプログラムが使用中です: client.exe (プロセス ID 4242)。";

const char kRegisterFailed[] = "C:\\WINDOWS\\system32\\quesvel.dll の DllRegisterServer 関数呼び出しでエラーが返されました。";
const char kFailedCopyRemoved[] = "登録できなかった C:\\WINDOWS\\system32\\quesvel.dll を削除しました。";
const char kPutBack[] = "C:\\WINDOWS\\system32\\quesvel.dll をインストール前のファイルに戻しました。";
const char kUndone[] = "インストールできなかったため、インストール前の状態に戻しました。";
const char kLeftAside[] = "インストール済みの C:\\WINDOWS\\system32\\quesvel.dll は {aside} に名前が変わったまま"
                          "元に戻せません。次回の再起動時に元の名前に戻ります。";
const char kNotDeletedMissing[] = "C:\\WINDOWS\\system32\\quesvel.dll がないため削除しません。";
const char kDeleted[] = "C:\\WINDOWS\\system32\\quesvel.dll を削除しました。";
const std::vector<std::uint32_t> kAllPauses = {125, 250, 500, 1000};

constexpr FileInUse kWindow = FileInUse::Refuse;
constexpr FileInUse kUnattended = FileInUse::SetAsideUntilRestart;

// The working file is set aside, and the copy cannot take its place.
void MoveInFails(FakePlatform& m) {
    HeldByAClient(m);
    m.FailCalls(Action::Kind::Replace, 1);
}

// The copy to install fails to register: its export returns E_FAIL.
void CopyFailsToRegister(FakePlatform& m) { m.AddModule(kLocalCopy, Answering(kEFail)); }

// An install before this run set the working file aside, could neither put
// a new copy in its place nor put it back, and arranged its return at the
// next start; a client still holds it. Then the run of the row, before the
// restart.
void WaitingForItsReturn(FakePlatform& m) {
    MoveInFails(m);
    m.FailCalls(Action::Kind::Rename, 2, 5);
    RecordingView view;
    engine::RunInstall(m, view, kSystemDir, InstallAs(kUnattended));
    m.FailCalls(Action::Kind::Rename, 0, 0);
}

INSTANTIATE_TEST_SUITE_P(
    WorkingInstallation, CarriedThroughTest,
    testing::Values(
        // The working file is set aside, kept until the copy registered, and
        // deleted at once where nothing holds it any more: no restart.
        CarriedThroughCase{"InstallSetAsideDeletedAtOnce", [](FakePlatform&) {}, true, kUnattended,
                           {kInstalling, kCopied, kRegistered, kInstalled}, RunResult::Succeeded, AtItsName::New, true,
                           0, InstallState::Installed, InstallState::Installed},
        // The set-aside working file is put back under its name.
        CarriedThroughCase{"InstallMoveFailsAfterTheSetAside", MoveInFails, true, kUnattended,
                           {kInstalling, kCannotCopy, kHeldBy}, RunResult::Failed, AtItsName::Working, true, 0,
                           InstallState::Installed, InstallState::Installed},
        // ... tried again after a pause where a scanner held it a moment.
        CarriedThroughCase{"InstallPutBackSucceedsOnTheSecondTry",
                           [](FakePlatform& m) {
                               MoveInFails(m);
                               m.FailCalls(Action::Kind::Rename, 2);
                           },
                           true, kUnattended, {kInstalling, kCannotCopy, kHeldBy}, RunResult::Failed,
                           AtItsName::Working, true, 0, InstallState::Installed, InstallState::Installed, {125}},
        // It stays set aside after five tries over about two seconds: the
        // line says where, and it returns at the restart.
        CarriedThroughCase{"InstallPutBackFails",
                           [](FakePlatform& m) {
                               MoveInFails(m);
                               m.FailCalls(Action::Kind::Rename, 2, 5);
                           },
                           true, kUnattended, {kInstalling, kCannotCopy, kLeftAside, kHoldersAre}, RunResult::Failed,
                           AtItsName::Nothing, true, 1, InstallState::FileMissing, InstallState::Installed, kAllPauses},
        CarriedThroughCase{"InstallPutBackFailsAndNoReturnCanBeArranged",
                           [](FakePlatform& m) {
                               MoveInFails(m);
                               m.FailCalls(Action::Kind::Rename, 2, 5);
                               m.RefuseDeleteAtRestart();
                           },
                           true, kUnattended,
                           {kInstalling, kCannotCopy,
                            "インストール済みの C:\\WINDOWS\\system32\\quesvel.dll は {aside} に名前が変わったまま"
                            "元に戻せません。もう一度インストールしてください。",
                            kHoldersAre},
                           RunResult::Failed, AtItsName::Nothing, true, 1, InstallState::FileMissing,
                           InstallState::FileMissing, kAllPauses},
        // Someone took the staged copy: nothing is set aside for it.
        CarriedThroughCase{"InstallStagedCopyGoneBeforeTheSetAside",
                           [](FakePlatform& m) {
                               HeldByAClient(m);
                               m.AfterNext(Action::Kind::Free, [](FakePlatform& machine) {
                                   for (const std::string& name : machine.ListFiles(kSystemDir, "~quesvel-")) {
                                       machine.EraseFile(kSystemDir + "\\" + name);
                                   }
                               });
                           },
                           true, kUnattended, {kInstalling, kCannotCopy, kHeldBy}, RunResult::Failed,
                           AtItsName::Working, true, 0, InstallState::Installed, InstallState::Installed},
        // Held, but nobody found holding it: set aside all the same, and
        // deleted at the restart, once the copy is registered.
        CarriedThroughCase{"InstallHeldByNobodyNamed",
                           [](FakePlatform& m) {
                               HeldByAClient(m);
                               m.HideHolders();
                           },
                           true, kUnattended, {kInstalling, kCopied, kRegistered, kRenamed, kInstalled, kRestart},
                           RunResult::RestartRequired, AtItsName::New, true, 1, InstallState::Installed,
                           InstallState::Installed},
        CarriedThroughCase{"InstallHeldByNobodyNamedInTheWindow",
                           [](FakePlatform& m) {
                               HeldByAClient(m);
                               m.HideHolders();
                           },
                           true, kWindow, {kInstalling, kCannotCopy}, RunResult::Failed, AtItsName::Working, true, 0,
                           InstallState::Installed, InstallState::Installed},
        // No restart finishes anything where no deletion is arranged: 0, and the next run removes it.
        CarriedThroughCase{"InstallDeletionAtRestartRefused",
                           [](FakePlatform& m) {
                               HeldByAClient(m);
                               m.RefuseDeleteAtRestart();
                           },
                           true, kUnattended,
                           {kInstalling, kCopied, kRegistered, kRenamedNotScheduled, kHoldersAre, kInstalled},
                           RunResult::Succeeded, AtItsName::New, true, 1, InstallState::Installed,
                           InstallState::Installed},
        // A reader that lets nobody delete or rename the file: tried five
        // times over about two seconds.
        CarriedThroughCase{"InstallHeldOpenByAReader", [](FakePlatform& m) { m.HoldOpen(kInstalledCopy); }, true,
                           kUnattended, {kInstalling, kCannotCopy}, RunResult::Failed, AtItsName::Working, true, 0,
                           InstallState::Installed, InstallState::Installed, kAllPauses},
        // A copy whose initialisation fails: refused before anything is set aside.
        CarriedThroughCase{"InstallCopyThatCannotInitialise",
                           [](FakePlatform& m) {
                               HeldByAClient(m);
                               fake::ModuleScript fails = Answering(kSOk);
                               fails.loadFails = true;
                               fails.loadError = 1114;
                               m.AddModule(kLocalCopy, fails);
                               m.SetSystemErrorText(1114, "DLL init failed.\r\n");
                           },
                           true, kUnattended,
                           {kInstalling, "C:\\setup\\quesvel.dll はロードできないため、コピーしません。",
                            "Windows のエラー 1114: DLL init failed."},
                           RunResult::Failed, AtItsName::Working, true, 0, InstallState::Installed,
                           InstallState::Installed},

        // A copy whose registration fails, unattended: taken away, and the
        // working file put back and registered again, whether it was set
        // aside with nothing holding it or while a client held it.
        CarriedThroughCase{"InstallRegistrationFailsAfterAPlainSwap", CopyFailsToRegister, true, kUnattended,
                           {kInstalling, kCopied, kRegisterFailed, kFailedCopyRemoved, kPutBack, kRegistered, kUndone},
                           RunResult::Failed, AtItsName::Working, true, 0, InstallState::Installed,
                           InstallState::Installed},
        CarriedThroughCase{"InstallRegistrationFailsAfterASetAside",
                           [](FakePlatform& m) {
                               HeldByAClient(m);
                               CopyFailsToRegister(m);
                           },
                           true, kUnattended,
                           {kInstalling, kCopied, kRegisterFailed, kFailedCopyRemoved, kPutBack, kRegistered, kUndone},
                           RunResult::Failed, AtItsName::Working, true, 0, InstallState::Installed,
                           InstallState::Installed},
        // A fault in its export is a line, and the same undoing follows.
        CarriedThroughCase{"InstallRegistrationFaultsAfterASetAside",
                           [](FakePlatform& m) {
                               HeldByAClient(m);
                               m.AddModule(kLocalCopy, WithOnly("DllRegisterServer", fake::Faults(0xC0000005u, 0x10001000u)));
                           },
                           true, kUnattended,
                           {kInstalling, kCopied,
                            "C:\\WINDOWS\\system32\\quesvel.dll の DllRegisterServer 関数の実行中に例外 0xC0000005 が"
                            "アドレス 0x10001000 で発生しました。",
                            kFailedCopyRemoved, kPutBack, kRegistered, kUndone},
                           RunResult::Failed, AtItsName::Working, true, 0, InstallState::Installed,
                           InstallState::Installed},
        // Its export succeeded, yet the machine's classes name another file.
        CarriedThroughCase{"InstallRegistrationNamesAnotherFile",
                           [](FakePlatform& m) {
                               fake::ModuleScript elsewhere = Answering(kSOk);
                               elsewhere.exports["DllRegisterServer"].sideEffect = [](FakePlatform& machine,
                                                                                      const std::string&) {
                                   RegisterServerAs(machine, "C:\\elsewhere\\quesvel.dll");
                               };
                               m.AddModule(kLocalCopy, elsewhere);
                           },
                           true, kUnattended,
                           {kInstalling, kCopied,
                            "C:\\WINDOWS\\system32\\quesvel.dll の DllRegisterServer 関数は成功しましたが、"
                            "コンピュータ全体のレジストリには登録されていません。",
                            kFailedCopyRemoved, kPutBack, kRegistered, kUndone},
                           RunResult::Failed, AtItsName::Working, true, 0, InstallState::Installed,
                           InstallState::Installed},
        // With no earlier installation, nothing stays.
        CarriedThroughCase{"InstallRegistrationFailsWithNothingInstalledBefore",
                           [](FakePlatform& m) {
                               m.DeleteKeyTree("Quessam.Torvelink");
                               m.DeleteKeyTree("CLSID");
                               m.EraseFile(kInstalledCopy);
                               CopyFailsToRegister(m);
                           },
                           true, kUnattended, {kInstalling, kCopied, kRegisterFailed, kFailedCopyRemoved, kUndone},
                           RunResult::Failed, AtItsName::Nothing, false, 0, InstallState::NotInstalled,
                           InstallState::NotInstalled},
        // The window keeps the copy, as the lines say.
        CarriedThroughCase{"InstallRegistrationFailsInTheWindow", CopyFailsToRegister, true, kWindow,
                           {kInstalling, kCopied, kRegisterFailed}, RunResult::Failed, AtItsName::New, true, 0,
                           InstallState::Installed, InstallState::Installed},
        // The undoing fails: the working file will not go back under its
        // name. It returns at the restart.
        CarriedThroughCase{"InstallUndoCannotPutBack",
                           [](FakePlatform& m) {
                               HeldByAClient(m);
                               CopyFailsToRegister(m);
                               m.FailCalls(Action::Kind::Rename, 2, 5);
                           },
                           true, kUnattended, {kInstalling, kCopied, kRegisterFailed, kFailedCopyRemoved, kLeftAside},
                           RunResult::Failed, AtItsName::Nothing, true, 1, InstallState::FileMissing,
                           InstallState::Installed, kAllPauses},
        // ... nor can the failed copy go, which a reader took hold of: it is
        // deleted at the restart, and the working file returns after it.
        CarriedThroughCase{"InstallUndoCannotTakeAwayTheCopy",
                           [](FakePlatform& m) {
                               HeldByAClient(m);
                               CopyFailsToRegister(m);
                               m.AfterNext(Action::Kind::CallExport,
                                           [](FakePlatform& machine) { machine.HoldOpen(kInstalledCopy); });
                           },
                           true, kUnattended,
                           {kInstalling, kCopied, kRegisterFailed,
                            "登録できなかった C:\\WINDOWS\\system32\\quesvel.dll は使用中のため、次回の再起動時に削除されます。",
                            kLeftAside},
                           RunResult::Failed, AtItsName::New, true, 1, InstallState::Installed, InstallState::Installed,
                           kAllPauses, AtItsName::Working},
        // ... or the working file, put back, fails to register again.
        CarriedThroughCase{"InstallUndoRegistrationFails",
                           [](FakePlatform& m) {
                               fake::ModuleScript working = Answering(kSOk);
                               working.exports["DllRegisterServer"] = fake::Returns(kEFail);
                               m.AddModule(kInstalledCopy, working, *m.FileBytes(kInstalledCopy));
                               CopyFailsToRegister(m);
                           },
                           true, kUnattended,
                           {kInstalling, kCopied, kRegisterFailed, kFailedCopyRemoved, kPutBack, kRegisterFailed,
                            "インストール前の C:\\WINDOWS\\system32\\quesvel.dll を登録し直せませんでした。"
                            "もう一度インストールしてください。"},
                           RunResult::Failed, AtItsName::Working, true, 0, InstallState::Installed,
                           InstallState::Installed},

        // A reader stops every uninstall before anything changes.
        CarriedThroughCase{"UninstallHeldOpenByAReader", [](FakePlatform& m) { m.HoldOpen(kInstalledCopy); }, false,
                           kUnattended, {kUninstalling, kInUse}, RunResult::Failed, AtItsName::Working, true, 0,
                           InstallState::Installed, InstallState::Installed},
        CarriedThroughCase{"UninstallHeldOpenByAReaderAndLoadedByAClient",
                           [](FakePlatform& m) {
                               m.HoldOpen(kInstalledCopy);
                               HeldByAClient(m);
                           },
                           false, kUnattended, {kUninstalling, kInUse, kHeldBy}, RunResult::Failed,
                           AtItsName::Working, true, 0, InstallState::Installed, InstallState::Installed},
        CarriedThroughCase{"UninstallHeldOpenByAReaderInTheWindow",
                           [](FakePlatform& m) { m.HoldOpen(kInstalledCopy); }, false, kWindow,
                           {kUninstalling, kInUse}, RunResult::Failed, AtItsName::Working, true, 0,
                           InstallState::Installed, InstallState::Installed},
        // The deletion fails with nobody named: set aside all the same.
        CarriedThroughCase{"UninstallDeletionFailsNobodyNamed",
                           [](FakePlatform& m) {
                               HeldByAClient(m);
                               m.HideHolders();
                           },
                           false, kUnattended, {kUninstalling, kUnregistered, kRenamed, kUninstalled, kRestart},
                           RunResult::RestartRequired, AtItsName::Nothing, false, 1, InstallState::NotInstalled,
                           InstallState::NotInstalled},
        // The window, too, finishes what its unregistration began.
        CarriedThroughCase{"UninstallDeletionFailsInTheWindow",
                           [](FakePlatform& m) {
                               HeldByAClient(m);
                               m.HideHolders();
                           },
                           false, kWindow, {kUninstalling, kUnregistered, kRenamed, kUninstalled, kRestart},
                           RunResult::RestartRequired, AtItsName::Nothing, false, 1, InstallState::NotInstalled,
                           InstallState::NotInstalled},
        // A scanner let go of it while it was set aside: deleted now, no restart.
        CarriedThroughCase{"UninstallDeletionFailsOnce", [](FakePlatform& m) { m.FailCalls(Action::Kind::Remove, 1); },
                           false, kUnattended, {kUninstalling, kUnregistered, kDeleted, kUninstalled},
                           RunResult::Succeeded, AtItsName::Nothing, false, 0, InstallState::NotInstalled,
                           InstallState::NotInstalled},
        CarriedThroughCase{"UninstallDeletionAtRestartRefused",
                           [](FakePlatform& m) {
                               HeldByAClient(m);
                               m.RefuseDeleteAtRestart();
                           },
                           false, kUnattended, {kUninstalling, kUnregistered, kRenamedNotScheduled, kHoldersAre, kUninstalled},
                           RunResult::Succeeded, AtItsName::Nothing, false, 1, InstallState::NotInstalled,
                           InstallState::NotInstalled},
        // A scanner takes hold of the file while it is unregistered: it can
        // be neither deleted nor set aside, and its registration is put back.
        CarriedThroughCase{"UninstallHeldOpenAfterTheCheck",
                           [](FakePlatform& m) {
                               HeldByAClient(m);
                               m.AfterNext(Action::Kind::CallExport,
                                           [](FakePlatform& machine) { machine.HoldOpen(kInstalledCopy); });
                           },
                           false, kUnattended,
                           {kUninstalling, kUnregistered,
                            "C:\\WINDOWS\\system32\\quesvel.dll を削除も名前の変更もできないため、登録を元に戻しました。",
                            kHoldersAre},
                           RunResult::Failed, AtItsName::Working, true, 0, InstallState::Installed,
                           InstallState::Installed, kAllPauses},
        // ... and where that registration fails, the lines say so.
        CarriedThroughCase{"UninstallHeldOpenAfterTheCheckRegistrationFails",
                           [](FakePlatform& m) {
                               fake::ModuleScript component = Answering(kSOk);
                               component.exports["DllRegisterServer"] = fake::Returns(kEFail);
                               m.AddModule(kInstalledCopy, component, *m.FileBytes(kInstalledCopy));
                               m.AfterNext(Action::Kind::CallExport,
                                           [](FakePlatform& machine) { machine.HoldOpen(kInstalledCopy); });
                           },
                           false, kUnattended,
                           {kUninstalling, kUnregistered, "C:\\WINDOWS\\system32\\quesvel.dll を削除できません。",
                            "C:\\WINDOWS\\system32\\quesvel.dll の DllRegisterServer 関数呼び出しでエラーが返されました。"},
                           RunResult::Failed, AtItsName::Working, false, 0, InstallState::NotInstalled,
                           InstallState::NotInstalled, kAllPauses},
        // What earlier runs left goes also when nothing is registered.
        CarriedThroughCase{"UninstallOfNothingRemovesTheLeftovers",
                           [](FakePlatform& m) {
                               m.DeleteKeyTree("Quessam.Torvelink");
                               m.DeleteKeyTree("CLSID");
                               m.EraseFile(kInstalledCopy);
                               m.AddFile(kSystemDir + "\\~quesvel-00000000deadbeef.new", "half");
                               m.AddFile(kSystemDir + "\\~quesvel-00000000cafef00d.old", "old");
                           },
                           false, kUnattended, {"インストールされていません。"}, RunResult::NotInstalled,
                           AtItsName::Nothing, false, 0, InstallState::NotInstalled, InstallState::NotInstalled},

        // Uninstalled before the restart that is to return a working file
        // set aside (a client holds it): it is renamed once more, which
        // leaves its return nothing to move, and deleted at the restart.
        // The local copy unregisters, the registered file being gone.
        CarriedThroughCase{"UninstallBeforeTheReturnAtRestart", WaitingForItsReturn, false, kUnattended,
                           {kUninstalling, kUnregistered, kNotDeletedMissing,
                            "使用中の {aside 1} を {aside} に名前を変更しました。次回の再起動時に削除されます。",
                            kUninstalled, kRestart},
                           RunResult::RestartRequired, AtItsName::Nothing, false, 1, InstallState::NotInstalled,
                           InstallState::NotInstalled},
        // Where the record of the restart's operations cannot be read, the
        // file counts as returning.
        CarriedThroughCase{"UninstallBeforeTheReturnWithoutTheRestartRecord",
                           [](FakePlatform& m) {
                               WaitingForItsReturn(m);
                               m.HideRestartRecord();
                           },
                           false, kUnattended,
                           {kUninstalling, kUnregistered, kNotDeletedMissing,
                            "使用中の {aside 1} を {aside} に名前を変更しました。次回の再起動時に削除されます。",
                            kUninstalled, kRestart},
                           RunResult::RestartRequired, AtItsName::Nothing, false, 1, InstallState::NotInstalled,
                           InstallState::NotInstalled},
        // It cannot be renamed (a reader holds it too): quesvel.dll itself is
        // deleted at the restart, after the return.
        CarriedThroughCase{"UninstallBeforeTheReturnCannotRenameIt",
                           [](FakePlatform& m) {
                               WaitingForItsReturn(m);
                               m.HoldOpen(SetAsideName(m));
                           },
                           false, kUnattended,
                           {kUninstalling, kUnregistered, kNotDeletedMissing,
                            "{aside} は次回の再起動時に C:\\WINDOWS\\system32\\quesvel.dll に戻るため、"
                            "戻ったあとで削除されるようにしました。",
                            kUninstalled, kRestart},
                           RunResult::RestartRequired, AtItsName::Nothing, false, 1, InstallState::NotInstalled,
                           InstallState::NotInstalled, kAllPauses},
        // ... and where not even that can be arranged, the run fails, and says what to do.
        CarriedThroughCase{"UninstallBeforeTheReturnCannotStopIt",
                           [](FakePlatform& m) {
                               WaitingForItsReturn(m);
                               m.HoldOpen(SetAsideName(m));
                               m.FailCalls(Action::Kind::DeleteAtRestart, 1);
                           },
                           false, kUnattended,
                           {kUninstalling, kUnregistered, kNotDeletedMissing,
                            "{aside} は次回の再起動時に C:\\WINDOWS\\system32\\quesvel.dll に戻ります。"
                            "再起動したあとで、もう一度インストールしてからアンインストールしてください。"},
                           RunResult::Failed, AtItsName::Nothing, false, 1, InstallState::NotInstalled,
                           InstallState::NotInstalled, kAllPauses, AtItsName::Working}),
    [](const testing::TestParamInfo<CarriedThroughCase>& p) { return std::string(p.param.name); });

// The working file that could not be put back waits for its return at the
// restart; a run before it does not remove it as a leftover, and a run that
// puts a new copy in its place, or uninstalls, leaves nothing behind.
TEST(CarriedThrough, AWorkingFileWaitingForItsReturnIsNoLeftover) {
    for (const bool reinstall : {false, true}) {
        SCOPED_TRACE(reinstall ? "installed again" : "uninstalled");
        FakePlatform machine;
        WorkingInstallation(machine);
        machine.FailCalls(Action::Kind::Replace, 1);
        machine.FailCalls(Action::Kind::Rename, 2, 5);
        RecordingView view;
        ASSERT_EQ(engine::RunInstall(machine, view, kSystemDir, InstallAs(kUnattended)), RunResult::Failed);
        ASSERT_FALSE(machine.HasFile(kInstalledCopy));
        ASSERT_EQ(machine.PendingMoves().size(), 1u);

        machine.EraseFile(kLocalCopy);
        RecordingView missing;
        EXPECT_EQ(engine::RunInstall(machine, missing, kSystemDir, InstallAs(kUnattended)), RunResult::SourceMissing);
        ASSERT_EQ(machine.ListFiles(kSystemDir, "~quesvel-").size(), 1u) << "the working file went as a leftover";

        machine.AddModule(kLocalCopy, Answering(kSOk));
        RecordingView next;
        if (reinstall) {
            EXPECT_EQ(engine::RunInstall(machine, next, kSystemDir, InstallAs(kUnattended)), RunResult::Succeeded);
        } else {
            EXPECT_EQ(engine::RunUninstall(machine, next, kUnattended), RunResult::Succeeded);
        }
        EXPECT_TRUE(machine.ListFiles(kSystemDir, "~").empty());
        machine.Restart();
        EXPECT_EQ(machine.HasFile(kInstalledCopy), reinstall);
        EXPECT_EQ(NextRunFinds(machine), reinstall ? InstallState::Installed : InstallState::NotInstalled);
    }
}

// Uninstalled before the restart, where the file returning at the restart
// could not be renamed: quesvel.dll is deleted at the restart, after the
// return. An install before the restart would lose its copy to that, and is
// refused with nothing changed; after the restart, it installs.
TEST(CarriedThrough, AnInstallBeforeARestartThatDeletesItsFileIsRefused) {
    FakePlatform machine;
    WorkingInstallation(machine);
    WaitingForItsReturn(machine);
    machine.HoldOpen(SetAsideName(machine));
    RecordingView uninstall;
    ASSERT_EQ(engine::RunUninstall(machine, uninstall, kUnattended), RunResult::RestartRequired);
    const std::size_t actionsBefore = machine.Actions().size();

    for (const FileInUse view : {kWindow, kUnattended}) {
        RecordingView install;
        EXPECT_EQ(engine::RunInstall(machine, install, kSystemDir, InstallAs(view)), RunResult::Failed);
        EXPECT_TRUE(LinesAre(install.instMemo.lines,
                             {kInstalling, "次回の再起動時に C:\\WINDOWS\\system32\\quesvel.dll が削除または移動される"
                                           "予定のため、インストールできません。コンピュータを再起動してから、"
                                           "もう一度インストールしてください。"}));
    }
    for (std::size_t i = actionsBefore; i < machine.Actions().size(); ++i) {
        const Action::Kind kind = machine.Actions()[i].kind;
        EXPECT_TRUE(kind == Action::Kind::ReadCurrentDirectory || kind == Action::Kind::ListFiles ||
                    kind == Action::Kind::Remove)
            << "the refused install acted on " << machine.Actions()[i].path;
    }
    EXPECT_FALSE(machine.HasFile(kInstalledCopy));

    machine.Restart();
    EXPECT_FALSE(machine.HasFile(kInstalledCopy));
    EXPECT_EQ(NextRunFinds(machine), InstallState::NotInstalled);
    RecordingView install;
    EXPECT_EQ(engine::RunInstall(machine, install, kSystemDir, InstallAs(kUnattended)), RunResult::Succeeded);
    EXPECT_EQ(machine.FileBytes(kInstalledCopy), machine.FileBytes(kLocalCopy));
}

struct Killed {};

// The working file's bytes are in the system directory: under its name, or
// under a name of the installer's own.
bool WorkingFileKept(FakePlatform& machine, const std::optional<std::string>& working) {
    if (machine.FileBytes(kInstalledCopy) == working) return true;
    for (const std::string& name : machine.ListFiles(kSystemDir, "~quesvel-")) {
        if (machine.FileBytes(kSystemDir + "\\" + name) == working) return true;
    }
    return false;
}

// True once the copy's own export registered it at quesvel.dll's name: from
// then on the working file may go.
bool CopyRegistered(FakePlatform& machine, bool copyRegisters) {
    for (const Action& call : machine.ActionsOf(Action::Kind::CallExport)) {
        if (copyRegisters && call.argument == "DllRegisterServer" && call.fullPath == kInstalledCopy) return true;
    }
    return false;
}

// An unattended install killed after any of its steps (its process ended
// there, with nothing of its own to clean up) loses no working file before
// its copy registered itself, and neither does the next run, which fails
// too: the start of every run removes the copies staged, never a file set
// aside, which may be the working file.
TEST(CarriedThrough, AnInstallKilledAtAnyStepLosesNoWorkingFile) {
    const struct {
        const char* name;
        std::function<void(FakePlatform&)> setUp;
        bool copyRegisters;
    } scenarios[] = {
        {"nothing holds it", [](FakePlatform&) {}, true},
        {"a client holds it", HeldByAClient, true},
        {"the copy fails to register", CopyFailsToRegister, false},
        {"a client holds it, the copy fails to register",
         [](FakePlatform& m) {
             HeldByAClient(m);
             CopyFailsToRegister(m);
         },
         false},
    };
    for (const auto& scenario : scenarios) {
        std::size_t steps = 0;
        {
            FakePlatform machine;
            WorkingInstallation(machine);
            scenario.setUp(machine);
            RecordingView view;
            engine::RunInstall(machine, view, kSystemDir, InstallAs(kUnattended));
            steps = machine.Actions().size();
        }
        for (std::size_t killedAfter = 1; killedAfter < steps; ++killedAfter) {
            SCOPED_TRACE(std::string(scenario.name) + ", killed after step " + std::to_string(killedAfter));
            FakePlatform machine;
            WorkingInstallation(machine);
            const std::optional<std::string> working = machine.FileBytes(kInstalledCopy);
            scenario.setUp(machine);
            // Once only: the frames it ends still free what they loaded. Not
            // in a destructor (freeing a DLL), which may not throw: there the
            // next step is the one it ends after.
            bool killed = false;
            machine.AfterEachAction([&killed, killedAfter](FakePlatform& m, const Action& action) {
                if (killed || m.Actions().size() < killedAfter || action.kind == Action::Kind::Free) return;
                killed = true;
                throw Killed{};
            });
            RecordingView view;
            EXPECT_THROW(engine::RunInstall(machine, view, kSystemDir, InstallAs(kUnattended)), Killed);
            machine.AfterEachAction(nullptr);
            const bool mayGo = CopyRegistered(machine, scenario.copyRegisters);
            EXPECT_TRUE(mayGo || WorkingFileKept(machine, working));

            CopyFailsToRegister(machine);
            RecordingView next;
            EXPECT_EQ(engine::RunInstall(machine, next, kSystemDir, InstallAs(kUnattended)), RunResult::Failed);
            EXPECT_TRUE(mayGo || WorkingFileKept(machine, working));
            EXPECT_EQ(machine.LoadedModuleCount(), 0);
        }
    }
}

// The state report only looks: what earlier runs left stays where it is.
TEST(CarriedThrough, TheStateReportChangesNothing) {
    FakePlatform machine;
    WorkingInstallation(machine);
    machine.AddFile(kSystemDir + "\\~quesvel-00000000deadbeef.new", "half");
    machine.AddFile(kSystemDir + "\\~quesvel-00000000cafef00d.old", "old");

    EXPECT_EQ(NextRunFinds(machine), InstallState::Installed);

    EXPECT_EQ(machine.ListFiles(kSystemDir, "~quesvel-").size(), 2u);
    EXPECT_TRUE(machine.RemovedFiles().empty());
}

}  // namespace
