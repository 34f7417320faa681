// Versions under Wine, with the sample built as two releases (1.0.0.0 and
// 2.1.0.5, tests/components): the state page names both files' versions, the
// window asks before an older file replaces a newer one (before it takes the
// installer lock, so that a deployment meanwhile runs, and with the answer
// holding only for the versions it was asked about), an unattended run
// keeps the newer file unless /allowdowngrade says otherwise, and /status
// names the installed version. The installer reads the versions from the
// files' bytes itself, so Windows answers as Wine does; these run in the
// Windows bundle all the same.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "code_pages.h"
#include "flow_fixture.h"
#include "test_components.h"

namespace flows {
namespace {

using driver::Finished;
using driver::Installer;
using window::ControlId;

const char kInstalledLine[] = "{sys} に quesvel.dll がインストールされています。";
const char kInstalled1[] = "インストールされている quesvel.dll のバージョンは 1.0.0.0 です。";
const char kInstalled2[] = "インストールされている quesvel.dll のバージョンは 2.1.0.5 です。";
// The state page with the newer release installed, started beside the older one.
std::vector<const char*> BothVersions() {
    std::vector<const char*> lines = {kInstalledLine, kInstalled2,
                                      "カレントディレクトリの quesvel.dll のバージョンは 1.0.0.0 です。"};
    for (const char* line : CreationLines(kCreatable)) lines.push_back(line);
    return lines;
}

// The two releases in folders of their own, and install.exe in a third, as an
// administrator would keep a package of each.
class Versions : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        older_ = scratch_ / "torvelink 1.0";
        newer_ = scratch_ / "torvelink 2.1";
        tools_ = scratch_ / "tools";
        for (const std::string& folder : {older_, newer_, tools_}) platform_test::CreateDirectories(folder);
        PutComponent(test_components::Version1, older_);
        PutComponent(test_components::Version2, newer_);
        platform_test::CopyFileTo(driver::ProgramUnderTest(), tools_ + "\\install.exe");
    }
    void TearDown() override {
        installer_.reset();
        FlowTest::TearDown();
    }

    // install.exe with `arguments` (code page 932), started from the tools' folder.
    Finished Run(const std::string& arguments) {
        return driver::RunWithSwitches(platform_test::Wide(tools_ + "\\install.exe"), platform_test::Wide(arguments),
                                       platform_test::Wide(tools_));
    }
    static std::string From(const std::string& folder) { return "/source=\"" + folder + "\""; }

    // The lines on the standard output: in the system's ANSI code page, CRLF,
    // with the exit line last.
    static void ExpectRun(const Finished& run, int exitCode, std::vector<std::string> lines) {
        ASSERT_TRUE(run.ended) << "the program did not end";
        EXPECT_EQ(run.exitCode, static_cast<DWORD>(exitCode));
        lines.push_back(driver::Ansi("終了コード: ") + std::to_string(exitCode));
        std::string expected;
        for (const std::string& line : lines) expected += line + "\r\n";
        EXPECT_EQ(driver::Utf8(run.output), driver::Utf8(engine::NarrowFrom(platform_test::Wide(expected), GetACP())));
        EXPECT_TRUE(run.boxes.empty());
    }

    // The newer release installed and registered, as a deployment leaves it.
    void InstallNewer() {
        ExpectRun(Run("/install /quiet " + From(newer_)), 0,
                  ExpectedLines({"インストールしています...", "quesvel.dll を {sys} にコピーしました。",
                                 "{sys}\\quesvel.dll をレジストリに登録しました。", kInstalled2,
                                 "正常にインストールできました。"}));
        ASSERT_TRUE(SameBytes(SystemCopy(), test_components::Version2));
    }

    // The newer release installed, and the window started beside the older one.
    void StartBesideTheOlder() {
        InstallNewer();
        installer_ = Installer::Start(older_);
    }
    // The window's install of the older release, after its Yes.
    void ExpectTheOlderInstalled() {
        ExpectMemo(*installer_, ControlId::InstMemo,
                   ExpectedLines({"インストールしています...", "quesvel.dll を {sys} にコピーしました。",
                                  "{sys}\\quesvel.dll をレジストリに登録しました。", kInstalled1,
                                  "正常にインストールできました。"}));
        EXPECT_TRUE(SameBytes(SystemCopy(), test_components::Version1));
    }
    // Install clicked there: the question the window shows; null for none.
    HWND Ask() {
        installer_->Click(ControlId::InstallButton);
        return installer_->WaitForMessageBox();
    }

    std::string older_;
    std::string newer_;
    std::string tools_;
    std::unique_ptr<Installer> installer_;
};

TEST_F(Versions, TheStatePageNamesTheInstalledVersionAndTheOneAtHand) {
    StartBesideTheOlder();
    ASSERT_TRUE(installer_);
    ExpectMemo(*installer_, ControlId::StateMemo, ExpectedLines(BothVersions()));
}

// The box: the application's title, both files and versions, Yes and No with
// No the default (what Enter answers). No leaves the newer file and its
// registration as they were.
TEST_F(Versions, TheWindowAsksBeforeAnOlderFileAndNoChangesNothing) {
    StartBesideTheOlder();
    ASSERT_TRUE(installer_);
    HWND box = Ask();
    ASSERT_NE(box, nullptr) << "no question";
    EXPECT_EQ(Installer::MessageBoxCaption(box), driver::Ansi("Torvelink インストーラ"));
    EXPECT_EQ(driver::Utf8(Installer::MessageBoxMessage(box)),
              driver::Utf8(ExpectedLines({"インストール済みの {sys}\\quesvel.dll (バージョン 2.1.0.5) は、{older}\\quesvel.dll "
                                          "(バージョン 1.0.0.0) より新しいバージョンです。古いバージョンで置き換えますか?"},
                                         {{"older", older_}})[0]));
    EXPECT_NE(GetDlgItem(box, IDYES), nullptr);
    EXPECT_NE(GetDlgItem(box, IDNO), nullptr);
    // Asked before anything changed: the file in place is still the newer one.
    EXPECT_TRUE(SameBytes(SystemCopy(), test_components::Version2));

    // Enter alone answers No.
    installer_->PressKey(VK_RETURN, false, box);
    ExpectMemo(*installer_, ControlId::InstMemo,
               ExpectedLines({"インストールしています...",
                              "インストール済みの {sys}\\quesvel.dll (バージョン 2.1.0.5) のほうが新しいため、"
                              "何も変更せずにインストールを中止しました。"}));
    EXPECT_TRUE(SameBytes(SystemCopy(), test_components::Version2));
    EXPECT_EQ(RegisteredServer(), SystemCopy());
    EXPECT_TRUE(InstallersOwnFiles().empty());

    installer_->Click(ControlId::InstBackButton);
    ExpectMemo(*installer_, ControlId::StateMemo, ExpectedLines(BothVersions()));
}

TEST_F(Versions, YesInstallsTheOlderFileAsEver) {
    StartBesideTheOlder();
    ASSERT_TRUE(installer_);
    HWND box = Ask();
    ASSERT_NE(box, nullptr) << "no question";
    Installer::AnswerMessageBox(box, IDYES);
    ExpectTheOlderInstalled();
    EXPECT_EQ(RegisteredServer(), SystemCopy());
}

// The question waits for a person without the installer lock, and holds
// back no shutdown: a deployment that runs meanwhile is not told that
// another installer runs (1618). The answer then holds for the versions the
// question named, which that deployment (a repair) left as they were.
TEST_F(Versions, TheQuestionHoldsBackNoDeployment) {
    StartBesideTheOlder();
    ASSERT_TRUE(installer_);
    HWND box = Ask();
    ASSERT_NE(box, nullptr) << "no question";
    DWORD_PTR shutdown = FALSE;
    ASSERT_TRUE(SendMessageTimeoutA(installer_->Window(), WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, driver::WaitLimitMs,
                                    &shutdown));
    EXPECT_EQ(shutdown, static_cast<DWORD_PTR>(TRUE)) << "a shutdown waits for the question";

    InstallNewer();

    Installer::AnswerMessageBox(box, IDYES);
    ExpectTheOlderInstalled();
}

// A deployment put another file in place while the question waited: the Yes
// given for the versions the question named does not put the older file
// over that one. The run stops with nothing changed, and says so.
TEST_F(Versions, YesAfterADeploymentChangedTheVersionsChangesNothing) {
    StartBesideTheOlder();
    ASSERT_TRUE(installer_);
    HWND box = Ask();
    ASSERT_NE(box, nullptr) << "no question";
    const std::string unversioned = scratch_ / "torvelink sample";
    platform_test::CreateDirectories(unversioned);
    PutComponent(test_components::SampleServer, unversioned);
    ExpectRun(Run("/install /quiet " + From(unversioned)), 0,
              ExpectedLines({"インストールしています...", "quesvel.dll を {sys} にコピーしました。",
                             "{sys}\\quesvel.dll をレジストリに登録しました。", "正常にインストールできました。"}));

    Installer::AnswerMessageBox(box, IDYES);
    ExpectMemo(*installer_, ControlId::InstMemo,
               ExpectedLines({"インストールしています...",
                              "{sys}\\quesvel.dll と {older}\\quesvel.dll のバージョンが確認したあとで変わったため、"
                              "何も変更せずにインストールを中止しました。もう一度インストールしてください。"},
                             {{"older", older_}}));
    EXPECT_TRUE(SameBytes(SystemCopy(), test_components::SampleServer));
    EXPECT_EQ(RegisteredServer(), SystemCopy());
    EXPECT_TRUE(InstallersOwnFiles().empty());
}

// An upgrade and a repair ask nothing; an older package, unattended, leaves
// the newer file byte for byte and registers it again, and says so.
TEST_F(Versions, UnattendedRunsKeepTheNewerFileAndSaySo) {
    ExpectRun(Run("/install /quiet " + From(older_)), 0,
              ExpectedLines({"インストールしています...", "quesvel.dll を {sys} にコピーしました。",
                             "{sys}\\quesvel.dll をレジストリに登録しました。", kInstalled1,
                             "正常にインストールできました。"}));
    InstallNewer();
    InstallNewer();
    // Registered again from the file that stays: gone first, and back.
    driver::RemoveComponentRegistration();
    ASSERT_FALSE(ClassIsRegistered());
    const std::string log = scratch_ / "install.log";

    ExpectRun(Run("/install /quiet " + From(older_) + " /log=\"" + log + "\""), 0,
              ExpectedLines({"インストールしています...",
                             "インストール済みの {sys}\\quesvel.dll (バージョン 2.1.0.5) は {older}\\quesvel.dll "
                             "(バージョン 1.0.0.0) より新しいため、置き換えずに登録し直します。",
                             "{sys}\\quesvel.dll をレジストリに登録しました。", kInstalled2,
                             "正常にインストールできました。"},
                            {{"older", older_}}));
    EXPECT_TRUE(SameBytes(SystemCopy(), test_components::Version2));
    EXPECT_EQ(RegisteredServer(), SystemCopy());
    EXPECT_TRUE(InstallersOwnFiles().empty());
    const std::string kept = driver::Utf8(ExpectedLines({"インストール済みの {sys}\\quesvel.dll (バージョン 2.1.0.5) は"})[0]);
    EXPECT_NE(platform_test::ReadTextFile(log).find(kept), std::string::npos);
}

TEST_F(Versions, AllowDowngradeReplacesTheNewerFile) {
    InstallNewer();
    ExpectRun(Run("/install /allowdowngrade /quiet " + From(older_)), 0,
              ExpectedLines({"インストールしています...", "quesvel.dll を {sys} にコピーしました。",
                             "{sys}\\quesvel.dll をレジストリに登録しました。", kInstalled1,
                             "正常にインストールできました。"}));
    EXPECT_TRUE(SameBytes(SystemCopy(), test_components::Version1));
    EXPECT_EQ(RegisteredServer(), SystemCopy());
}

// The four numbers after "quesvel.dll" on the first line that has them, as
// the guide's detection script finds them: by ASCII alone, which the output
// keeps whatever the system's code page (on an English Windows its Japanese
// letters are '?').
std::string VersionAsAScriptReadsIt(const std::string& output) {
    for (std::size_t line = 0; line < output.size();) {
        const std::size_t end = std::min(output.find("\r\n", line), output.size());
        const std::size_t name = output.find("quesvel.dll", line);
        if (name != std::string::npos && name < end) {
            std::size_t at = name + 11;
            while (at < end && !std::isdigit(static_cast<unsigned char>(output[at]))) ++at;
            std::size_t stop = at;
            while (stop < end && (std::isdigit(static_cast<unsigned char>(output[stop])) || output[stop] == '.')) ++stop;
            if (at < end) return output.substr(at, stop - at);
        }
        line = end + 2;
    }
    return {};
}

// The installed file's version, on the output and in the log, with the exit
// code as ever; the package's own quesvel.dll (the older one, in the source
// folder) is not named, so no script takes its version for the installed one.
TEST_F(Versions, StatusNamesTheInstalledVersion) {
    InstallNewer();
    const std::string log = scratch_ / "status.log";
    const Finished run = Run("/status /quiet " + From(older_) + " /log=\"" + log + "\"");
    std::vector<const char*> installed = {kInstalledLine, kInstalled2};
    for (const char* line : CreationLines(kCreatable)) installed.push_back(line);
    ExpectRun(run, 0, ExpectedLines(installed));
    EXPECT_EQ(VersionAsAScriptReadsIt(run.output), "2.1.0.5");
    EXPECT_NE(platform_test::ReadTextFile(log).find(
                  " インストールされている quesvel.dll のバージョンは 2.1.0.5 です。\r\n"),
              std::string::npos);
    ASSERT_TRUE(platform_test::DeleteFileIfThere(SystemCopy()));
    std::vector<const char*> deleted = {"{sys} にインストールされていますが、quesvel.dll が削除されています。",
                                        "再インストールが必要です。"};
    for (const char* line : CreationLines("{bits}のプログラムからは Quessam.Torvelink を作成できません。"
                                          "登録されている {sys}\\quesvel.dll がありません。")) {
        deleted.push_back(line);
    }
    ExpectRun(Run("/status /quiet"), 2, ExpectedLines(deleted));
}

}  // namespace
}  // namespace flows
