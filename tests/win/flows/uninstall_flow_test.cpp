// "アンインストールする" clicked in the running installer after the component was
// installed through its window: the lines of the run, the system directory, the
// registry and the local copy afterwards, and the state "戻る" shows.
#include <memory>
#include <ostream>

#include "flow_fixture.h"
#include "test_components.h"

namespace flows {
namespace {

using driver::Installer;
using window::ControlId;

// Installs the quesvel.dll of `folder` as the user would, and closes the installer.
void InstallThroughTheWindow(const std::string& folder) {
    auto installer = Installer::Start(folder);
    ASSERT_TRUE(installer);
    installer->Click(ControlId::InstallButton);
    installer->Settle();
    ExpectMemo(*installer, ControlId::InstMemo,
               ExpectedLines({"インストールしています...", "quesvel.dll を {sys} にコピーしました。",
                              "{sys}\\quesvel.dll をレジストリに登録しました。", "正常にインストールできました。"}));
    ASSERT_EQ(SystemCopy(), RegisteredServer());
    installer->Click(ControlId::ExitButton);
    DWORD exitCode = 1;
    ASSERT_TRUE(installer->WaitForExit(&exitCode));
}

std::vector<const char*> DeletedState() {
    std::vector<const char*> lines = {"{sys} にインストールされていますが、quesvel.dll が削除されています。",
                                      "再インストールが必要です。"};
    for (const char* line : CreationLines("{bits}のプログラムからは Quessam.Torvelink を作成できません。"
                                          "登録されている {sys}\\quesvel.dll がありません。")) {
        lines.push_back(line);
    }
    return lines;
}

// What happens to the files between the install and the uninstall.
enum class Meanwhile {
    Nothing,
    SystemCopyDeleted,   // by hand
    BothCopiesDeleted,   // the local copy as well
    SystemCopyHeldOpen,  // by a program that lets others read it, but not delete it
};

struct UninstallCase {
    const char* name;
    const char* component;  // put in the current directory and installed from there
    Meanwhile meanwhile;
    std::vector<const char*> lines;  // {cwd}: the current directory
    const char* fault;              // the message box's text, when the export faults; null: none
    bool systemCopyAfter;           // quesvel.dll still in the system directory
    bool registeredAfter;           // the class still registered
};

void PrintTo(const UninstallCase& uninstallCase, std::ostream* out) { *out << uninstallCase.name; }

class UninstallRun : public FlowTest, public testing::WithParamInterface<UninstallCase> {};

TEST_P(UninstallRun, ReportsEachStepKeepsTheLocalCopyAndBackShowsTheNewState) {
    const UninstallCase& run = GetParam();
    std::string folder = scratch_.Path();
    std::string local = PutComponent(run.component, folder);
    ASSERT_NO_FATAL_FAILURE(InstallThroughTheWindow(folder));

    bool systemCopyBefore = true;
    std::unique_ptr<HeldFile> held;
    switch (run.meanwhile) {
    case Meanwhile::Nothing:
        break;
    case Meanwhile::BothCopiesDeleted:
        ASSERT_TRUE(platform_test::DeleteFileIfThere(local));
        [[fallthrough]];
    case Meanwhile::SystemCopyDeleted:
        ASSERT_TRUE(platform_test::DeleteFileIfThere(SystemCopy()));
        systemCopyBefore = false;
        break;
    case Meanwhile::SystemCopyHeldOpen:
        // Reading allowed: the installer must still load the DLL to unregister it.
        held = std::make_unique<HeldFile>(SystemCopy(), FILE_SHARE_READ);
        ASSERT_TRUE(held->IsHeld());
        break;
    }

    auto installer = Installer::Start(folder);
    ASSERT_TRUE(installer);
    ExpectMemo(*installer, ControlId::StateMemo, ExpectedLines(systemCopyBefore ? InstalledState() : DeletedState()));

    installer->Click(ControlId::UninstallButton);
    installer->Settle();
    if (run.fault) ExpectFaultBox(*installer, run.fault);

    EXPECT_TRUE(installer->IsShown(ControlId::InstMemo));
    EXPECT_EQ(driver::Ansi("アンインストール状況＆結果"), installer->Text(ControlId::InstTitleLabel));
    std::vector<std::string> lines = ExpectedLines(run.lines, {{"cwd", folder}});
    if (held && !UnderWine()) lines.push_back(HeldByThisTest());
    ExpectMemo(*installer, ControlId::InstMemo, lines);
    if (held) held->Release();

    EXPECT_EQ(run.systemCopyAfter, platform_test::IsFile(SystemCopy()));
    EXPECT_EQ(run.registeredAfter, ClassIsRegistered());
    if (run.meanwhile != Meanwhile::BothCopiesDeleted) {
        EXPECT_TRUE(SameBytes(local, run.component)) << "the local copy is gone or changed";
    }

    installer->Click(ControlId::InstBackButton);
    installer->Settle();
    EXPECT_TRUE(installer->IsShown(ControlId::StateMemo));
    std::vector<const char*> state = !run.registeredAfter  ? NotInstalledState()
                                     : run.systemCopyAfter ? InstalledState()
                                                           : DeletedState();
    ExpectMemo(*installer, ControlId::StateMemo, ExpectedLines(state));
}

const char* const Uninstalling = "アンインストールしています...";
const char* const Unregistered = "{sys}\\quesvel.dll をレジストリから解除しました。";

INSTANTIATE_TEST_SUITE_P(
    Situations, UninstallRun,
    testing::Values(
        UninstallCase{"WellBehaved",
                      test_components::SampleServer,
                      Meanwhile::Nothing,
                      {Uninstalling, Unregistered, "{sys}\\quesvel.dll を削除しました。", "正常にアンインストールできました。"},
                      nullptr,
                      false,
                      false},
        // The local copy unregisters what the deleted file left behind.
        UninstallCase{"RegisteredFileDeletedByHand",
                      test_components::SampleServer,
                      Meanwhile::SystemCopyDeleted,
                      {Uninstalling, Unregistered, "{sys}\\quesvel.dll がないため削除しません。",
                       "正常にアンインストールできました。"},
                      nullptr,
                      false,
                      false},
        UninstallCase{"NeitherFilePresent",
                      test_components::SampleServer,
                      Meanwhile::BothCopiesDeleted,
                      {Uninstalling, "{sys}\\quesvel.dll および {cwd}\\quesvel.dll がないためアンインストールできません。",
                       "アンインストールするためにはカレントディレクトリに quesvel.dll が必要です。"},
                      nullptr,
                      false,
                      true},
        UninstallCase{"UnregisterReturnsEFail",
                      test_components::UnregisterEFail,
                      Meanwhile::Nothing,
                      {Uninstalling, "{sys}\\quesvel.dll の DllUnregisterServer 関数呼び出しでエラーが返されました。"},
                      nullptr,
                      true,
                      true},
        // The file could not go after the unregistration: nothing changes.
        // (Windows' Restart Manager names the program that holds it, this
        // test, in one more line.)
        UninstallCase{"RegisteredFileHeldOpenByAnotherProcess",
                      test_components::SampleServer,
                      Meanwhile::SystemCopyHeldOpen,
                      {Uninstalling, "{sys}\\quesvel.dll は使用中のため、何も変更せずにアンインストールを中止しました。"},
                      nullptr,
                      true,
                      true},
        UninstallCase{"UnregisterFaults",
                      test_components::UnregisterFaults,
                      Meanwhile::Nothing,
                      {Uninstalling},
                      "{sys}\\quesvel.dll の DllUnregisterServer 関数の実行中に例外 0xE06D7363 がアドレス {address} "
                      "で発生しました。",
                      true,
                      true}),
    [](const testing::TestParamInfo<UninstallCase>& info) { return std::string(info.param.name); });

// A registration that holds the bare file name, as a component registered by
// hand from its own folder may leave: the state page and the uninstall both take
// it for the current directory's quesvel.dll, which the uninstall unregisters
// (loading it from where it was found, under the program's own DLL search
// rules) and keeps.
TEST_F(FlowTest, BareNameRegistrationIsTheCurrentDirectorysCopyUnregisteredAndKept) {
    std::string folder = scratch_.Path();
    std::string local = PutComponent(test_components::SampleServer, folder);
    driver::RegisterComponentAt(ServerFileName, test_components::SampleClassId);

    auto installer = Installer::Start(folder);
    ASSERT_TRUE(installer);
    // A program started from the system directory (the check's) finds no
    // quesvel.dll by that name: Windows' COM gives the loader's error; Wine's
    // answers E_ACCESSDENIED for every DLL it cannot load.
    std::vector<const char*> bare = {" に quesvel.dll がインストールされています。"};
    for (const char* line : CreationLines("{bits}のプログラムからは Quessam.Torvelink を作成できません。{error}")) {
        bare.push_back(line);
    }
    ExpectMemo(*installer, ControlId::StateMemo,
               ExpectedLines(bare, {{"error", SystemErrorLine(UnderWine() ? ERROR_ACCESS_DENIED : ERROR_MOD_NOT_FOUND)}}));

    installer->Click(ControlId::UninstallButton);
    installer->Settle();
    ExpectMemo(*installer, ControlId::InstMemo,
               ExpectedLines({Uninstalling, "quesvel.dll をレジストリから解除しました。",
                              "quesvel.dll はカレントディレクトリのコピーのため削除しません。",
                              "正常にアンインストールできました。"}));
    EXPECT_FALSE(ClassIsRegistered());
    EXPECT_TRUE(SameBytes(local, test_components::SampleServer)) << "the local copy is gone or changed";
    EXPECT_FALSE(platform_test::IsFile(SystemCopy()));

    installer->Click(ControlId::InstBackButton);
    installer->Settle();
    ExpectMemo(*installer, ControlId::StateMemo, ExpectedLines(NotInstalledState()));
}

// Folders named in Japanese are folders like any other, whatever the system's
// code page: started in one, the installer finds the registration in another,
// unregisters and deletes the file there, and every line names it whole (表
// ends in the byte of a backslash, 0x95 0x5C). Also run as on an English
// Windows (the tests labelled cp1252), whose ANSI calls would give '?' for
// each of their characters and name no folder at all.
TEST_F(FlowTest, AComponentRegisteredInAFolderNamedInJapaneseIsUninstalledThere) {
    const std::string work = scratch_ / driver::Ansi("作業 フォルダ");
    const std::string folder = scratch_ / driver::Ansi("ソフトの一覧表");
    platform_test::CreateDirectories(work);
    platform_test::CreateDirectories(folder);
    const std::string registered = PutComponent(test_components::SampleServer, folder);
    driver::RegisterComponentAt(registered, test_components::SampleClassId);

    auto installer = Installer::Start(work);
    ASSERT_TRUE(installer);
    const Places places = {{"folder", folder}};
    std::vector<const char*> state = {"{folder} に quesvel.dll がインストールされています。"};
    for (const char* line : CreationLines(kCreatable)) state.push_back(line);
    ExpectMemo(*installer, ControlId::StateMemo, ExpectedLines(state, places));

    installer->Click(ControlId::UninstallButton);
    installer->Settle();
    ExpectMemo(*installer, ControlId::InstMemo,
               ExpectedLines({Uninstalling, "{folder}\\quesvel.dll をレジストリから解除しました。",
                              "{folder}\\quesvel.dll を削除しました。", "正常にアンインストールできました。"},
                             places));
    EXPECT_FALSE(ClassIsRegistered());
    EXPECT_FALSE(platform_test::IsFile(registered));
}

// A component registered from a folder whose name code page 932 cannot hold:
// in that code page its path comes back with stand-ins ('?') and names no
// file, though the registered file is on disk. Both pages say
// so, and the uninstall touches nothing: it neither falls back to the local copy
// (which would claim success and leave the registered file behind) nor deletes.
TEST_F(FlowTest, RegisteredPathOutsideTheCodePageIsToldAndNothingIsTouched) {
    std::string folder = scratch_.Path();
    std::string local = PutComponent(test_components::SampleServer, folder);
    const std::wstring korean = platform_test::Wide(folder) + L"\\\uCE74\uD398";  // 카페
    ASSERT_TRUE(CreateDirectoryW(korean.c_str(), nullptr));
    const std::wstring registeredFile = korean + L"\\quesvel.dll";
    ASSERT_TRUE(CopyFileW(platform_test::Wide(test_components::SampleServer).c_str(), registeredFile.c_str(), FALSE));
    driver::RegisterComponentAt("placeholder", test_components::SampleClassId);
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CLASSES_ROOT,
                                           (std::string("CLSID\\") + test_components::SampleClassId + "\\InprocServer32").c_str(),
                                           0, KEY_WRITE, &key));
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(registeredFile.c_str()),
                   static_cast<DWORD>((registeredFile.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    // What code page 932 makes of it: the lines name the path so.
    const std::string asRead = RegisteredServer();
    ASSERT_NE(asRead.find('?'), std::string::npos) << asRead;

    auto installer = Installer::Start(folder);
    ASSERT_TRUE(installer);
    // Programs find the file by its registered path, which the check's own
    // process reads as they do.
    std::vector<const char*> state = {"インストールされていますが、登録されたパス {read} "
                                      "にはシステムの文字コードで表せない文字が含まれているため、ファイルを確認できません。"};
    for (const char* line : CreationLines(kCreatable)) state.push_back(line);
    ExpectMemo(*installer, ControlId::StateMemo, ExpectedLines(state, {{"read", asRead}}));

    installer->Click(ControlId::UninstallButton);
    installer->Settle();
    ExpectMemo(*installer, ControlId::InstMemo,
               ExpectedLines({Uninstalling, "登録されたパス {read} にはシステムの文字コードで表せない文字が含まれているため、"
                                            "アンインストールできません。"},
                             {{"read", asRead}}));
    EXPECT_TRUE(ClassIsRegistered());
    EXPECT_NE(GetFileAttributesW(registeredFile.c_str()), INVALID_FILE_ATTRIBUTES) << "the registered file is gone";
    EXPECT_TRUE(SameBytes(local, test_components::SampleServer)) << "the local copy is gone or changed";
    EXPECT_FALSE(platform_test::IsFile(SystemCopy()));
}

// "閉じる" ends the program normally after an uninstall, also after one whose
// export faulted.
struct CloseCase {
    const char* name;
    const char* component;
    const char* fault;
};

void PrintTo(const CloseCase& closeCase, std::ostream* out) { *out << closeCase.name; }

class CloseAfterUninstall : public FlowTest, public testing::WithParamInterface<CloseCase> {};

TEST_P(CloseAfterUninstall, EndsTheProgramWithExitCodeZero) {
    std::string folder = scratch_.Path();
    PutComponent(GetParam().component, folder);
    ASSERT_NO_FATAL_FAILURE(InstallThroughTheWindow(folder));

    auto installer = Installer::Start(folder);
    ASSERT_TRUE(installer);
    installer->Click(ControlId::UninstallButton);
    installer->Settle();
    if (GetParam().fault) ExpectFaultBox(*installer, GetParam().fault);
    ASSERT_TRUE(installer->IsShown(ControlId::InstCloseButton));

    ExpectCloseEndsTheProgram(*installer);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CloseAfterUninstall,
    testing::Values(CloseCase{"Uninstalled", test_components::SampleServer, nullptr},
                    CloseCase{"UnregisterFaulted", test_components::UnregisterFaults,
                              "{sys}\\quesvel.dll の DllUnregisterServer 関数の実行中に例外 0xE06D7363 がアドレス "
                              "{address} で発生しました。"}),
    [](const testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace flows

namespace flows {
namespace {

// Entries of the user's own classes, which any program the user runs can
// write without elevation: one names a DLL of the user's as the component's
// server, one points the ProgID at another product's class. On Windows the
// merged HKEY_CLASSES_ROOT would let them win, and the elevated uninstall
// would load the user's DLL (its DllMain running as administrator), call its
// DllUnregisterServer and delete it, or remove the other product's file. The
// installer reads the machine's own classes. Wine does not merge the user's
// classes into HKEY_CLASSES_ROOT, so this test cannot fail under Wine; it runs
// in the Windows test bundle (make windows-tests) too, where it can.
TEST_F(FlowTest, EntriesOfTheUsersOwnClassesDecideNothing) {
    std::string folder = scratch_.Path();
    PutComponent(test_components::SampleServer, folder);
    ASSERT_NO_FATAL_FAILURE(InstallThroughTheWindow(folder));
    platform_test::CreateDirectories(scratch_ / "user");
    const std::string usersDll = PutComponent(test_components::RecordsLoad, scratch_ / "user");
    const std::string othersDll = scratch_ / "product.dll";
    platform_test::CopyFileTo(test_components::RecordsLoad, othersDll);
    SetUsersOwnClass(std::string("CLSID\\") + test_components::SampleClassId + "\\InprocServer32", usersDll);
    SetUsersOwnClass("Quessam.Torvelink\\CLSID", OtherProductClassId);
    SetUsersOwnClass(std::string("CLSID\\") + OtherProductClassId + "\\InprocServer32", othersDll);
    driver::WriteMachineDefaultValue(std::string("CLSID\\") + OtherProductClassId + "\\InprocServer32", othersDll);

    // Programs of this user would create the user's class: nothing is
    // loaded to check the machine's.
    std::vector<const char*> installedForTheMachine = {InstalledState().front()};
    for (const char* line : CreationLines(kUsersOwnClasses)) installedForTheMachine.push_back(line);
    auto installer = Installer::Start(folder);
    ASSERT_TRUE(installer);
    ExpectMemo(*installer, ControlId::StateMemo, ExpectedLines(installedForTheMachine));
    installer->Click(ControlId::UninstallButton);
    installer->Settle();
    // The sample unregisters itself through HKEY_CLASSES_ROOT. Under Wine that
    // is the machine's classes, and the uninstall ends as usual. On Windows its
    // deletions take the user's entries, which the merged view shows in place
    // of the machine's: the machine's registration stays, the uninstall says
    // so, and the file it names is not deleted from under it.
    const std::vector<std::string> removed = ExpectedLines(
        {Uninstalling, Unregistered, "{sys}\\quesvel.dll を削除しました。", "正常にアンインストールできました。"});
    const std::vector<std::string> stillRegistered =
        ExpectedLines({Uninstalling, "{sys}\\quesvel.dll の DllUnregisterServer 関数は成功しましたが、"
                                     "コンピュータ全体のレジストリには登録が残っています。"});
    ASSERT_TRUE(installer->WaitForLines(ControlId::InstMemo, removed) ||
                installer->WaitForLines(ControlId::InstMemo, stillRegistered))
        << driver::Utf8(installer->Text(ControlId::InstMemo));
    const bool wasRemoved = installer->Lines(ControlId::InstMemo) == removed;
    EXPECT_EQ(platform_test::IsFile(SystemCopy()), !wasRemoved);
    for (const std::string& planted : {usersDll, othersDll}) {
        EXPECT_TRUE(platform_test::IsFile(planted)) << planted << " was deleted";
        EXPECT_FALSE(platform_test::IsFile(planted + ".loaded")) << planted << " was loaded";
    }
    installer->Click(ControlId::InstBackButton);
    installer->Settle();
    ExpectMemo(*installer, ControlId::StateMemo,
               ExpectedLines(wasRemoved ? NotInstalledState() : installedForTheMachine));
    RemoveUsersOwnClasses();
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, (std::string("Software\\Classes\\CLSID\\") + OtherProductClassId).c_str());
}

// A REG_EXPAND_SZ registration, expanded as COM expands it: the state page
// and the uninstall act on the file it names, not on the local copy the
// unexpanded text would fall back to. The variables are the machine's: the
// installer here inherits a %SystemRoot% of the user's (as one started
// elevated from a user's desktop does), which names a folder where a DLL of
// the user's waits; it is neither loaded nor deleted. Wine sets SystemRoot
// afresh in every process it starts, so under Wine only the platform's own
// tests (the contract, the lookup) can fail on that; on Windows (the test
// bundle) this one can too.
TEST_F(FlowTest, ARegistrationWithAnEnvironmentReferenceNamesTheFileItExpandsTo) {
    std::string folder = scratch_.Path();
    std::string local = PutComponent(test_components::SampleServer, folder);
    ASSERT_NO_FATAL_FAILURE(InstallThroughTheWindow(folder));
    const std::string users = scratch_ / "users";
    platform_test::CreateDirectories(users + "\\system32");
    const std::string usersDll = PutComponent(test_components::RecordsLoad, users + "\\system32");
    driver::WriteMachineDefaultValue(std::string("CLSID\\") + test_components::SampleClassId + "\\InprocServer32",
                                     "%SystemRoot%\\system32\\quesvel.dll", REG_EXPAND_SZ);

    char systemRoot[MAX_PATH];
    const DWORD length = GetEnvironmentVariableA("SystemRoot", systemRoot, MAX_PATH);
    ASSERT_TRUE(length > 0 && length < MAX_PATH);
    ASSERT_TRUE(SetEnvironmentVariableA("SystemRoot", users.c_str()));  // inherited by the installer below
    auto installer = Installer::Start(folder);
    SetEnvironmentVariableA("SystemRoot", systemRoot);
    ASSERT_TRUE(installer);
    ExpectMemo(*installer, ControlId::StateMemo, ExpectedLines(InstalledState()));
    installer->Click(ControlId::UninstallButton);
    installer->Settle();
    ExpectMemo(*installer, ControlId::InstMemo,
               ExpectedLines({Uninstalling, Unregistered, "{sys}\\quesvel.dll を削除しました。",
                              "正常にアンインストールできました。"}));
    EXPECT_FALSE(platform_test::IsFile(SystemCopy()));
    EXPECT_FALSE(ClassIsRegistered());
    EXPECT_TRUE(SameBytes(local, test_components::SampleServer)) << "the local copy is gone or changed";
    EXPECT_TRUE(platform_test::IsFile(usersDll)) << "the user's DLL was deleted";
    EXPECT_FALSE(platform_test::IsFile(usersDll + ".loaded")) << "the user's DLL was loaded";
}

// Code page 932 has no ¥ (U+00A5): in C:\...\a¥b the ANSI calls give
// C:\...\a\b, another folder, where another quesvel.dll lies. Neither button
// looks there, copies, loads or deletes anything; both say why.
TEST_F(FlowTest, ACurrentDirectoryTheCodePageCannotHoldIsToldAndNothingIsTouched) {
    const std::wstring yen = platform_test::Wide(scratch_.Path()) + L"\\a\u00A5b";
    ASSERT_TRUE(CreateDirectoryW(yen.c_str(), nullptr));
    ASSERT_TRUE(CopyFileW(platform_test::Wide(test_components::SampleServer).c_str(), (yen + L"\\quesvel.dll").c_str(),
                          FALSE));
    platform_test::CreateDirectories(scratch_ / "a\\b");
    PutComponent(test_components::RecordsLoad, scratch_ / "a\\b");
    const Places read = {{"read", platform_test::Ansi(yen)}};

    auto installer = Installer::Start(yen);
    ASSERT_TRUE(installer);
    installer->Click(ControlId::InstallButton);
    installer->Settle();
    ExpectMemo(*installer, ControlId::InstMemo,
               ExpectedLines({"インストールしています...", "カレントディレクトリ {read} にはシステムの文字コードで表せない"
                                                        "文字が含まれているため、インストールできません。"},
                             read));
    EXPECT_FALSE(platform_test::IsFile(SystemCopy()));
    installer.reset();

    std::string folder = scratch_ / "setup";
    platform_test::CreateDirectories(folder);
    PutComponent(test_components::SampleServer, folder);
    ASSERT_NO_FATAL_FAILURE(InstallThroughTheWindow(folder));
    installer = Installer::Start(yen);
    ASSERT_TRUE(installer);
    installer->Click(ControlId::UninstallButton);
    installer->Settle();
    ExpectMemo(*installer, ControlId::InstMemo,
               ExpectedLines({Uninstalling, "カレントディレクトリ {read} にはシステムの文字コードで表せない"
                                            "文字が含まれているため、アンインストールできません。"},
                             read));
    EXPECT_TRUE(platform_test::IsFile(SystemCopy()));
    EXPECT_EQ(SystemCopy(), RegisteredServer());
    EXPECT_TRUE(platform_test::IsFile(scratch_ / "a\\b\\quesvel.dll"));
    EXPECT_FALSE(platform_test::IsFile(scratch_ / "a\\b\\quesvel.dll.loaded"));
}

}  // namespace
}  // namespace flows
