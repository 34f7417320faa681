// A working installation, and a program that uses it: the real install.exe,
// the real component held loaded by a client process, and the system's own
// refusal to overwrite or delete a loaded DLL (Wine refuses as Windows does,
// and lets it be renamed as Windows does). The window names the program and
// changes nothing; the unattended runs set the file aside, answer 3010, and
// the next start of Windows (under Wine, wineboot -r, which carries out the
// operations pending for the start) finishes the job. Also the sources that
// must not replace a working installation, also while a client holds it (a
// copy that fails to register or faults is taken away again, and the working
// file put back), an uninstall before the restart that is to return a
// working file set aside, and a reader that holds the installed file open
// without letting anyone delete it (as a scanner or a backup does), which
// stops every run until it is gone.
#include <windows.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "client_process.h"
#include "flow_fixture.h"
#include "start_process.h"
#include "test_components.h"

namespace flows {
namespace {

using driver::Finished;
using driver::Installer;
using window::ControlId;

// Windows starts again: under Wine, wineboot -r carries out what was arranged
// for the start. On Windows a test cannot restart the PC: false.
bool Restart() {
    if (!UnderWine()) return false;
    const std::wstring wineboot = platform_test::Wide(SystemDirectory() + "\\wineboot.exe");
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!win_test::StartProcess(wineboot.c_str(), L"wineboot.exe -r", FALSE, 0, nullptr, &startup, &started)) {
        return false;
    }
    WaitForSingleObject(started.hProcess, 60000);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return true;
}

// The operations Windows is to carry out at its next start, as recorded.
std::string PendingOperations() {
    char value[32768] = {};
    DWORD size = sizeof value - 2;
    RegGetValueA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                 "PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ, nullptr, value, &size);
    std::string text(value, size);
    for (char& c : text) c = static_cast<char>(c == '\0' ? '|' : std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Where the file set aside really is when Windows starts: a 32-bit program
// on 64-bit Windows sees SysWOW64 as its system directory, and the start-up
// reads the path without that view.
std::string RealPath(const std::string& name) {
    BOOL wow64 = FALSE;
    char folder[MAX_PATH];
    if (IsWow64Process(GetCurrentProcess(), &wow64) && wow64 && GetSystemWow64DirectoryA(folder, MAX_PATH) > 0) {
        return std::string(folder) + "\\" + name;
    }
    return SystemDirectory() + "\\" + name;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

class InUse : public FlowTest {
protected:
    // install.exe with the sample component, installed unattended: a working installation.
    void SetUp() override {
        FlowTest::SetUp();
        distribution_ = scratch_ / "dist";
        platform_test::CreateDirectories(distribution_);
        platform_test::CopyFileTo(test_components::UnderTestRoot("startup\\install.exe"), distribution_ + "\\install.exe");
        PutComponent(test_components::SampleServer, distribution_);
        const Finished installed = Run("/install /quiet");
        ASSERT_EQ(installed.exitCode, 0u) << driver::Utf8(installed.output);
        ASSERT_EQ(RegisteredServer(), SystemCopy());
    }

    Finished Run(const std::string& arguments) {
        return driver::RunWithSwitches(platform_test::Wide(distribution_ + "\\install.exe"),
                                       platform_test::Wide(arguments), platform_test::Wide(scratch_.Path()));
    }

    // The lines a run wrote, each a line of the standard output.
    static std::vector<std::string> OutputLines(const Finished& run) {
        std::vector<std::string> lines;
        for (std::size_t at = 0; at < run.output.size();) {
            const std::size_t end = run.output.find("\r\n", at);
            if (end == std::string::npos) break;
            lines.push_back(run.output.substr(at, end - at));
            at = end + 2;
        }
        return lines;
    }

    // The one file set aside (~quesvel-....old), by name; empty for none.
    static std::string SetAside() {
        std::string found;
        for (const std::string& name : InstallersOwnFiles()) {
            if (Lower(name).find(".old") != std::string::npos) found = name;
        }
        return found;
    }

    Places With(const platform_test::ClientProcess& client, const std::string& aside = std::string()) {
        return {{"dist", distribution_},
                {"pid", std::to_string(client.ProcessId())},
                {"aside", SystemDirectory() + "\\" + aside}};
    }

    std::string distribution_;
};

TEST_F(InUse, TheWindowNamesTheProgramAndInstallsNothing) {
    platform_test::ClientProcess client(SystemCopy());
    ASSERT_TRUE(client.Loaded());
    PutComponent(test_components::RegisterSFalse, distribution_);

    auto installer = Installer::Start(distribution_);
    ASSERT_TRUE(installer);
    installer->Click(ControlId::InstallButton);
    installer->Settle();
    ExpectMemo(*installer, ControlId::InstMemo,
               ExpectedLines({"インストールしています...", "{dist}\\quesvel.dll を {sys} にコピーできません。",
                              "{sys}\\quesvel.dll は次のプログラムが使用中です: torvelink_client.exe (プロセス ID "
                              "{pid})。これらのプログラムを終了してから、もう一度実行してください。"},
                             With(client)));
    ExpectCloseEndsTheProgram(*installer);
    EXPECT_TRUE(SameBytes(SystemCopy(), test_components::SampleServer)) << "the working installation changed";
    EXPECT_EQ(RegisteredServer(), SystemCopy());
    EXPECT_TRUE(InstallersOwnFiles().empty());
}

TEST_F(InUse, TheWindowsUninstallStopsBeforeItChangesAnything) {
    platform_test::ClientProcess client(SystemCopy());
    ASSERT_TRUE(client.Loaded());

    auto installer = Installer::Start(distribution_);
    ASSERT_TRUE(installer);
    installer->Click(ControlId::UninstallButton);
    installer->Settle();
    ExpectMemo(*installer, ControlId::InstMemo,
               ExpectedLines({"アンインストールしています...",
                              "{sys}\\quesvel.dll は使用中のため、何も変更せずにアンインストールを中止しました。",
                              "{sys}\\quesvel.dll は次のプログラムが使用中です: torvelink_client.exe (プロセス ID "
                              "{pid})。これらのプログラムを終了してから、もう一度実行してください。"},
                             With(client)));
    ExpectCloseEndsTheProgram(*installer);
    EXPECT_TRUE(SameBytes(SystemCopy(), test_components::SampleServer));
    EXPECT_EQ(RegisteredServer(), SystemCopy());
}

// Windows Installer's convention, which deployment tools expect: done, but a
// restart finishes the job (3010).
TEST_F(InUse, UnattendedInstallSetsTheFileAsideAndAsksForARestart) {
    auto client = std::make_unique<platform_test::ClientProcess>(SystemCopy());
    ASSERT_TRUE(client->Loaded());
    PutComponent(test_components::RegisterSFalse, distribution_);

    const Finished run = Run("/install /quiet");

    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 3010u);
    const std::string aside = SetAside();
    ASSERT_FALSE(aside.empty()) << "nothing set aside";
    EXPECT_EQ(OutputLines(run),
              ExpectedLines({"インストールしています...", "quesvel.dll を {sys} にコピーしました。",
                             "{sys}\\quesvel.dll をレジストリに登録しました。",
                             "使用中の {sys}\\quesvel.dll を {aside} に名前を変更しました。次回の再起動時に削除されます。",
                             "{sys}\\quesvel.dll は次のプログラムが使用中です: torvelink_client.exe (プロセス ID {pid})。",
                             "正常にインストールできました。", "コンピュータを再起動すると完了します。", "終了コード: 3010"},
                            With(*client, aside)));
    EXPECT_TRUE(SameBytes(SystemCopy(), test_components::RegisterSFalse));
    EXPECT_TRUE(SameBytes(SystemDirectory() + "\\" + aside, test_components::SampleServer));
    EXPECT_EQ(RegisteredServer(), SystemCopy());
    // The file set aside, never quesvel.dll itself, and in the folder where it really is.
    const std::string pending = PendingOperations();
    EXPECT_NE(pending.find(Lower(RealPath(aside))), std::string::npos) << pending;
    EXPECT_EQ(pending.find(Lower(RealPath("quesvel.dll"))), std::string::npos) << pending;

    client.reset();
    if (!Restart()) GTEST_SKIP() << "the state after a restart is seen under Wine only";
    EXPECT_TRUE(InstallersOwnFiles().empty());
    EXPECT_TRUE(SameBytes(SystemCopy(), test_components::RegisterSFalse));
    EXPECT_EQ(Run("/status /quiet").exitCode, 0u);
}

TEST_F(InUse, UnattendedUninstallThenReinstallBeforeTheRestart) {
    auto client = std::make_unique<platform_test::ClientProcess>(SystemCopy());
    ASSERT_TRUE(client->Loaded());

    const Finished uninstalled = Run("/uninstall /quiet");

    ASSERT_TRUE(uninstalled.ended);
    EXPECT_EQ(uninstalled.exitCode, 3010u);
    const std::string aside = SetAside();
    ASSERT_FALSE(aside.empty()) << "nothing set aside";
    EXPECT_EQ(OutputLines(uninstalled),
              ExpectedLines({"アンインストールしています...", "{sys}\\quesvel.dll をレジストリから解除しました。",
                             "使用中の {sys}\\quesvel.dll を {aside} に名前を変更しました。次回の再起動時に削除されます。",
                             "{sys}\\quesvel.dll は次のプログラムが使用中です: torvelink_client.exe (プロセス ID {pid})。",
                             "正常にアンインストールできました。", "コンピュータを再起動すると完了します。",
                             "終了コード: 3010"},
                            With(*client, aside)));
    EXPECT_FALSE(platform_test::IsFile(SystemCopy()));
    EXPECT_FALSE(ClassIsRegistered());
    EXPECT_EQ(Run("/status /quiet").exitCode, 1u);
    EXPECT_NE(PendingOperations().find(Lower(RealPath(aside))), std::string::npos);

    // Installed again before the restart: the restart takes the old file only.
    EXPECT_EQ(Run("/install /quiet").exitCode, 0u);
    client.reset();
    if (!Restart()) GTEST_SKIP() << "the state after a restart is seen under Wine only";
    EXPECT_TRUE(SameBytes(SystemCopy(), test_components::SampleServer));
    EXPECT_EQ(RegisteredServer(), SystemCopy());
    EXPECT_TRUE(InstallersOwnFiles().empty());
    EXPECT_EQ(Run("/status /quiet").exitCode, 0u);
}

// What an unattended install leaves where it set the working file aside and
// could neither put its copy in its place nor put the working file back: the
// file under a name of the installer's own, its return to quesvel.dll
// arranged for the next start, the registration as it was. Made by hand
// here: only a scanner taking hold of the staged copy at that moment makes
// it. The name set aside; empty where it could not be made.
std::string LeaveWorkingFileWaitingForItsReturn() {
    const std::string waiting = "~quesvel-00000000000a51de.old";
    if (!MoveFileExA(SystemCopy().c_str(), (SystemDirectory() + "\\" + waiting).c_str(), 0)) return {};
    if (!MoveFileExA(RealPath(waiting).c_str(), RealPath("quesvel.dll").c_str(), MOVEFILE_DELAY_UNTIL_REBOOT)) return {};
    return waiting;
}

// Uninstalled before that restart, while a client holds the file: it would
// come back at the restart with nothing registering it. It is renamed once
// more, which leaves the return nothing to move, and deleted at the restart.
TEST_F(InUse, AnUninstallBeforeTheRestartKeepsAReturningFileFromComingBack) {
    if (!UnderWine()) GTEST_SKIP() << "it arranges for the next start, which only Wine's wineboot -r carries out here";
    auto client = std::make_unique<platform_test::ClientProcess>(SystemCopy());
    ASSERT_TRUE(client->Loaded());
    const std::string waiting = LeaveWorkingFileWaitingForItsReturn();
    ASSERT_FALSE(waiting.empty());

    const Finished run = Run("/uninstall /quiet");

    EXPECT_EQ(run.exitCode, 3010u);
    std::string aside;
    for (const std::string& name : InstallersOwnFiles()) {
        if (Lower(name) != Lower(waiting)) aside = name;
    }
    ASSERT_FALSE(aside.empty()) << "not renamed";
    Places places = With(*client, aside);
    places["waiting"] = SystemDirectory() + "\\" + waiting;
    EXPECT_EQ(OutputLines(run),
              ExpectedLines({"アンインストールしています...", "{sys}\\quesvel.dll をレジストリから解除しました。",
                             "{sys}\\quesvel.dll がないため削除しません。",
                             "使用中の {waiting} を {aside} に名前を変更しました。次回の再起動時に削除されます。",
                             "正常にアンインストールできました。", "コンピュータを再起動すると完了します。", "終了コード: 3010"},
                            places));
    EXPECT_FALSE(ClassIsRegistered());

    client.reset();
    ASSERT_TRUE(Restart());
    EXPECT_FALSE(platform_test::IsFile(SystemCopy()));
    EXPECT_TRUE(InstallersOwnFiles().empty());
    EXPECT_EQ(Run("/status /quiet").exitCode, 1u);
}

// ... and where a reader holds it so that it cannot be renamed either,
// quesvel.dll itself is deleted at the restart, after the return. An install
// before the restart would lose its copy to that: it is refused, with
// nothing changed, until the restart.
TEST_F(InUse, AnUninstallBeforeTheRestartDeletesAReturningFileAfterItsReturn) {
    if (!UnderWine()) GTEST_SKIP() << "it arranges for the next start, which only Wine's wineboot -r carries out here";
    auto client = std::make_unique<platform_test::ClientProcess>(SystemCopy());
    ASSERT_TRUE(client->Loaded());
    const std::string waiting = LeaveWorkingFileWaitingForItsReturn();
    ASSERT_FALSE(waiting.empty());
    HeldFile reader(SystemDirectory() + "\\" + waiting, FILE_SHARE_READ);
    ASSERT_TRUE(reader.IsHeld());
    const Places places = {{"waiting", SystemDirectory() + "\\" + waiting}};

    const Finished run = Run("/uninstall /quiet");

    EXPECT_EQ(run.exitCode, 3010u);
    EXPECT_EQ(OutputLines(run),
              ExpectedLines({"アンインストールしています...", "{sys}\\quesvel.dll をレジストリから解除しました。",
                             "{sys}\\quesvel.dll がないため削除しません。",
                             "{waiting} は次回の再起動時に {sys}\\quesvel.dll に戻るため、戻ったあとで削除されるようにしました。",
                             "正常にアンインストールできました。", "コンピュータを再起動すると完了します。", "終了コード: 3010"},
                            places));
    const Finished install = Run("/install /quiet");
    EXPECT_EQ(install.exitCode, 1603u);
    EXPECT_EQ(OutputLines(install),
              ExpectedLines({"インストールしています...",
                             "次回の再起動時に {sys}\\quesvel.dll が削除または移動される予定のため、インストールできません。"
                             "コンピュータを再起動してから、もう一度インストールしてください。",
                             "終了コード: 1603"}));
    EXPECT_FALSE(platform_test::IsFile(SystemCopy()));

    reader.Release();
    client.reset();
    ASSERT_TRUE(Restart());
    EXPECT_FALSE(platform_test::IsFile(SystemCopy()));
    EXPECT_TRUE(InstallersOwnFiles().empty());
    EXPECT_EQ(Run("/status /quiet").exitCode, 1u);
    EXPECT_EQ(Run("/install /quiet").exitCode, 0u);
}

struct RefusedSource {
    const char* name;
    const char* component;   // put into the distribution as quesvel.dll
    const char* beside;      // also put beside it; null: nothing
    // {dist}; {error}: the system's error line of `error`; {address}: a fault's address
    std::vector<const char*> lines;
    DWORD error;
    bool clientHolds;        // a client holds the working installation during the run
    // The copy took the working file's place before it failed to register:
    // the state after a restart is checked too.
    bool swapped = false;
};

std::string Shown(const std::vector<std::string>& lines) {
    std::string shown;
    for (const std::string& line : lines) shown += "\n  [" + driver::Utf8(line) + "]";
    return shown;
}

void PrintTo(const RefusedSource& c, std::ostream* out) { *out << c.name; }

class InUseSource : public InUse, public testing::WithParamInterface<RefusedSource> {};

// What cannot work never replaces what does: refused before it takes the
// place, or, where its registration fails or faults, taken away again, and
// the working file put back and registered again (1603: nothing changed).
TEST_P(InUseSource, NeverReplacesAWorkingInstallationWithWhatCannotWork) {
    const RefusedSource& c = GetParam();
    if (c.component == test_components::MissingFunction && UnderWine()) {
        GTEST_SKIP() << "Wine binds a function missing from a DLL to a stub and loads the importer: "
                        "only Windows refuses it (error 127)";
    }
    if (c.component) {
        PutComponent(c.component, distribution_);
    } else {
        const std::string whole = platform_test::ReadTextFile(test_components::SampleServer);
        platform_test::WriteTextFile(distribution_ + "\\quesvel.dll", whole.substr(0, whole.size() / 2));
    }
    if (c.beside) platform_test::CopyFileTo(c.beside, distribution_ + "\\" + test_components::MarkerName);
    std::unique_ptr<platform_test::ClientProcess> client;
    if (c.clientHolds) {
        client = std::make_unique<platform_test::ClientProcess>(SystemCopy());
        ASSERT_TRUE(client->Loaded());
    }

    const Finished run = Run("/install /quiet");

    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 1603u);
    std::vector<std::string> lines =
        ExpectedLines(c.lines, {{"dist", distribution_}, {"error", c.error ? SystemErrorLine(c.error) : ""}});
    lines.push_back(driver::Ansi("終了コード: 1603"));
    EXPECT_TRUE(LinesMatch(OutputLines(run), lines)) << "lines:" << Shown(OutputLines(run)) << "\nexpected:" << Shown(lines);
    EXPECT_TRUE(SameBytes(SystemCopy(), test_components::SampleServer)) << "the working installation changed";
    EXPECT_EQ(RegisteredServer(), SystemCopy());
    EXPECT_TRUE(InstallersOwnFiles().empty());
    EXPECT_EQ(PendingOperations().find(Lower(RealPath("quesvel.dll"))), std::string::npos) << PendingOperations();
    EXPECT_EQ(Run("/status /quiet").exitCode, 0u);

    if (!client && !c.swapped) return;
    client.reset();
    if (!Restart()) GTEST_SKIP() << "the state after a restart is seen under Wine only";
    EXPECT_TRUE(SameBytes(SystemCopy(), test_components::SampleServer));
    EXPECT_EQ(RegisteredServer(), SystemCopy());
    EXPECT_TRUE(InstallersOwnFiles().empty());
    EXPECT_EQ(Run("/status /quiet").exitCode, 0u);
}

const char kRefused[] = "{dist}\\quesvel.dll はロードできないため、コピーしません。";
// The copy goes again, and the working file comes back and registers itself again.
const std::vector<const char*> kRegistrationFails = {
    "インストールしています...", "quesvel.dll を {sys} にコピーしました。",
    "{sys}\\quesvel.dll の DllRegisterServer 関数呼び出しでエラーが返されました。",
    "登録できなかった {sys}\\quesvel.dll を削除しました。", "{sys}\\quesvel.dll をインストール前のファイルに戻しました。",
    "{sys}\\quesvel.dll をレジストリに登録しました。", "インストールできなかったため、インストール前の状態に戻しました。"};
const std::vector<const char*> kRegistrationFaults = {
    "インストールしています...", "quesvel.dll を {sys} にコピーしました。",
    "{sys}\\quesvel.dll の DllRegisterServer 関数の実行中に例外 0xC0000005 がアドレス {address} で発生しました。",
    "登録できなかった {sys}\\quesvel.dll を削除しました。", "{sys}\\quesvel.dll をインストール前のファイルに戻しました。",
    "{sys}\\quesvel.dll をレジストリに登録しました。", "インストールできなかったため、インストール前の状態に戻しました。"};

INSTANTIATE_TEST_SUITE_P(
    WorkingInstallation, InUseSource,
    testing::Values(
        RefusedSource{"CutInHalf", nullptr, nullptr,
                      {"インストールしています...", kRefused,
                       "{dist}\\quesvel.dll は途中までしかありません (ファイルが壊れているか、コピーが途中で終わっています)。"},
                      0, false},
        // torvmark.dll lies beside the source, but the copy is loaded from the system directory.
        RefusedSource{"DependencyOnlyBesideTheSource", test_components::NeedsMarker, test_components::Marker,
                      {"インストールしています...", kRefused, "{dist}\\quesvel.dll が必要とする torvmark.dll が見つかりません。"},
                      0, false},
        RefusedSource{"RegistrationFails", test_components::RegisterEFail, nullptr, kRegistrationFails, 0, false, true},
        RefusedSource{"RegistrationFailsWhileAClientHoldsTheDll", test_components::RegisterEFail, nullptr,
                      kRegistrationFails, 0, true, true},
        RefusedSource{"RegistrationFaults", test_components::RegisterFaults, nullptr, kRegistrationFaults, 0, false,
                      true},
        RefusedSource{"RegistrationFaultsWhileAClientHoldsTheDll", test_components::RegisterFaults, nullptr,
                      kRegistrationFaults, 0, true, true},
        // Headers and imports as any DLL's: only loading it tells. Loaded
        // where it is staged, before anything is set aside.
        RefusedSource{"InitialisationFails", test_components::InitFails, nullptr,
                      {"インストールしています...", kRefused, "{error}"}, ERROR_DLL_INIT_FAILED, false},
        RefusedSource{"InitialisationFailsWhileAClientHoldsTheDll", test_components::InitFails, nullptr,
                      {"インストールしています...", kRefused, "{error}"}, ERROR_DLL_INIT_FAILED, true},
        RefusedSource{"ImportedFunctionMissing", test_components::MissingFunction, nullptr,
                      {"インストールしています...", kRefused, "{error}"}, ERROR_PROC_NOT_FOUND, false},
        RefusedSource{"ImportedFunctionMissingWhileAClientHoldsTheDll", test_components::MissingFunction, nullptr,
                      {"インストールしています...", kRefused, "{error}"}, ERROR_PROC_NOT_FOUND, true}),
    [](const testing::TestParamInfo<RefusedSource>& info) { return std::string(info.param.name); });

// A reader holds the installed file open and lets others read it only: it
// can be neither replaced, nor deleted, nor renamed. Every run stops with
// nothing changed (the uninstall before it unregisters anything), and once
// the reader is gone, each runs through. Wine's Restart Manager names nobody;
// Windows' names the program that holds it, this test.
TEST_F(InUse, AReaderThatLetsNobodyDeleteTheFileStopsEveryRunUntilItIsGone) {
    PutComponent(test_components::RegisterSFalse, distribution_);
    auto reader = std::make_unique<HeldFile>(SystemCopy(), FILE_SHARE_READ);
    ASSERT_TRUE(reader->IsHeld());
    const Places places = {{"dist", distribution_}};
    auto heldBy = [&](std::vector<std::string> lines) {
        if (!UnderWine()) lines.push_back(HeldByThisTest());
        lines.push_back(driver::Ansi("終了コード: 1603"));
        return lines;
    };

    const Finished install = Run("/install /quiet");
    EXPECT_EQ(install.exitCode, 1603u);
    EXPECT_EQ(OutputLines(install),
              heldBy(ExpectedLines({"インストールしています...", "{dist}\\quesvel.dll を {sys} にコピーできません。"}, places)));
    const Finished uninstall = Run("/uninstall /quiet");
    EXPECT_EQ(uninstall.exitCode, 1603u);
    EXPECT_EQ(OutputLines(uninstall),
              heldBy(ExpectedLines({"アンインストールしています...",
                                    "{sys}\\quesvel.dll は使用中のため、何も変更せずにアンインストールを中止しました。"})));
    EXPECT_TRUE(SameBytes(SystemCopy(), test_components::SampleServer));
    EXPECT_EQ(RegisteredServer(), SystemCopy());
    EXPECT_TRUE(InstallersOwnFiles().empty());

    reader.reset();
    EXPECT_EQ(Run("/install /quiet").exitCode, 0u);
    EXPECT_TRUE(SameBytes(SystemCopy(), test_components::RegisterSFalse));
    EXPECT_EQ(Run("/uninstall /quiet").exitCode, 0u);
    EXPECT_FALSE(platform_test::IsFile(SystemCopy()));
    EXPECT_FALSE(ClassIsRegistered());
    EXPECT_TRUE(InstallersOwnFiles().empty());
}

}  // namespace
}  // namespace flows
