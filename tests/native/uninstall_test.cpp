// The uninstall procedure: every line sequence, which file is unregistered and
// which deleted, and that the copy in the current directory never is.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "component_fault.h"
#include "expected_text.h"
#include "fake_platform.h"
#include "machines.h"
#include "uninstall.h"

namespace {

using fake::Action;
using fake::FakePlatform;
using fake::RecordingView;
using namespace machines;

const char kUninstalling[] = "アンインストールしています...";
const char kUnregistered[] = "C:\\WINDOWS\\system32\\quesvel.dll をレジストリから解除しました。";
const char kDeleted[] = "C:\\WINDOWS\\system32\\quesvel.dll を削除しました。";
const char kNotDeletedMissing[] = "C:\\WINDOWS\\system32\\quesvel.dll がないため削除しません。";
const char kSucceeded[] = "正常にアンインストールできました。";
// What the run needs is missing (1619 for an unattended run), as for an install.
const char kNeedLocalCopy[] = "アンインストールするためにはカレントディレクトリに quesvel.dll が必要です。";

struct UninstallCase {
    const char* name;
    // On a machine started in C:\setup with nothing registered.
    std::function<void(FakePlatform&)> setUp;
    std::vector<std::string> lines;    // UTF-8
    std::string unregisteredWith;      // the DLL path loaded; empty: none
    std::vector<std::string> deleted;  // full paths
    bool readsCurrentDirectory = true;
};

void PrintTo(const UninstallCase& c, std::ostream* os) { *os << c.name; }

class RunUninstallTest : public testing::TestWithParam<UninstallCase> {};

TEST_P(RunUninstallTest, ReportsEachStep) {
    const UninstallCase& c = GetParam();
    FakePlatform machine;
    StartInSetup(machine);
    c.setUp(machine);
    const bool localCopyPresent = machine.HasFile(kLocalCopy);
    RecordingView view;
    view.instMemo.Append("an earlier run");

    const engine::RunResult result = engine::RunUninstall(machine, view);

    EXPECT_TRUE(LinesAre(view.instMemo.lines, c.lines));
    const std::string& last = c.lines.back();
    EXPECT_EQ(result, last == kSucceeded                         ? engine::RunResult::Succeeded
                      : last == "インストールされていません。" ? engine::RunResult::NotInstalled
                      : last == kNeedLocalCopy                   ? engine::RunResult::SourceMissing
                                                               : engine::RunResult::Failed);
    EXPECT_EQ(view.pages, std::vector<engine::Page>{engine::Page::Execute});
    EXPECT_EQ(view.title, Cp932("アンインストール状況＆結果"));
    EXPECT_TRUE(view.stateMemo.lines.empty());

    std::vector<Action> loads = machine.ActionsOf(Action::Kind::Load);
    if (c.unregisteredWith.empty()) {
        EXPECT_TRUE(loads.empty());
    } else {
        ASSERT_EQ(loads.size(), 1u);
        EXPECT_EQ(loads[0].path, c.unregisteredWith);
    }
    EXPECT_EQ(machine.LoadedModuleCount(), 0);
    EXPECT_EQ(machine.RemovedFiles(), c.deleted);
    EXPECT_FALSE(machine.WasRemoved(kLocalCopy));
    EXPECT_EQ(machine.HasFile(kLocalCopy), localCopyPresent);
    EXPECT_EQ(machine.ActionsOf(Action::Kind::ReadCurrentDirectory).empty(), !c.readsCurrentDirectory);
}

// Registered to the system directory's copy, the usual state after an install.
void RegisteredToInstalledCopy(FakePlatform& machine) { RegisterServerAs(machine, kInstalledCopy + '\0'); }

INSTANTIATE_TEST_SUITE_P(
    Machines, RunUninstallTest,
    testing::Values(
        UninstallCase{"NotRegistered", [](FakePlatform& m) { m.AddModule(kLocalCopy, Answering(kSOk)); },
                      {"インストールされていません。"}, "", {}, false},
        UninstallCase{"WellBehaved",
                      [](FakePlatform& m) {
                          RegisteredToInstalledCopy(m);
                          m.AddModule(kInstalledCopy, Answering(kSOk));
                          m.AddModule(kLocalCopy, Answering(kSOk));
                      },
                      {kUninstalling, kUnregistered, kDeleted, kSucceeded}, kInstalledCopy, {kInstalledCopy}},
        // The registration outlived its file: the local copy removes it.
        UninstallCase{"RegisteredFileGoneLocalCopyServes",
                      [](FakePlatform& m) {
                          RegisteredToInstalledCopy(m);
                          m.AddModule(kLocalCopy, Answering(kSOk));
                      },
                      {kUninstalling, kUnregistered, kNotDeletedMissing, kSucceeded}, kLocalCopy, {}},
        UninstallCase{"BothGone", RegisteredToInstalledCopy,
                      {kUninstalling,
                       "C:\\WINDOWS\\system32\\quesvel.dll および C:\\setup\\quesvel.dll "
                       "がないためアンインストールできません。",
                       kNeedLocalCopy},
                      "", {}},
        UninstallCase{"EmptyValueLocalCopyServes",
                      [](FakePlatform& m) {
                          RegisterServerAs(m, "");
                          m.AddModule(kLocalCopy, Answering(kSOk));
                      },
                      {kUninstalling, " をレジストリから解除しました。", " がないため削除しません。", kSucceeded},
                      kLocalCopy, {}},
        UninstallCase{"UnregistrationFails",
                      [](FakePlatform& m) {
                          RegisteredToInstalledCopy(m);
                          m.AddModule(kInstalledCopy, Answering(kEFail));
                      },
                      {kUninstalling,
                       "C:\\WINDOWS\\system32\\quesvel.dll の DllUnregisterServer "
                       "関数呼び出しでエラーが返されました。"},
                      kInstalledCopy, {}},
        // Another program holds the file open and lets nobody delete it: it
        // could not go after the unregistration, so nothing is unregistered.
        UninstallCase{"FileCannotGo",
                      [](FakePlatform& m) {
                          RegisteredToInstalledCopy(m);
                          m.AddModule(kInstalledCopy, Answering(kSOk));
                          m.HoldOpen(kInstalledCopy);
                      },
                      {kUninstalling,
                       "C:\\WINDOWS\\system32\\quesvel.dll は使用中のため、何も変更せずにアンインストールを中止しました。"},
                      "", {}},
        // Asked again after the unregistration: this DLL removed its own file.
        UninstallCase{"UnregistrationRemovesItsOwnFile",
                      [](FakePlatform& m) {
                          RegisteredToInstalledCopy(m);
                          fake::ExportScript unregister = fake::Returns(kSOk);
                          unregister.sideEffect = [](FakePlatform& machine, const std::string& modulePath) {
                              machine.UnregisterProgId("Quessam.Torvelink", fake::Hive::ClassesRoot);
                              machine.DeleteKeyTree("CLSID\\" + kClassId, fake::Hive::ClassesRoot);
                              machine.EraseFile(modulePath);
                          };
                          m.AddModule(kInstalledCopy, WithOnly("DllUnregisterServer", unregister));
                      },
                      {kUninstalling, kUnregistered, kNotDeletedMissing, kSucceeded}, kInstalledCopy, {}},
        // A registration naming the current directory's copy must not delete it.
        UninstallCase{"BareNameIsTheLocalCopy",
                      [](FakePlatform& m) {
                          RegisterServerAs(m, "quesvel.dll");
                          m.AddModule(kLocalCopy, Answering(kSOk));
                      },
                      {kUninstalling, "quesvel.dll をレジストリから解除しました。",
                       "quesvel.dll はカレントディレクトリのコピーのため削除しません。", kSucceeded},
                      "quesvel.dll", {}},
        UninstallCase{"PathOfTheLocalCopyInOtherLetters",
                      [](FakePlatform& m) {
                          RegisterServerAs(m, "C:\\SETUP\\QUESVEL.DLL");
                          m.AddModule(kLocalCopy, Answering(kSOk));
                      },
                      {kUninstalling, "C:\\SETUP\\QUESVEL.DLL をレジストリから解除しました。",
                       "C:\\SETUP\\QUESVEL.DLL はカレントディレクトリのコピーのため削除しません。", kSucceeded},
                      "C:\\SETUP\\QUESVEL.DLL", {}},
        // Expanded as COM expands it: the real system copy is the file meant,
        // unregistered and deleted, and the lines name it; the local copy is
        // not taken for it.
        UninstallCase{"EnvironmentReference",
                      [](FakePlatform& m) {
                          m.SetMachineVariable("SystemRoot", "C:\\WINDOWS");
                          RegisterServerAs(m, "%SystemRoot%\\System32\\quesvel.dll", kRegExpandSz);
                          m.AddModule(kInstalledCopy, Answering(kSOk));
                          m.AddModule(kLocalCopy, Answering(kSOk));
                      },
                      {kUninstalling, "C:\\WINDOWS\\System32\\quesvel.dll をレジストリから解除しました。",
                       "C:\\WINDOWS\\System32\\quesvel.dll を削除しました。", kSucceeded},
                      "C:\\WINDOWS\\System32\\quesvel.dll", {"C:\\WINDOWS\\System32\\quesvel.dll"}},
        // Entries of the user's own classes, which any program the user runs
        // can write without elevation: a class key naming its own DLL, and the
        // ProgID pointed at another product's class. The elevated uninstall
        // loads what the machine's registration names and nothing of theirs.
        // The component's own deletions through HKEY_CLASSES_ROOT take the
        // user's entries and leave the machine's: that is told, and the file
        // the machine's registration names is not deleted.
        UninstallCase{"UsersOwnClassesPlanted",
                      [](FakePlatform& m) {
                          RegisteredToInstalledCopy(m);
                          m.AddModule(kInstalledCopy, Answering(kSOk));
                          m.SetDefaultValue(kServerKey, kRegSz, "C:\\Users\\u\\evil.dll" + std::string(1, '\0'),
                                            fake::Hive::User);
                          m.AddModule("C:\\Users\\u\\evil.dll", Answering(kSOk));
                          m.RegisterProgId("Quessam.Torvelink", "{00000000-0000-0000-0000-0000000000EE}", fake::Hive::User);
                          m.SetDefaultValue("CLSID\\{00000000-0000-0000-0000-0000000000EE}\\InprocServer32", kRegSz,
                                            "C:\\Other\\product.dll" + std::string(1, '\0'));
                          m.AddModule("C:\\Other\\product.dll", Answering(kSOk));
                      },
                      {kUninstalling, "C:\\WINDOWS\\system32\\quesvel.dll の DllUnregisterServer 関数は成功しましたが、"
                                      "コンピュータ全体のレジストリには登録が残っています。"},
                      kInstalledCopy, {}},
        UninstallCase{"RegisteredForTheUserOnly",
                      [](FakePlatform& m) {
                          m.RegisterProgId("Quessam.Torvelink", kClassId, fake::Hive::User);
                          m.SetDefaultValue(kServerKey, kRegSz, "C:\\Users\\u\\evil.dll" + std::string(1, '\0'),
                                            fake::Hive::User);
                          m.AddModule("C:\\Users\\u\\evil.dll", Answering(kSOk));
                      },
                      {"インストールされていません。"}, "", {}, false},
        // The current directory's ANSI spelling names another folder (C:\rf\a¥b
        // reads as C:\rf\a\b): neither the copy found there nor the check that
        // spares the user's own copy can be trusted, so nothing is touched.
        UninstallCase{"CurrentDirectoryOutsideTheCodePage",
                      [](FakePlatform& m) {
                          RegisteredToInstalledCopy(m);
                          m.AddModule(kInstalledCopy, Answering(kSOk));
                          m.SetCurrentDirectoryOutsideCodePage("C:\\rf\\a\x01" "b", "C:\\rf\\a\\b");
                          m.AddModule("C:\\rf\\a\\b\\quesvel.dll", Answering(kSOk));
                      },
                      {kUninstalling, "カレントディレクトリ C:\\rf\\a\\b にはシステムの文字コードで表せない文字が含まれているため、"
                                      "アンインストールできません。"},
                      "", {}},
        // The current directory matters only when its copy is needed.
        UninstallCase{"EmptyCurrentDirectoryRegisteredFilePresent",
                      [](FakePlatform& m) {
                          RegisteredToInstalledCopy(m);
                          m.AddModule(kInstalledCopy, Answering(kSOk));
                          m.SetCurrentDirectory("");
                      },
                      {kUninstalling, kUnregistered, kDeleted, kSucceeded}, kInstalledCopy, {kInstalledCopy}},
        UninstallCase{"EmptyCurrentDirectoryRegisteredFileGone",
                      [](FakePlatform& m) {
                          RegisteredToInstalledCopy(m);
                          m.SetCurrentDirectory("");
                      },
                      {kUninstalling, "カレントディレクトリを取得できないため quesvel.dll を探せません。"}, "", {}},
        // Read through the ANSI code page, the registered path lost characters
        // and names no file, though the registered one may be on disk: nothing
        // is unregistered or deleted, and the local copy is not taken instead.
        UninstallCase{"RegisteredPathOutsideTheCodePage",
                      [](FakePlatform& m) {
                          RegisterServerAs(m, std::string("C:\\???\\quesvel.dll") + '\0');
                          m.SetValueQuirks(kServerKey, {false, std::nullopt, false, true});
                          m.AddModule(kLocalCopy, Answering(kSOk));
                      },
                      {kUninstalling,
                       "登録されたパス C:\\???\\quesvel.dll にはシステムの文字コードで表せない文字が含まれているため、"
                       "アンインストールできません。"},
                      "", {}, false}),
    [](const testing::TestParamInfo<UninstallCase>& p) { return std::string(p.param.name); });

TEST(RunUninstall, FaultInTheExportEndsTheRunAndDeletesNothing) {
    FakePlatform machine;
    StartInSetup(machine);
    RegisteredToInstalledCopy(machine);
    machine.AddModule(kInstalledCopy, WithOnly("DllUnregisterServer", fake::Faults(0xC0000005u, 0x10001000u)));
    RecordingView view;

    EXPECT_THROW(engine::RunUninstall(machine, view), engine::ComponentFault);

    EXPECT_TRUE(LinesAre(view.instMemo.lines, {kUninstalling}));
    EXPECT_TRUE(machine.HasFile(kInstalledCopy));
    EXPECT_TRUE(machine.ActionsOf(Action::Kind::Remove).empty());
    EXPECT_EQ(machine.LoadedModuleCount(), 0);
}

// The work an uninstall does before it unregisters, beyond the lines: the
// search for the programs that hold the file costs a real system dear, so it
// runs only where the file cannot simply be deleted now, and the folder of
// the installer's leftovers is listed once where it is the system directory.
struct PreparationCase {
    const char* name;
    std::function<void(FakePlatform&)> setUp;  // on a working installation
    engine::FileInUse inUse;
    int holderSearches;
    int listings;
    engine::RunResult result;
};

void PrintTo(const PreparationCase& c, std::ostream* os) { *os << c.name; }

class UninstallPreparationTest : public testing::TestWithParam<PreparationCase> {};

TEST_P(UninstallPreparationTest, SearchesForHoldersOnlyWhereTheFileCannotGoNow) {
    const PreparationCase& c = GetParam();
    FakePlatform machine;
    WorkingInstallation(machine);
    c.setUp(machine);
    RecordingView view;

    EXPECT_EQ(engine::RunUninstall(machine, view, c.inUse), c.result);

    EXPECT_EQ(machine.ActionsOf(Action::Kind::FindHolders).size(), static_cast<std::size_t>(c.holderSearches));
    EXPECT_EQ(machine.ActionsOf(Action::Kind::ListFiles).size(), static_cast<std::size_t>(c.listings));
}

using engine::FileInUse;
using engine::RunResult;

INSTANTIATE_TEST_SUITE_P(
    WorkingInstallation, UninstallPreparationTest,
    testing::Values(
        PreparationCase{"NothingHoldsItInTheWindow", [](FakePlatform&) {}, FileInUse::Refuse, 0, 1,
                        RunResult::Succeeded},
        PreparationCase{"NothingHoldsItUnattended", [](FakePlatform&) {}, FileInUse::SetAsideUntilRestart, 0, 1,
                        RunResult::Succeeded},
        // The window stops with the client named, before anything changes.
        PreparationCase{"AClientHasItLoadedInTheWindow", HeldByAClient, FileInUse::Refuse, 1, 1, RunResult::Failed},
        // Named where it is set aside.
        PreparationCase{"AClientHasItLoadedUnattended", HeldByAClient, FileInUse::SetAsideUntilRestart, 2, 1,
                        RunResult::RestartRequired},
        PreparationCase{"AReaderHoldsItOpen", [](FakePlatform& m) { m.HoldOpen(kInstalledCopy); },
                        FileInUse::SetAsideUntilRestart, 1, 1, RunResult::Failed},
        // Read-only: no answer from the cheap question, so the search is asked.
        PreparationCase{"ReadOnly", [](FakePlatform& m) { m.SetAttributes(kInstalledCopy, 0x1); }, FileInUse::Refuse,
                        1, 1, RunResult::Succeeded},
        // A working file set aside by an install, waiting for its return:
        // the leftovers are looked at again once the component is unregistered.
        PreparationCase{"AWorkingFileWaitsForItsReturn",
                        [](FakePlatform& m) {
                            m.AddModule(kSystemDir + "\\~quesvel-00000000000000aa.old", Answering(kSOk));
                            m.EraseFile(kInstalledCopy);
                        },
                        FileInUse::SetAsideUntilRestart, 0, 2, RunResult::Succeeded},
        // Registered in another folder: that one is listed as well.
        PreparationCase{"RegisteredElsewhere",
                        [](FakePlatform& m) {
                            m.AddModule("C:\\Program Files\\Torvelink\\quesvel.dll", Answering(kSOk));
                            RegisterServerAs(m, "C:\\Program Files\\Torvelink\\quesvel.dll");
                        },
                        FileInUse::Refuse, 0, 2, RunResult::Succeeded}),
    [](const testing::TestParamInfo<PreparationCase>& p) { return std::string(p.param.name); });

}  // namespace
