// Install and uninstall where a working installation is there and another
// program holds it, as a COM server on a working PC usually is: the window
// says who holds it and changes nothing half; the unattended runs set the
// file aside (an install keeps it until its copy is registered) and leave
// its deletion to the next start of Windows. Also what
// a run that died leaves behind, and what the machine's classes still say
// under the class id the ProgID named before.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "expected_text.h"
#include "fake_platform.h"
#include "install.h"
#include "lookup.h"
#include "machines.h"
#include "staged_files.h"
#include "uninstall.h"

namespace {

using engine::FileInUse;
using engine::RunResult;
using fake::FakePlatform;
using fake::RecordingView;
using namespace machines;

const char kHolder[] = "client.exe (プロセス ID 4242)";

struct InUseCase {
    const char* name;
    std::function<void(FakePlatform&)> setUp;  // on a working installation
    bool install;                              // else uninstall
    FileInUse inUse;
    std::vector<std::string> lines;  // UTF-8; {aside} stands for the name the file was set aside as
    RunResult result;
    bool installedFileIsTheNewOne;   // else the working one as it was, or none (uninstalled)
    bool registered;                 // the machine's classes name the installed copy afterwards
    bool deletionArranged;           // for the file set aside, at the next start
};

void PrintTo(const InUseCase& c, std::ostream* os) { *os << c.name; }

class FileInUseTest : public testing::TestWithParam<InUseCase> {};

TEST_P(FileInUseTest, NeverLeavesAHalfDoneInstallation) {
    const InUseCase& c = GetParam();
    FakePlatform machine;
    WorkingInstallation(machine);
    c.setUp(machine);
    const std::optional<std::string> working = machine.FileBytes(kInstalledCopy);
    const std::optional<std::string> newer = machine.FileBytes(kLocalCopy);
    RecordingView view;

    const RunResult result = c.install ? engine::RunInstall(machine, view, kSystemDir, InstallAs(c.inUse))
                                       : engine::RunUninstall(machine, view, c.inUse);

    EXPECT_TRUE(LinesAre(view.instMemo.lines, WithSetAsideName(machine, c.lines)));
    EXPECT_EQ(result, c.result);
    if (c.installedFileIsTheNewOne) {
        EXPECT_EQ(machine.FileBytes(kInstalledCopy), newer);
    } else if (c.registered) {
        EXPECT_EQ(machine.FileBytes(kInstalledCopy), working) << "the working installation changed";
    } else {
        EXPECT_FALSE(machine.HasFile(kInstalledCopy));
    }
    std::string registered;
    EXPECT_EQ(engine::FindRegisteredServer(machine, &registered) && registered == kInstalledCopy, c.registered);
    EXPECT_EQ(machine.PendingDeletions(),
              c.deletionArranged ? std::vector<std::string>{SetAsideName(machine)} : std::vector<std::string>{});
    // The original name is never arranged for deletion: what is installed
    // there before the restart stays after it.
    machine.Restart();
    EXPECT_EQ(machine.HasFile(kInstalledCopy), c.installedFileIsTheNewOne || c.registered);
    // Nothing of the installer's own stays beyond the restart and the next
    // run that installs or uninstalls.
    engine::RemoveOwnFilesOnceDone(machine, kSystemDir);
    EXPECT_TRUE(machine.ListFiles(kSystemDir, "~").empty());
}

const std::vector<std::string> kInstalledLines = {
    "インストールしています...", "quesvel.dll を C:\\WINDOWS\\system32 にコピーしました。",
    "C:\\WINDOWS\\system32\\quesvel.dll をレジストリに登録しました。", "正常にインストールできました。"};

INSTANTIATE_TEST_SUITE_P(
    WorkingInstallation, FileInUseTest,
    testing::Values(
        InUseCase{"InstallNobodyHolds", [](FakePlatform&) {}, true, FileInUse::Refuse, kInstalledLines,
                  RunResult::Succeeded, true, true, false},
        InUseCase{"InstallHeldInTheWindow", HeldByAClient, true, FileInUse::Refuse,
                  {"インストールしています...",
                   "C:\\setup\\quesvel.dll を C:\\WINDOWS\\system32 にコピーできません。",
                   std::string("C:\\WINDOWS\\system32\\quesvel.dll は次のプログラムが使用中です: ") + kHolder +
                       "。これらのプログラムを終了してから、もう一度実行してください。"},
                  RunResult::Failed, false, true, false},
        // The file set aside is kept until the copy has registered itself;
        // then its deletion at the next start is arranged.
        InUseCase{"InstallHeldUnattended", HeldByAClient, true, FileInUse::SetAsideUntilRestart,
                  {"インストールしています...", "quesvel.dll を C:\\WINDOWS\\system32 にコピーしました。",
                   "C:\\WINDOWS\\system32\\quesvel.dll をレジストリに登録しました。",
                   "使用中の C:\\WINDOWS\\system32\\quesvel.dll を {aside} に名前を変更しました。次回の再起動時に削除されます。",
                   std::string("C:\\WINDOWS\\system32\\quesvel.dll は次のプログラムが使用中です: ") + kHolder + "。",
                   "正常にインストールできました。", "コンピュータを再起動すると完了します。"},
                  RunResult::RestartRequired, true, true, true},
        // The new copy registers itself, and fails: the working file comes
        // back, though a client holds it, and registers itself again.
        InUseCase{"InstallHeldUnattendedRegistrationFails",
                  [](FakePlatform& m) {
                      HeldByAClient(m);
                      m.AddModule(kLocalCopy, Answering(kEFail));
                  },
                  true, FileInUse::SetAsideUntilRestart,
                  {"インストールしています...", "quesvel.dll を C:\\WINDOWS\\system32 にコピーしました。",
                   "C:\\WINDOWS\\system32\\quesvel.dll の DllRegisterServer 関数呼び出しでエラーが返されました。",
                   "登録できなかった C:\\WINDOWS\\system32\\quesvel.dll を削除しました。",
                   "C:\\WINDOWS\\system32\\quesvel.dll をインストール前のファイルに戻しました。",
                   "C:\\WINDOWS\\system32\\quesvel.dll をレジストリに登録しました。",
                   "インストールできなかったため、インストール前の状態に戻しました。"},
                  RunResult::Failed, false, true, false},
        // Where no deletion at the start can be arranged, the next run
        // removes it: no restart finishes anything, so no 3010.
        InUseCase{"InstallHeldUnattendedNoDeletionAtRestart",
                  [](FakePlatform& m) {
                      HeldByAClient(m);
                      m.RefuseDeleteAtRestart();
                  },
                  true, FileInUse::SetAsideUntilRestart,
                  {"インストールしています...", "quesvel.dll を C:\\WINDOWS\\system32 にコピーしました。",
                   "C:\\WINDOWS\\system32\\quesvel.dll をレジストリに登録しました。",
                   "使用中の C:\\WINDOWS\\system32\\quesvel.dll を {aside} に名前を変更しました。"
                   "次にインストーラを実行したときに削除します。",
                   std::string("C:\\WINDOWS\\system32\\quesvel.dll は次のプログラムが使用中です: ") + kHolder + "。",
                   "正常にインストールできました。"},
                  RunResult::Succeeded, true, true, false},
        // Held open by a program that lets nobody rename it either: nothing changes.
        InUseCase{"InstallHeldOpenUnattended",
                  [](FakePlatform& m) {
                      HeldByAClient(m);
                      m.HoldOpen(kInstalledCopy);
                  },
                  true, FileInUse::SetAsideUntilRestart,
                  {"インストールしています...",
                   "C:\\setup\\quesvel.dll を C:\\WINDOWS\\system32 にコピーできません。",
                   std::string("C:\\WINDOWS\\system32\\quesvel.dll は次のプログラムが使用中です: ") + kHolder +
                       "。これらのプログラムを終了してから、もう一度実行してください。"},
                  RunResult::Failed, false, true, false},
        // Asked before anything changes: the component stays registered and its file where it is.
        InUseCase{"UninstallHeldInTheWindow", HeldByAClient, false, FileInUse::Refuse,
                  {"アンインストールしています...",
                   "C:\\WINDOWS\\system32\\quesvel.dll は使用中のため、何も変更せずにアンインストールを中止しました。",
                   std::string("C:\\WINDOWS\\system32\\quesvel.dll は次のプログラムが使用中です: ") + kHolder +
                       "。これらのプログラムを終了してから、もう一度実行してください。"},
                  RunResult::Failed, false, true, false},
        InUseCase{"UninstallHeldUnattended", HeldByAClient, false, FileInUse::SetAsideUntilRestart,
                  {"アンインストールしています...", "C:\\WINDOWS\\system32\\quesvel.dll をレジストリから解除しました。",
                   "使用中の C:\\WINDOWS\\system32\\quesvel.dll を {aside} に名前を変更しました。次回の再起動時に削除されます。",
                   std::string("C:\\WINDOWS\\system32\\quesvel.dll は次のプログラムが使用中です: ") + kHolder + "。",
                   "正常にアンインストールできました。", "コンピュータを再起動すると完了します。"},
                  RunResult::RestartRequired, false, false, true},
        InUseCase{"UninstallNobodyHolds", [](FakePlatform&) {}, false, FileInUse::SetAsideUntilRestart,
                  {"アンインストールしています...", "C:\\WINDOWS\\system32\\quesvel.dll をレジストリから解除しました。",
                   "C:\\WINDOWS\\system32\\quesvel.dll を削除しました。", "正常にアンインストールできました。"},
                  RunResult::Succeeded, false, false, false}),
    [](const testing::TestParamInfo<InUseCase>& p) { return std::string(p.param.name); });

// Uninstalled while a program held the file, installed again before the
// restart: the restart takes the old file only.
TEST(FileInUse, AReinstallBeforeTheRestartSurvivesIt) {
    FakePlatform machine;
    WorkingInstallation(machine);
    HeldByAClient(machine);
    RecordingView view;
    ASSERT_EQ(engine::RunUninstall(machine, view, FileInUse::SetAsideUntilRestart), RunResult::RestartRequired);
    ASSERT_EQ(engine::RunInstall(machine, view, kSystemDir, InstallAs(FileInUse::SetAsideUntilRestart)), RunResult::Succeeded);

    machine.Restart();

    EXPECT_EQ(machine.FileBytes(kInstalledCopy), machine.FileBytes(kLocalCopy));
    std::string registered;
    EXPECT_TRUE(engine::FindRegisteredServer(machine, &registered));
    EXPECT_EQ(registered, kInstalledCopy);
    EXPECT_TRUE(machine.ListFiles(kSystemDir, "~").empty());
}

// The unattended install sets the working file aside whether or not a
// program holds it; it searches for the programs (a search that costs a real
// system dear) only where a cheap look says one may, before the rename,
// after which Wine would no longer tell them.
TEST(FileInUse, AnUnattendedInstallSearchesForHoldersOnlyWhereOneMayHoldTheFile) {
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "free");
        FakePlatform machine;
        WorkingInstallation(machine);
        if (held) HeldByAClient(machine);
        RecordingView view;
        engine::RunInstall(machine, view, kSystemDir, InstallAs(FileInUse::SetAsideUntilRestart));
        const std::vector<fake::Action> searches = machine.ActionsOf(fake::Action::Kind::FindHolders);
        ASSERT_EQ(searches.size(), held ? 1u : 0u);
        if (held) EXPECT_EQ(searches[0].path, kInstalledCopy);
    }
}

// A 32-bit installer on 64-bit Windows sees SysWOW64 as system32; the
// deletion at the start is carried out without that view.
TEST(FileInUse, TheDeletionAtTheStartNamesTheRealFolder) {
    FakePlatform machine;
    WorkingInstallation(machine);
    HeldByAClient(machine);
    machine.SetRealSystemDirectory("C:\\WINDOWS\\SysWOW64");
    RecordingView view;

    ASSERT_EQ(engine::RunUninstall(machine, view, FileInUse::SetAsideUntilRestart), RunResult::RestartRequired);

    EXPECT_EQ(machine.PendingDeletions(),
              std::vector<std::string>{"C:\\WINDOWS\\SysWOW64\\" + engine::SetAsideFileName(1)});
}

// A run that died left its staged copy, and an earlier one a file set aside
// that a program still holds: the next run removes the one, and keeps the
// other until nothing holds it.
TEST(FileInUse, TheNextRunRemovesWhatARunThatDiedLeft) {
    for (const bool install : {true, false}) {
        SCOPED_TRACE(install ? "install" : "uninstall");
        FakePlatform machine;
        WorkingInstallation(machine);
        const std::string staged = kSystemDir + "\\~quesvel-00000000deadbeef.new";
        const std::string held = kSystemDir + "\\~QUESVEL-00000000CAFEF00D.OLD";
        const std::string someoneElses = kSystemDir + "\\~quesvel-setup.log";
        machine.AddFile(staged, "half a copy");
        machine.AddModule(held, Answering(kSOk));
        machine.HoldLoaded(held, "client.exe", 4242);
        machine.AddFile(someoneElses, "log");
        RecordingView view;

        if (install) {
            EXPECT_EQ(engine::RunInstall(machine, view, kSystemDir), RunResult::Succeeded);
        } else {
            EXPECT_EQ(engine::RunUninstall(machine, view), RunResult::Succeeded);
        }

        EXPECT_FALSE(machine.HasFile(staged));
        EXPECT_TRUE(machine.HasFile(held));
        EXPECT_TRUE(machine.HasFile(someoneElses));
        machine.Restart();
        RecordingView next;
        engine::RunInstall(machine, next, kSystemDir);
        EXPECT_FALSE(machine.HasFile(held));
    }
}

// The component's deletions took the ProgID only: its class still names the
// file, which is therefore not deleted.
TEST(FileInUse, AClassLeftUnderTheFormerClassIdKeepsTheFile) {
    FakePlatform machine;
    WorkingInstallation(machine);
    fake::ModuleScript component = Answering(kSOk);
    component.exports["DllUnregisterServer"].sideEffect = [](FakePlatform& m, const std::string&) {
        m.UnregisterProgId("Quessam.Torvelink", fake::Hive::ClassesRoot);
    };
    machine.AddModule(kInstalledCopy, component);
    RecordingView view;

    EXPECT_EQ(engine::RunUninstall(machine, view), RunResult::Failed);

    EXPECT_TRUE(LinesAre(view.instMemo.lines,
                         {"アンインストールしています...",
                          "C:\\WINDOWS\\system32\\quesvel.dll の DllUnregisterServer 関数は成功しましたが、"
                          "コンピュータ全体のレジストリには登録が残っています。"}));
    EXPECT_TRUE(machine.HasFile(kInstalledCopy));
}

}  // namespace
