// install.exe started with switches, the way a deployment tool (Intune,
// Configuration Manager, a startup script, Ansible) starts it: from another
// current directory, with no one at the screen. What it does, the exit code
// the tool judges it by, the lines on its standard output and in its log
// (byte for byte), and that with /quiet it shows nothing at all, watched
// through the system's window events rather than assumed.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <winioctl.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "code_pages.h"
#include "flow_fixture.h"
#include "installer_version.h"
#include "installer_lock.h"
#include "start_process.h"
#include "test_components.h"

namespace flows {
namespace {

using driver::Finished;
using driver::Installer;
using window::ControlId;

std::wstring WideUtf8(const std::string& utf8) {
    std::wstring wide(utf8.size(), L'\0');
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0],
                                           static_cast<int>(wide.size()));
    wide.resize(static_cast<std::size_t>(length));
    return wide;
}

std::vector<std::string> Usage() {
    return ExpectedLines(
        {"使い方: install.exe /install | /uninstall | /status [/quiet] [/log=ファイル] [/source=フォルダ] "
         "[/allowdowngrade] [/norestart]",
         "  /install          quesvel.dll をシステムディレクトリにコピーして登録します。",
         "  /uninstall        登録を解除して、インストールした quesvel.dll を削除します。",
         "  /status           インストールされているかどうかを調べ、終了コードで答えます。",
         "  /quiet            何も表示しません (/q、/qn、/s、/verysilent も同じ)。",
         "  /log=ファイル     各行を日時付きで UTF-8 のファイルにも書き込みます (追記)。",
         "  /source=フォルダ  quesvel.dll のあるフォルダを指定します (既定は install.exe のあるフォルダ)。",
         "  /allowdowngrade   インストール済みの quesvel.dll のほうが新しくても、古いもので置き換えます。",
         "  /norestart        受け付けますが何もしません (再起動はしません)。",
         "終了コード: 0 成功、3010 成功 (再起動で完了)、1603 失敗、1618 別のインストーラが実行中、1619 quesvel.dll "
         "またはフォルダがない、1622 ログ ファイルを開けない、1639 コマンドラインの誤り",
         "/status の終了コード: 0 インストール済み、1 未インストール、2 ファイルが削除されている (再インストールが必要)、3 "
         "パスを確認できない",
         "/status の終了コード 4: インストールされているが、インストーラと同じビット数のプログラムから Quessam.Torvelink "
         "を作成できない"});
}

// Where an existing file is, with the long name of every folder: the system's
// temporary folder may be spelt with short ones (C:\Users\ADMINI~1\...).
std::string LongPath(const std::string& path) {
    char buffer[4 * MAX_PATH];
    const DWORD length = GetLongPathNameA(path.c_str(), buffer, sizeof buffer);
    return length > 0 && length < sizeof buffer ? std::string(buffer, length) : path;
}

// The log's first line (UTF-8) after its date and time.
std::string FirstLogLine(const std::string& path) {
    const std::string bytes = platform_test::ReadTextFile(path);
    const std::size_t end = bytes.find("\r\n");
    return bytes.size() > 23 && end != std::string::npos ? bytes.substr(23, end - 23) : bytes;
}

std::string Started(const std::string& logPath, const std::string& utf8Switches) {
    return "Torvelink インストーラ " INSTALLER_VERSION " を開始しました。ログ ファイル: " + driver::Utf8(logPath) +
           " コマンドライン: " + utf8Switches;
}

// install.exe, copied with the component into a folder of its own (a Japanese
// name with a space), started from another current directory.
class Unattended : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        distribution_ = scratch_ / driver::Ansi("配布 フォルダ");
        work_ = scratch_ / driver::Ansi("作業");
        platform_test::CreateDirectories(distribution_);
        platform_test::CreateDirectories(work_);
        platform_test::CopyFileTo(driver::ProgramUnderTest(), distribution_ + "\\install.exe");
    }

    // `arguments` in UTF-8, with {log} for the log's path.
    Finished Run(const std::string& arguments, const std::wstring& desktop = std::wstring()) {
        std::string filled = arguments;
        for (std::size_t at = filled.find("{log}"); at != std::string::npos; at = filled.find("{log}")) {
            filled.replace(at, 5, driver::Utf8(Log()));
        }
        return driver::RunWithSwitches(platform_test::Wide(distribution_ + "\\install.exe"), WideUtf8(filled),
                                       platform_test::Wide(work_), desktop);
    }

    std::string Log() const { return scratch_ / driver::Ansi("ログ フォルダ\\インストール 記録.log"); }

    std::string distribution_;
    std::string work_;
};

// The log: a byte-order mark once, then for each run its first line, its
// lines and its exit line, each after the local date and time, CRLF.
void ExpectLog(const std::string& path, const std::vector<std::string>& utf8Lines) {
    ASSERT_TRUE(platform_test::IsFile(path)) << "no log";
    const std::string bytes = platform_test::ReadTextFile(path);
    ASSERT_EQ(bytes.compare(0, 3, "\xEF\xBB\xBF"), 0) << "no byte-order mark";
    std::vector<std::string> lines;
    for (std::size_t at = 3; at < bytes.size();) {
        const std::size_t end = bytes.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "a line without CRLF at the end";
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    ASSERT_EQ(lines.size(), utf8Lines.size());
    SYSTEMTIME now;
    GetLocalTime(&now);
    const std::string year = std::to_string(now.wYear);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        ASSERT_GE(line.size(), 20u) << line;
        // The local time's year (the test may run across midnight, not across a year's end).
        EXPECT_EQ(line.substr(0, 4), year) << line;
        for (std::size_t d : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u, 11u, 12u, 14u, 15u, 17u, 18u}) {
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(line[d]))) << line;
        }
        EXPECT_EQ(line.substr(4, 1) + line.substr(7, 1) + line.substr(10, 1) + line.substr(13, 1) + line.substr(16, 1) +
                      line.substr(19, 1),
                  "-- :: ")
            << line;
        EXPECT_EQ(line.substr(20), utf8Lines[i]);
    }
}

TEST_F(Unattended, InstallsReportsAndUninstallsLoggingEachRun) {
    PutComponent(test_components::SampleServer, distribution_);
    platform_test::CreateDirectories(scratch_ / driver::Ansi("ログ フォルダ"));

    ExpectQuietRun(Run("/install /quiet /log=\"{log}\""), 0, ExpectedLines(kInstalled));
    EXPECT_TRUE(SameBytes(SystemCopy(), test_components::SampleServer));
    EXPECT_EQ(SystemCopy(), RegisteredServer());
    ExpectQuietRun(Run("/STATUS /q /log \"{log}\""), 0, ExpectedLines(InstalledState()));
    ExpectQuietRun(Run("-uninstall -qn -Log:\"{log}\""), 0, ExpectedLines(kUninstalled));
    EXPECT_FALSE(platform_test::IsFile(SystemCopy()));
    EXPECT_FALSE(ClassIsRegistered());
    // Nothing installed is what an uninstall wants: success.
    ExpectQuietRun(Run("/uninstall /s /norestart /log=\"{log}\""), 0, ExpectedLines({"インストールされていません。"}));
    ExpectQuietRun(Run("/status /verysilent /log=\"{log}\""), 1, ExpectedLines(NotInstalledState()));

    const std::string log = driver::Utf8(Log());
    auto started = [&](const std::string& switches) { return Started(LongPath(Log()), switches); };
    auto utf8 = [](const std::vector<std::string>& lines) {
        std::vector<std::string> converted;
        for (const std::string& line : lines) converted.push_back(driver::Utf8(line));
        return converted;
    };
    std::vector<std::string> expected;
    auto add = [&](const std::string& first, const std::vector<std::string>& lines, int code) {
        expected.push_back(first);
        for (const std::string& line : utf8(With(lines, ExitLine(code)))) expected.push_back(line);
    };
    add(started("/install /quiet \"/log=" + log + "\""), ExpectedLines(kInstalled), 0);
    add(started("/STATUS /q /log \"" + log + "\""), ExpectedLines(InstalledState()), 0);
    add(started("-uninstall -qn \"-Log:" + log + "\""), ExpectedLines(kUninstalled), 0);
    add(started("/uninstall /s /norestart \"/log=" + log + "\""), ExpectedLines({"インストールされていません。"}), 0);
    add(started("/status /verysilent \"/log=" + log + "\""), ExpectedLines(NotInstalledState()), 1);
    ExpectLog(Log(), expected);
}

TEST_F(Unattended, StatusOfARegistrationWhoseFileIsGoneAsksForAReinstall) {
    PutComponent(test_components::SampleServer, distribution_);
    ExpectQuietRun(Run("/install /quiet"), 0, ExpectedLines(kInstalled));
    ASSERT_TRUE(platform_test::DeleteFileIfThere(SystemCopy()));
    std::vector<const char*> lines = {"{sys} にインストールされていますが、quesvel.dll が削除されています。",
                                      "再インストールが必要です。"};
    for (const char* line : CreationLines("{bits}のプログラムからは Quessam.Torvelink を作成できません。"
                                          "登録されている {sys}\\quesvel.dll がありません。")) {
        lines.push_back(line);
    }
    const std::vector<std::string> reinstall = ExpectedLines(lines);
    ExpectQuietRun(Run("/status /quiet"), 2, reinstall);
    // A detection rule's answer needs no component: a /source that is no use changes nothing.
    ExpectQuietRun(Run("/status /quiet /source=\"" + driver::Utf8(scratch_ / "missing") + "\""), 2, reinstall);
}

// "C:\dir\" /quiet: the backslash before the closing quote makes it a
// literal quote, and /quiet part of the value. The mistake is told, and
// nothing is shown all the same: a deployment waits for no click.
TEST_F(Unattended, AQuoteThatSwallowsQuietIsToldQuietly) {
    PutComponent(test_components::SampleServer, distribution_);
    const std::string folder = driver::Utf8(distribution_) + "\\";
    ExpectQuietRun(Run("/install /source \"" + folder + "\" /quiet"), 1639,
                   With(ExpectedLines({"コマンドラインの誤り: /source の値 {value} に引用符 (\") が含まれています。"
                                       "フォルダ名の最後の \\ の直後に \" を書かないでください。"},
                                      {{"value", distribution_ + "\" /quiet"}}),
                        Usage()));
    EXPECT_FALSE(platform_test::IsFile(SystemCopy()));
}

// A closing quote forgotten: the rest of the line, /quiet with it, would be
// the log's name, and the run would blame the log's folder. The line is
// refused instead, naming the value, and quietly. Left open at the very end,
// where it swallowed no switch, the quote is read as closed.
TEST_F(Unattended, AQuoteNeverClosedThatSwallowsASwitchIsACommandLineError) {
    PutComponent(test_components::SampleServer, distribution_);
    const std::string log = work_ + "\\x.log";
    ExpectQuietRun(Run("/install /log=\"" + driver::Utf8(log) + " /quiet"), 1639,
                   With(ExpectedLines({"コマンドラインの誤り: /log の値 {value} には、閉じていない引用符 (\") のために"
                                       "後ろのスイッチまで含まれています。値を囲む引用符を閉じてください。"},
                                      {{"value", log + " /quiet"}}),
                        Usage()));
    EXPECT_FALSE(platform_test::IsFile(SystemCopy()));
    EXPECT_FALSE(platform_test::IsFile(log + " /quiet"));

    const Finished run = Run("/install /quiet /log=\"" + driver::Utf8(log));
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(platform_test::IsFile(log));
    EXPECT_TRUE(platform_test::IsFile(SystemCopy()));
}

struct FailureCase {
    const char* name;
    const char* component;  // put beside install.exe; null: none
    const char* arguments;  // {missing}: a folder that does not exist
    int exitCode;
    std::vector<const char*> lines;  // {dist}: install.exe's folder; {missing} as above
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class UnattendedFailure : public Unattended, public testing::WithParamInterface<FailureCase> {};

// Nothing installed and nothing registered afterwards, and the exit code says why.
TEST_P(UnattendedFailure, EndsWithItsExitCodeAndChangesNothing) {
    const FailureCase& c = GetParam();
    if (c.component) PutComponent(c.component, distribution_);
    const std::string missing = scratch_ / driver::Ansi("無い フォルダ");
    std::string arguments = c.arguments;
    for (std::size_t at = arguments.find("{missing}"); at != std::string::npos; at = arguments.find("{missing}")) {
        arguments.replace(at, 9, driver::Utf8(missing));
    }
    const Places places = {{"dist", distribution_}, {"missing", missing}};
    std::vector<std::string> lines = ExpectedLines(c.lines, places);
    if (c.exitCode == 1639) lines = With(lines, Usage());
    ExpectQuietRun(Run(arguments), c.exitCode, lines);
    EXPECT_FALSE(ClassIsRegistered());
    EXPECT_FALSE(platform_test::IsFile(SystemCopy()));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, UnattendedFailure,
    testing::Values(
        // The copy that failed to register goes again: nothing was installed before.
        FailureCase{"RegistrationFails", test_components::RegisterEFail, "/install /quiet", 1603,
                    {"インストールしています...", "quesvel.dll を {sys} にコピーしました。",
                     "{sys}\\quesvel.dll の DllRegisterServer 関数呼び出しでエラーが返されました。",
                     "登録できなかった {sys}\\quesvel.dll を削除しました。",
                     "インストールできなかったため、インストール前の状態に戻しました。"}},
        FailureCase{"NotADll", test_components::NotADll, "/install /quiet", 1603,
                    {"インストールしています...", "{dist}\\quesvel.dll はロードできないため、コピーしません。",
                     "{dist}\\quesvel.dll は Windows のプログラム ファイルではありません。"}},
        FailureCase{"DllMissing", nullptr, "/install /quiet", 1619,
                    {"インストールしています...", "{dist} に quesvel.dll がないためインストールできません。"}},
        FailureCase{"SourceFolderMissing", test_components::SampleServer, "/install /quiet /source=\"{missing}\"", 1619,
                    {"フォルダ {missing} が見つかりません。"}},
        FailureCase{"UnknownSwitch", test_components::SampleServer, "/install /force /quiet", 1639,
                    {"コマンドラインの誤り: /force は使えないスイッチです。"}},
        FailureCase{"TwoActions", test_components::SampleServer, "/q /install /uninstall", 1639,
                    {"コマンドラインの誤り: /install と /uninstall は同時に指定できません。"}},
        // The program makes no folders: a log in one that is missing cannot be opened.
        FailureCase{"LogCannotBeOpened", test_components::SampleServer, "/install /quiet /log=\"{missing}\\x.log\"", 1622,
                    {"ログ ファイル {missing}\\x.log を開けません。"}}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// With /quiet, a fault inside the component's export (which the window shows
// in a message box) is a line of the run, and nothing waits for a click.
TEST_F(Unattended, AFaultInTheExportIsALineWithQuiet) {
    PutComponent(test_components::RegisterFaults, distribution_);
    platform_test::CreateDirectories(scratch_ / driver::Ansi("ログ フォルダ"));
    const Finished run = Run("/install /quiet /log=\"{log}\"");
    ASSERT_TRUE(run.ended) << "the program did not end";
    EXPECT_EQ(run.exitCode, 1603u);
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_TRUE(run.shown.empty()) << "a window was shown: " << run.shown.front();
    const std::string& output = run.output;
    const std::string fault = SystemCopy() + driver::Ansi(" の DllRegisterServer 関数の実行中に例外 0xC0000005 がアドレス ");
    EXPECT_NE(output.find(AsOutput("\r\n" + fault)), std::string::npos) << output;
    EXPECT_NE(platform_test::ReadTextFile(Log()).find(driver::Utf8(fault)), std::string::npos);
    const std::string end = AsOutput(driver::Ansi("\r\n終了コード: 1603\r\n"));
    EXPECT_TRUE(output.size() > end.size() && output.compare(output.size() - end.size(), end.size(), end) == 0)
        << output;
}

// Without /quiet the only thing shown is one message box at the end, with the
// run's lines and its exit code, as regsvr32 shows one without /s.
TEST_F(Unattended, WithoutQuietOneMessageBoxAtTheEnd) {
    PutComponent(test_components::SampleServer, distribution_);
    const Finished run = Run("/install");
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    std::string message;
    for (const std::string& line : With(ExpectedLines(kInstalled), ExitLine(0))) {
        message += (message.empty() ? "" : "\r\n") + line;
    }
    ASSERT_EQ(run.boxes.size(), 1u);
    EXPECT_EQ(driver::Utf8(run.boxes[0]), driver::Utf8(message));
    // The watcher sees what is shown: here the box, and nothing else.
    EXPECT_EQ(run.shown, std::vector<std::string>{"#32770"});

    const Finished help = Run("/?");
    EXPECT_EQ(help.exitCode, 0u);
    ASSERT_EQ(help.boxes.size(), 1u);
    EXPECT_EQ(driver::Utf8(help.output), driver::Utf8(Output(With(Usage(), ExitLine(0)))));
}

// A deployment agent runs as a service, on a window station that no one sees
// (and, since Windows Vista, in session 0, which no one sees either; Wine
// knows no session 0, so only Windows could try that). A box there would wait
// for a click until the agent gives up: without /quiet, the run still ends by
// itself, its lines on its output.
TEST_F(Unattended, ShowsNoBoxWhereNoOneCanSeeIt) {
    const HWINSTA own = GetProcessWindowStation();
    const HWINSTA hidden = CreateWindowStationW(L"TorvelinkUnseen", 0, WINSTA_ALL_ACCESS, nullptr);
    ASSERT_TRUE(hidden) << "error " << GetLastError();
    ASSERT_TRUE(SetProcessWindowStation(hidden));
    const HDESK desktop = CreateDesktopW(L"Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    SetProcessWindowStation(own);
    ASSERT_TRUE(desktop) << "error " << GetLastError();
    USEROBJECTFLAGS flags = {};
    ASSERT_TRUE(GetUserObjectInformationW(hidden, UOI_FLAGS, &flags, sizeof flags, nullptr));
    ASSERT_EQ(flags.dwFlags & WSF_VISIBLE, 0u);

    PutComponent(test_components::SampleServer, distribution_);
    const Finished run = Run("/install", L"TorvelinkUnseen\\Default");
    CloseDesktop(desktop);
    CloseWindowStation(hidden);
    ASSERT_TRUE(run.ended) << "the program waited for a click no one can give";
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(driver::Utf8(run.output), driver::Utf8(Output(With(ExpectedLines(kInstalled), ExitLine(0)))));
}

// The component comes from install.exe's own folder, or the one /source names
// (a Japanese name with a space, as the next argument), whatever the current
// directory holds.
TEST_F(Unattended, TakesTheComponentFromItsOwnFolderOrTheSource) {
    PutComponent(test_components::RegisterEFail, work_);
    const std::string source = scratch_ / driver::Ansi("ソース フォルダ");
    platform_test::CreateDirectories(source);
    PutComponent(test_components::SampleServer, source);
    ExpectQuietRun(Run("/install /quiet /source \"" + driver::Utf8(source) + "\\\""), 0, ExpectedLines(kInstalled));
    EXPECT_TRUE(SameBytes(SystemCopy(), test_components::SampleServer));
}

// /uninstall takes nothing from its source folder while the installed file is
// in place: a /source that is gone is no reason to leave the component
// installed. Where the file is gone, the copy there must remove the
// registration, and a missing folder, or one without quesvel.dll, is then told (1619).
TEST_F(Unattended, UninstallNeedsItsSourceOnlyWhereTheInstalledFileIsGone) {
    PutComponent(test_components::SampleServer, distribution_);
    const std::string missing = scratch_ / driver::Ansi("無い フォルダ");
    const std::string source = "/source=\"" + driver::Utf8(missing) + "\"";
    ExpectQuietRun(Run("/install /quiet"), 0, ExpectedLines(kInstalled));
    ExpectQuietRun(Run("/uninstall /quiet " + source), 0, ExpectedLines(kUninstalled));
    EXPECT_FALSE(platform_test::IsFile(SystemCopy()));
    EXPECT_FALSE(ClassIsRegistered());

    ExpectQuietRun(Run("/install /quiet"), 0, ExpectedLines(kInstalled));
    ASSERT_TRUE(platform_test::DeleteFileIfThere(SystemCopy()));
    ExpectQuietRun(Run("/uninstall /quiet " + source), 1619,
                   ExpectedLines({"フォルダ {missing} が見つかりません。"}, {{"missing", missing}}));
    EXPECT_TRUE(ClassIsRegistered());
    // A folder that is there, without quesvel.dll: what the run needs is missing too.
    const std::string empty = scratch_ / driver::Ansi("空の フォルダ");
    platform_test::CreateDirectories(empty);
    ExpectQuietRun(Run("/uninstall /quiet /source=\"" + driver::Utf8(empty) + "\""), 1619,
                   ExpectedLines({"アンインストールしています...",
                                  "{sys}\\quesvel.dll および {empty}\\quesvel.dll がないためアンインストールできません。",
                                  "アンインストールするためにはカレントディレクトリに quesvel.dll が必要です。"},
                                 {{"empty", empty}}));
    EXPECT_TRUE(ClassIsRegistered());
}

// install.exe with switches, started and left running, as a second run
// finds it: inside a box of its component's, or at its final box.
class RunningInstaller {
public:
    RunningInstaller(const std::string& program, const std::string& utf8Arguments, const std::string& folder) {
        const std::wstring wide = platform_test::Wide(program);
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        started_ = win_test::StartProcess(wide.c_str(), L"\"" + wide + L"\" " + WideUtf8(utf8Arguments), FALSE,
                                          CREATE_DEFAULT_ERROR_MODE, platform_test::Wide(folder).c_str(), &startup,
                                          &process_);
        if (started_) CloseHandle(process_.hThread);
    }
    ~RunningInstaller() {
        if (!started_) return;
        if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(process_.hProcess, 1);
        WaitForSingleObject(process_.hProcess, driver::WaitLimitMs);
        CloseHandle(process_.hProcess);
    }
    RunningInstaller(const RunningInstaller&) = delete;
    RunningInstaller& operator=(const RunningInstaller&) = delete;

    // The process's message box, once shown; null when none comes in time.
    HWND WaitForBox() const {
        for (DWORD start = GetTickCount(); started_ && GetTickCount() - start < driver::WaitLimitMs; Sleep(20)) {
            if (HWND box = driver::FindTopLevel(process_.dwProcessId, "#32770")) return box;
        }
        return nullptr;
    }
    // Its exit code once it ended; STILL_ACTIVE when it does not in time.
    DWORD WaitForExit() const {
        DWORD code = STILL_ACTIVE;
        if (started_ && WaitForSingleObject(process_.hProcess, driver::WaitLimitMs) == WAIT_OBJECT_0) {
            GetExitCodeProcess(process_.hProcess, &code);
        }
        return code;
    }

private:
    bool started_ = false;
    PROCESS_INFORMATION process_ = {};
};

bool WaitFor(const std::function<bool()>& done) {
    for (DWORD start = GetTickCount(); !done(); Sleep(10)) {
        if (GetTickCount() - start > driver::WaitLimitMs) return false;
    }
    return true;
}

// One installer at a time, but only while one changes the machine: a window
// left open on its page keeps no deployment waiting, and a click in it while
// a deployment runs changes nothing and says so.
TEST_F(Unattended, AnOpenWindowKeepsNoDeploymentWaiting) {
    PutComponent(test_components::SampleServer, distribution_);
    auto window = Installer::Start(distribution_);
    ASSERT_TRUE(window);
    ExpectQuietRun(Run("/install /quiet"), 0, ExpectedLines(kInstalled));
    ExpectQuietRun(Run("/uninstall /quiet"), 0, ExpectedLines(kUninstalled));

    // Another installer runs (here, this test holds its lock): the window's
    // button tells it on the page of results, and installs nothing.
    auto held = std::make_unique<engine::InstallerLock>();
    ASSERT_EQ(held->Acquire(), engine::LockAnswer::Acquired);
    window->Click(ControlId::InstallButton);
    window->Settle();
    EXPECT_EQ(driver::Utf8(window->Text(ControlId::InstTitleLabel)), "インストール状況＆結果");
    ExpectMemo(*window, ControlId::InstMemo,
               ExpectedLines({"別の Torvelink インストーラが実行中のため、何も変更しませんでした。終わってから、もう一度実行してください。"}));
    EXPECT_FALSE(platform_test::IsFile(SystemCopy()));
    EXPECT_FALSE(ClassIsRegistered());
    EXPECT_TRUE(window->MessageBoxes().empty());
    // Once it has ended, the same window installs.
    held.reset();
    window->Click(ControlId::InstBackButton);
    window->Settle();
    window->Click(ControlId::InstallButton);
    window->Settle();
    ExpectMemo(*window, ControlId::InstMemo, ExpectedLines(kInstalled));
    EXPECT_TRUE(ClassIsRegistered());
}

// A second window brings the first back to the front and ends, showing
// nothing; a window of the installer's class that another program made
// (any program may register it) is no installer's, and keeps no window shut.
TEST_F(Unattended, ASecondWindowBringsTheFirstForward) {
    auto first = Installer::Start(work_);
    ASSERT_TRUE(first);
    first->PostToWindow(WM_SYSCOMMAND, SC_MINIMIZE);
    ASSERT_TRUE(WaitFor([&] { return IsIconic(first->Window()) != FALSE; }));
    const Finished second = driver::RunWithSwitches(platform_test::Wide(driver::ProgramUnderTest()), L"",
                                                    platform_test::Wide(work_));
    EXPECT_EQ(second.exitCode, 1618u);
    EXPECT_TRUE(second.shown.empty());
    EXPECT_TRUE(WaitFor([&] { return !IsIconic(first->Window()); })) << "still minimised";
    EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == first->Window(); })) << "not in front";
    first.reset();

    WNDCLASSEXW decoyClass = {};
    decoyClass.cbSize = sizeof decoyClass;
    decoyClass.lpfnWndProc = DefWindowProcW;
    decoyClass.hInstance = GetModuleHandleW(nullptr);
    decoyClass.lpszClassName = window::MainWindowClassWide;
    ASSERT_TRUE(RegisterClassExW(&decoyClass));
    HWND decoy = CreateWindowExW(0, window::MainWindowClassWide, L"decoy", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                 100, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(decoy);
    EXPECT_TRUE(Installer::Start(work_)) << "a window of another program kept the installer shut";
    DestroyWindow(decoy);
    UnregisterClassW(window::MainWindowClassWide, GetModuleHandleW(nullptr));
}

// Nor does the box at the end of a run without /quiet, which waits for a
// click for as long as nobody comes: the run has let go of the lock by then.
TEST_F(Unattended, AFinalMessageBoxKeepsNoDeploymentWaiting) {
    PutComponent(test_components::SampleServer, distribution_);
    RunningInstaller first(distribution_ + "\\install.exe", "/install", work_);
    HWND box = first.WaitForBox();
    ASSERT_TRUE(box) << "the run without /quiet showed no box";
    ExpectQuietRun(Run("/uninstall /quiet"), 0, ExpectedLines(kUninstalled));
    EXPECT_FALSE(platform_test::IsFile(SystemCopy()));
    Installer::DismissMessageBox(box);
    EXPECT_EQ(first.WaitForExit(), 0u);
}

// Any program may make a named object in Global\: a standard user's mutex of
// the installer's name (owned by their account, admitting no one), or an
// event of it, must keep no deployment waiting, and two deployments must
// still never run at once. Windows gives the installer a private namespace
// that only an elevated process can make; every installer also takes the
// mutex, and where its name is someone else's, a lock file in the Windows
// folder (the Windows test bundle runs this too: it runs as an
// administrator, so the squatter's objects are made as a standard user can
// make them). Wine (8.0) has no private namespaces: there the mutex and the
// lock file alone keep the installers apart.
struct SquatterCase {
    const char* name;
    bool mutex;  // else an event
};

class Squatted : public Unattended, public testing::WithParamInterface<SquatterCase> {};

TEST_P(Squatted, TheSecondOfTwoDeploymentsGivesWay) {
    PutComponent(test_components::ShowsABox, distribution_);
    platform_test::CreateDirectories(scratch_ / driver::Ansi("ログ フォルダ"));
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    std::vector<BYTE> user(256);
    DWORD size = 0;
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &size));
    CloseHandle(token);
    SECURITY_DESCRIPTOR descriptor;
    ASSERT_TRUE(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorOwner(&descriptor, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, FALSE));
    ACL empty;
    ASSERT_TRUE(InitializeAcl(&empty, sizeof empty, ACL_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&descriptor, TRUE, &empty, FALSE));
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, &descriptor, FALSE};
    HANDLE squatter = GetParam().mutex ? CreateMutexW(&attributes, TRUE, engine::InstallerMutexName)
                                       : CreateEventW(&attributes, TRUE, FALSE, engine::InstallerMutexName);
    ASSERT_NE(squatter, nullptr);

    // The first stops inside its component's box, holding the lock.
    RunningInstaller first(distribution_ + "\\install.exe", "/install /quiet /log=\"" + driver::Utf8(Log()) + "\"",
                           work_);
    HWND box = first.WaitForBox();
    ASSERT_TRUE(box) << "the component showed no box";
    ExpectQuietRun(Run("/install /quiet"), 1618,
                   ExpectedLines({"別の Torvelink インストーラが実行中のため、何もせずに終了します。"}));
    Installer::DismissMessageBox(box);
    EXPECT_EQ(first.WaitForExit(), 0u);
    CloseHandle(squatter);
    EXPECT_TRUE(ClassIsRegistered());
    const std::string log = platform_test::ReadTextFile(Log());
    EXPECT_NE(log.find(driver::Utf8(ExpectedLines({"Global\\Quessam.Torvelink.Installer "
                                                   "はインストーラ以外のプログラムが作成したものなので、無視して続けます。"})[0])),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(driver::Utf8(ExpectedLines(kInstalled).back())), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(Objects, Squatted, testing::Values(SquatterCase{"UsersMutex", true}, SquatterCase{"Event", false}),
                         [](const testing::TestParamInfo<SquatterCase>& info) { return std::string(info.param.name); });

// As a script runs it: through cmd, its standard output redirected to a file.
TEST_F(Unattended, WritesItsLinesToARedirectedOutput) {
    PutComponent(test_components::SampleServer, distribution_);
    const std::string out = scratch_ / "status.txt";
    const Finished run = driver::RunWithSwitches(
        L"C:\\windows\\system32\\cmd.exe",
        L"/c \"\"" + platform_test::Wide(distribution_) + L"\\install.exe\" /status /quiet > \"" + platform_test::Wide(out) +
            L"\"\"",
        platform_test::Wide(work_));
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_EQ(driver::Utf8(platform_test::ReadTextFile(out)),
              driver::Utf8(Output(With(ExpectedLines(NotInstalledState()), ExitLine(1)))));
}

// A relative /log is taken from the current directory the caller gave, and
// the log's first line names where the file really is: for the 32-bit
// program on 64-bit Windows, a log asked for in the system directory is in
// SysWOW64 (this test process, of the same build, is redirected alike).
TEST_F(Unattended, TheLogsFirstLineNamesWhereTheLogReallyIs) {
    ExpectQuietRun(Run("/status /quiet /log=relative.log"), 1, ExpectedLines(NotInstalledState()));
    const std::string relative = work_ + "\\relative.log";
    ASSERT_TRUE(platform_test::IsFile(relative));
    EXPECT_EQ(FirstLogLine(relative), Started(LongPath(relative), "/status /quiet /log=relative.log"));

    const std::string name = "\\torvelink-flow-test.log";
    std::string really = SystemDirectory() + name;
    BOOL wow64 = FALSE;
    if (IsWow64Process(GetCurrentProcess(), &wow64) && wow64) {
        char folder[MAX_PATH];
        const UINT length = GetSystemWow64DirectoryA(folder, MAX_PATH);
        ASSERT_TRUE(length > 0 && length < MAX_PATH);
        really = std::string(folder, length) + name;
    }
    platform_test::DeleteFileIfThere(really);
    const std::string asked = driver::Utf8(SystemDirectory() + name);
    ExpectQuietRun(Run("/status /quiet /log=" + asked), 1, ExpectedLines(NotInstalledState()));
    ASSERT_TRUE(platform_test::IsFile(really));
    const std::string first = FirstLogLine(really), reallyNamed = LongPath(really);
    platform_test::DeleteFileIfThere(really);
    EXPECT_EQ(first, Started(reallyNamed, "/status /quiet /log=" + asked));
}

// A pipe's server as a user could run one: it waits for a client, tries to
// act as it, and keeps whatever it is sent.
struct PipeServer {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    bool impersonated = false;
    SECURITY_IMPERSONATION_LEVEL level = SecurityAnonymous;
    std::string received;
};

DWORD WINAPI ServePipe(void* parameter) {
    PipeServer& server = *static_cast<PipeServer*>(parameter);
    if (!ConnectNamedPipe(server.pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return 0;
    if (ImpersonateNamedPipeClient(server.pipe)) {
        HANDLE token = nullptr;
        DWORD size = 0;
        server.impersonated = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) &&
                              GetTokenInformation(token, TokenImpersonationLevel, &server.level, sizeof server.level,
                                                  &size);
        if (token) CloseHandle(token);
        RevertToSelf();
    }
    char buffer[256];
    DWORD read = 0;
    while (ReadFile(server.pipe, buffer, sizeof buffer, &read, nullptr) && read > 0) server.received.append(buffer, read);
    return 0;
}

// A log named by a pipe's name (\\.\pipe\...) reaches whoever serves that
// pipe: the program, elevated or SYSTEM, connects without lending its
// identity beyond letting the server know who it is, sees that this is no
// file, and writes nothing. Wine (8.0) ignores what a client allows a
// pipe's server and lets it act as the client whatever it asked: there only
// the refusal is seen, and the Windows test bundle shows the rest.
TEST_F(Unattended, RefusesALogThatIsAPipe) {
    PutComponent(test_components::SampleServer, distribution_);
    const std::string name = "\\\\.\\pipe\\torvelink-log-" + std::to_string(GetCurrentProcessId());
    HANDLE pipe = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                                   nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    PipeServer server;
    server.pipe = pipe;
    HANDLE thread = CreateThread(nullptr, 0, ServePipe, &server, 0, nullptr);
    ASSERT_TRUE(thread);
    const Finished run = Run("/install /quiet /log=" + name);
    // Unblocks the server where the program never came.
    HANDLE unblock = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (unblock != INVALID_HANDLE_VALUE) CloseHandle(unblock);
    ASSERT_EQ(WaitForSingleObject(thread, driver::WaitLimitMs), WAIT_OBJECT_0);
    CloseHandle(thread);
    CloseHandle(pipe);

    ExpectQuietRun(run, 1622,
                   ExpectedLines({"ログ ファイル {log} はディスク上のファイルではない (名前付きパイプやデバイスなど) ため、書き込みません。"},
                                 {{"log", name}}));
    EXPECT_TRUE(server.received.empty()) << "the program wrote to the pipe: " << server.received;
    EXPECT_FALSE(platform_test::IsFile(SystemCopy()));
    EXPECT_FALSE(ClassIsRegistered());
    const bool wine = GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
    if (!wine) {
        EXPECT_TRUE(!server.impersonated || server.level <= SecurityIdentification)
            << "the pipe's server could act as the program (level " << server.level << ")";
    }
}

// A log that a user made beforehand is theirs: they could read what the
// program writes, add lines of their own or lock parts of it. Refused, with
// nothing done and the file as it was. The test runs as an administrator and
// gives the file to another account, as a standard user's own file is. Wine
// (8.0) keeps no owner of a file (every file is the user's who runs Wine):
// only Windows runs this, in the Windows test bundle.
TEST_F(Unattended, RefusesALogOwnedByAnotherUser) {
    PutComponent(test_components::SampleServer, distribution_);
    const std::string log = scratch_ / driver::Ansi("ユーザーの.log");
    platform_test::WriteTextFile(log, "made by a user\r\n");
    // A user's account of this machine's domain (another RID than any of
    // its own), set as owner with the right to restore files.
    constexpr char kOtherUser[] = "S-1-5-21-1004336348-1177238915-682003330-1001";
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
    TOKEN_PRIVILEGES restore = {1, {{{0, 0}, SE_PRIVILEGE_ENABLED}}};
    LookupPrivilegeValueA(nullptr, "SeRestorePrivilege", &restore.Privileges[0].Luid);
    AdjustTokenPrivileges(token, FALSE, &restore, 0, nullptr, nullptr);
    CloseHandle(token);
    PSID other = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidA(kOtherUser, &other));
    const DWORD set = SetNamedSecurityInfoW(&platform_test::Wide(log)[0], SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                            other, nullptr, nullptr, nullptr);
    LocalFree(other);
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::string ownerText;
    if (set == ERROR_SUCCESS &&
        GetNamedSecurityInfoW(platform_test::Wide(log).c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                              nullptr, nullptr, nullptr, &descriptor) == ERROR_SUCCESS) {
        char* text = nullptr;
        if (ConvertSidToStringSidA(owner, &text)) ownerText = text;
        LocalFree(text);
        LocalFree(descriptor);
    }
    if (ownerText != kOtherUser) GTEST_SKIP() << "files keep no owner of another account here (Wine); Windows runs this";

    ExpectQuietRun(Run("/install /quiet /log=\"" + driver::Utf8(log) + "\""), 1622,
                   ExpectedLines({"ログ ファイル {log} は別のユーザー ({owner}) が所有しているため、書き込みません。"},
                                 {{"log", log}, {"owner", kOtherUser}}));
    EXPECT_EQ(platform_test::ReadTextFile(log), "made by a user\r\n");
    EXPECT_FALSE(platform_test::IsFile(SystemCopy()));
    EXPECT_FALSE(ClassIsRegistered());
}

// Only a link is refused as a link: a source that Windows keeps compressed
// (compact /exe, a reparse point of the WOF filter's, as on the system's own
// files) or deduplicated is the same file, read through its filter. Wine
// (8.0) has no such filter: only Windows runs this, in the Windows test
// bundle.
TEST_F(Unattended, InstallsFromASourceTheSystemKeepsCompressed) {
    const std::string source = PutComponent(test_components::SampleServer, distribution_);
    // FSCTL_SET_EXTERNAL_BACKING with WOF_EXTERNAL_INFO (version 1, the file
    // provider) and FILE_PROVIDER_EXTERNAL_INFO_V1 (version 1, XPRESS 4K).
    const DWORD kSetExternalBacking = CTL_CODE(FILE_DEVICE_FILE_SYSTEM, 195, METHOD_BUFFERED, FILE_SPECIAL_ACCESS);
    const ULONG compress[] = {1, 2, 1, 0, 0};
    HANDLE file = CreateFileW(platform_test::Wide(source).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD returned = 0;
    const bool compressed = DeviceIoControl(file, kSetExternalBacking, const_cast<ULONG*>(compress), sizeof compress,
                                            nullptr, 0, &returned, nullptr) != FALSE;
    CloseHandle(file);
    if (!compressed) GTEST_SKIP() << "no file can be kept compressed here (Wine, Windows before 10); Windows runs this";
    ExpectQuietRun(Run("/install /quiet"), 0, ExpectedLines(kInstalled));
    EXPECT_TRUE(SameBytes(SystemCopy(), test_components::SampleServer));
}

// The program runs as SYSTEM or elevated: a log that is another file under a
// second name (a hard link a user made in a folder they can write) would have
// it write that file. Refused, with nothing done and that file as it was.
TEST_F(Unattended, RefusesALogWithAnotherName) {
    PutComponent(test_components::SampleServer, distribution_);
    const std::string other = scratch_ / "other.txt";
    platform_test::WriteTextFile(other, "not a log\r\n");
    const std::string log = scratch_ / driver::Ansi("ハード リンク.log");
    ASSERT_TRUE(CreateHardLinkW(platform_test::Wide(log).c_str(), platform_test::Wide(other).c_str(), nullptr))
        << "error " << GetLastError();
    ExpectQuietRun(Run("/install /quiet /log=\"" + driver::Utf8(log) + "\""), 1622,
                   ExpectedLines({"ログ ファイル {log} には別の名前 (ハード リンク) があるため、書き込みません。"},
                                 {{"log", log}}));
    EXPECT_EQ(platform_test::ReadTextFile(other), "not a log\r\n");
    EXPECT_FALSE(platform_test::IsFile(SystemCopy()));
    EXPECT_FALSE(ClassIsRegistered());
}

// `link` made a folder that leads to the existing folder `target`: a junction,
// as any user can make one on Windows. Wine (8.0) makes no junctions; there a
// Unix symbolic link stands in for one, which Wine follows as Windows follows
// a junction and resolves in a file's final path as Windows does. False where
// neither can be made (Wine without its drive Z:, as in the Windows test
// bundle's proof, which then leaves the case to Windows).
bool MakeFolderLink(const std::string& link, const std::string& target) {
    const std::wstring wideLink = platform_test::Wide(link);
    if (CreateDirectoryW(wideLink.c_str(), nullptr)) {
        HANDLE folder = CreateFileW(wideLink.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        // REPARSE_DATA_BUFFER of a mount point: the NT path, then the path shown.
        const std::wstring substitute = L"\\??\\" + platform_test::Wide(target);
        const std::wstring shown = platform_test::Wide(target);
        std::vector<BYTE> buffer(16 + (substitute.size() + shown.size() + 2) * sizeof(wchar_t));
        auto put16 = [&](std::size_t at, std::size_t value) {
            buffer[at] = static_cast<BYTE>(value);
            buffer[at + 1] = static_cast<BYTE>(value >> 8);
        };
        const std::size_t substituteBytes = substitute.size() * sizeof(wchar_t);
        const std::size_t shownBytes = shown.size() * sizeof(wchar_t);
        const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
        std::memcpy(&buffer[0], &tag, sizeof tag);
        put16(4, buffer.size() - 8);
        put16(8, 0);
        put16(10, substituteBytes);
        put16(12, substituteBytes + sizeof(wchar_t));
        put16(14, shownBytes);
        std::memcpy(&buffer[16], substitute.c_str(), substituteBytes + sizeof(wchar_t));
        std::memcpy(&buffer[16 + substituteBytes + sizeof(wchar_t)], shown.c_str(), shownBytes + sizeof(wchar_t));
        DWORD returned = 0;
        const bool made = folder != INVALID_HANDLE_VALUE &&
                          DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                                          nullptr, 0, &returned, nullptr);
        if (folder != INVALID_HANDLE_VALUE) CloseHandle(folder);
        if (made) return true;
        RemoveDirectoryW(wideLink.c_str());
    }
    using UnixName = char*(CDECL*)(const WCHAR*);
    auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixName || GetFileAttributesW(L"Z:\\bin\\ln") == INVALID_FILE_ATTRIBUTES) return false;
    char* unixTarget = unixName(platform_test::Wide(target).c_str());
    char* unixLink = unixName(wideLink.c_str());
    if (!unixTarget || !unixLink) return false;
    // Wine starts a Linux program as it starts a Windows one.
    std::wstring commandLine = L"Z:\\bin\\ln -s \"" + WideUtf8(unixTarget) + L"\" \"" +
                               WideUtf8(unixLink) + L"\"";
    HeapFree(GetProcessHeap(), 0, unixTarget);
    HeapFree(GetProcessHeap(), 0, unixLink);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Wine's handle of a Linux process cannot be waited for: the link is
    // looked for until it is there.
    for (DWORD start = GetTickCount(); GetTickCount() - start < driver::WaitLimitMs; Sleep(20)) {
        const DWORD attributes = GetFileAttributesW(wideLink.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }
    return false;
}

// A folder on the way to the log that leads elsewhere (a junction a user put
// in place of a folder they could write) would send the log into a folder of
// their choice: refused, naming where the file really is. A log made there
// by the refused run is taken back; an existing one stays as it was.
TEST_F(Unattended, RefusesALogReachedThroughALinkedFolder) {
    PutComponent(test_components::SampleServer, distribution_);
    const std::string target = scratch_ / driver::Ansi("本当の フォルダ");
    platform_test::CreateDirectories(target);
    platform_test::WriteTextFile(target + "\\old.log", "kept\r\n");
    const std::string linked = scratch_ / "linked";
    if (!MakeFolderLink(linked, target)) GTEST_SKIP() << "no folder link can be made here; Windows runs this";

    for (const char* name : {"new.log", "old.log"}) {
        const std::string log = linked + "\\" + name;
        const std::string really = LongPath(target) + "\\" + name;
        ExpectQuietRun(Run("/install /quiet /log=\"" + driver::Utf8(log) + "\""), 1622,
                       ExpectedLines({"ログ ファイル {log} は実際には {really} にあるため、書き込みません。"},
                                     {{"log", log}, {"really", really}}));
    }
    EXPECT_FALSE(platform_test::IsFile(target + "\\new.log")) << "the refused run left the log it made";
    EXPECT_EQ(platform_test::ReadTextFile(target + "\\old.log"), "kept\r\n");
    EXPECT_FALSE(platform_test::IsFile(SystemCopy()));
    EXPECT_FALSE(ClassIsRegistered());
    RemoveDirectoryW(platform_test::Wide(linked).c_str());  // the link, never what it leads to
}

// A symbolic link in place of the log is opened as itself and refused. Wine
// (8.0) makes no symbolic links (its CreateSymbolicLink makes nothing), so
// only Windows runs this, in the Windows test bundle, where the tests run as
// an administrator, who may make them.
TEST_F(Unattended, RefusesALogThatIsASymbolicLink) {
    PutComponent(test_components::SampleServer, distribution_);
    const std::string other = scratch_ / "other.txt";
    platform_test::WriteTextFile(other, "not a log\r\n");
    const std::wstring link = platform_test::Wide(scratch_ / "link.log");
    // Unprivileged creation (developer mode) only since Windows 10 1703; older ones refuse the flag.
    if (!CreateSymbolicLinkW(link.c_str(), platform_test::Wide(other).c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
        CreateSymbolicLinkW(link.c_str(), platform_test::Wide(other).c_str(), 0);
    }
    const DWORD attributes = GetFileAttributesW(link.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        GTEST_SKIP() << "no symbolic link can be made here; Windows runs this";
    }
    const std::string log = scratch_ / "link.log";
    ExpectQuietRun(Run("/install /quiet /log=\"" + driver::Utf8(log) + "\""), 1622,
                   ExpectedLines({"ログ ファイル {log} はリンク (シンボリック リンクなど) のため、書き込みません。"},
                                 {{"log", log}}));
    EXPECT_EQ(platform_test::ReadTextFile(other), "not a log\r\n");
    EXPECT_FALSE(platform_test::IsFile(SystemCopy()));
}

}  // namespace
}  // namespace flows
