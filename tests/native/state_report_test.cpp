// The state report on page Menu.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "expected_text.h"
#include "fake_platform.h"
#include "machines.h"
#include "state_report.h"

namespace {

using fake::Action;
using fake::FakePlatform;
using fake::RecordingView;
using namespace machines;

struct StateCase {
    const char* name;
    std::function<void(FakePlatform&)> setUp;  // on a machine started in C:\setup
    std::vector<std::string> lines;            // UTF-8
    engine::InstallState state;
};

void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

class ShowStateTest : public testing::TestWithParam<StateCase> {};

TEST_P(ShowStateTest, ReportsRegistrationAndFile) {
    const StateCase& c = GetParam();
    FakePlatform machine;
    StartInSetup(machine);
    c.setUp(machine);
    RecordingView view;
    view.stateMemo.Append("an earlier report");

    EXPECT_EQ(engine::ShowState(machine, view), c.state);

    EXPECT_TRUE(LinesAre(view.stateMemo.lines, c.lines));
    EXPECT_EQ(view.pages, std::vector<engine::Page>{engine::Page::Menu});
    EXPECT_TRUE(view.instMemo.lines.empty());
    EXPECT_EQ(view.instMemo.clears, 0);
    // It only looks: the machine offers no write to the registry, and no file
    // is copied, deleted or loaded.
    for (const Action& action : machine.Actions()) EXPECT_EQ(action.kind, Action::Kind::OpenKeyForRead);
}

const char kGone1[] = "C:\\WINDOWS\\system32 にインストールされていますが、quesvel.dll が削除されています。";
const char kReinstall[] = "再インストールが必要です。";

INSTANTIATE_TEST_SUITE_P(
    Machines, ShowStateTest,
    testing::Values(
        StateCase{"NotRegistered", [](FakePlatform&) {}, {"まだインストールされていません。"}, engine::InstallState::NotInstalled},
        StateCase{"Installed",
                  [](FakePlatform& m) {
                      RegisterServerAs(m, kInstalledCopy + '\0');
                      m.AddModule(kInstalledCopy, Answering(kSOk));
                  },
                  {"C:\\WINDOWS\\system32 に quesvel.dll がインストールされています。"}, engine::InstallState::Installed},
        StateCase{"FileGone", [](FakePlatform& m) { RegisterServerAs(m, kInstalledCopy + '\0'); },
                  {kGone1, kReinstall}, engine::InstallState::FileMissing},
        StateCase{"InstalledInDriveRoot",
                  [](FakePlatform& m) {
                      RegisterServerAs(m, "C:\\quesvel.dll");
                      m.AddFile("C:\\quesvel.dll");
                  },
                  {"C:\\ に quesvel.dll がインストールされています。"}, engine::InstallState::Installed},
        StateCase{"InstalledUnderShiftJisName",
                  [](FakePlatform& m) {
                      RegisterServerAs(m, Cp932("C:\\ソフト\\quesvel.dll"));
                      m.AddFile(Cp932("C:\\ソフト\\quesvel.dll"));
                  },
                  {"C:\\ソフト に quesvel.dll がインストールされています。"}, engine::InstallState::Installed},
        StateCase{"EmptyValue", [](FakePlatform& m) { RegisterServerAs(m, ""); },
                  {" にインストールされていますが、 が削除されています。", kReinstall}, engine::InstallState::FileMissing},
        // A bare name has no directory, and is looked for in the current directory.
        StateCase{"BareNameInCurrentDirectory",
                  [](FakePlatform& m) {
                      RegisterServerAs(m, "quesvel.dll");
                      m.AddFile(kLocalCopy);
                  },
                  {" に quesvel.dll がインストールされています。"}, engine::InstallState::Installed},
        StateCase{"BareNameNotInCurrentDirectory",
                  [](FakePlatform& m) {
                      RegisterServerAs(m, "quesvel.dll");
                      m.AddFile(kInstalledCopy);
                  },
                  {" にインストールされていますが、quesvel.dll が削除されています。", kReinstall}, engine::InstallState::FileMissing},
        // Expanded as COM expands it: the file meant is the system directory's.
        StateCase{"EnvironmentReference",
                  [](FakePlatform& m) {
                      m.SetMachineVariable("SystemRoot", "C:\\WINDOWS");
                      RegisterServerAs(m, "%SystemRoot%\\System32\\quesvel.dll", kRegExpandSz);
                      m.AddFile(kInstalledCopy);
                  },
                  {"C:\\WINDOWS\\System32 に quesvel.dll がインストールされています。"}, engine::InstallState::Installed},
        // Entries the user's own programs can write, without elevation: they
        // change nothing of what the page says, which is what the uninstall acts on.
        StateCase{"UsersOwnClassesPlanted",
                  [](FakePlatform& m) {
                      RegisterServerAs(m, kInstalledCopy + '\0');
                      m.AddFile(kInstalledCopy);
                      m.SetDefaultValue(kServerKey, kRegSz, "C:\\Users\\u\\evil.dll" + std::string(1, '\0'),
                                        fake::Hive::User);
                      m.AddFile("C:\\Users\\u\\evil.dll");
                  },
                  {"C:\\WINDOWS\\system32 に quesvel.dll がインストールされています。"}, engine::InstallState::Installed},
        StateCase{"RegisteredForTheUserOnly",
                  [](FakePlatform& m) {
                      m.RegisterProgId("Quessam.Torvelink", kClassId, fake::Hive::User);
                      m.SetDefaultValue(kServerKey, kRegSz, kInstalledCopy + '\0', fake::Hive::User);
                      m.AddFile(kInstalledCopy);
                  },
                  {"まだインストールされていません。"}, engine::InstallState::NotInstalled},
        StateCase{"RegisteredPathIsADirectory",
                  [](FakePlatform& m) {
                      RegisterServerAs(m, kInstalledCopy);
                      m.AddDirectory(kInstalledCopy);
                  },
                  {kGone1, kReinstall}, engine::InstallState::FileMissing},
        // Read through the ANSI code page, the path lost characters: it names
        // no file (or another one, where the system stood a look-alike in), so
        // neither "installed" nor "deleted" would be true.
        StateCase{"RegisteredPathOutsideTheCodePage",
                  [](FakePlatform& m) {
                      RegisterServerAs(m, std::string("C:\\Cafe\\quesvel.dll") + '\0');
                      m.SetValueQuirks(kServerKey, {false, std::nullopt, false, true});
                      m.AddFile("C:\\Cafe\\quesvel.dll");
                  },
                  {"インストールされていますが、登録されたパス C:\\Cafe\\quesvel.dll "
                   "にはシステムの文字コードで表せない文字が含まれているため、ファイルを確認できません。"},
                  engine::InstallState::Unverifiable}),
    [](const testing::TestParamInfo<StateCase>& p) { return std::string(p.param.name); });

TEST(ShowState, RunTwiceShowsTheLinesOnce) {
    FakePlatform machine;
    StartInSetup(machine);
    RegisterServerAs(machine, kInstalledCopy);
    RecordingView view;

    engine::ShowState(machine, view);
    engine::ShowState(machine, view);

    EXPECT_TRUE(LinesAre(view.stateMemo.lines, {kGone1, kReinstall}));
    EXPECT_EQ(view.pages, (std::vector<engine::Page>{engine::Page::Menu, engine::Page::Menu}));
}

}  // namespace
