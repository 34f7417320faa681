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

// A machine to build and what the page must say about it. The cases set the registered path, the
// files present and their versions independently, since the report combines all three.
struct StateCase {
    const char* name;
    std::function<void(FakePlatform&)> setUp;  // on a machine started in C:\setup
    // The memo's whole content in order, so an extra line fails as much as a missing one.
    std::vector<std::string> lines;            // UTF-8
    // What ShowState returns. It is checked apart from the text, since a caller can act on the
    // state without reading the lines.
    engine::InstallState state;
    // Defaulted so that the cases can leave it out; only LocalCopyLineOmitted sets it.
    engine::LocalCopyLine localCopy = engine::LocalCopyLine::Shown;
};

void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

class ShowStateTest : public testing::TestWithParam<StateCase> {};

TEST_P(ShowStateTest, ReportsRegistrationAndFile) {
    const StateCase& c = GetParam();
    FakePlatform machine;
    StartInSetup(machine);
    c.setUp(machine);
    RecordingView view;
    // Stands for the report of an earlier run. No case expects this line, so ShowState has to
    // clear the memo before it writes.
    view.stateMemo.Append("an earlier report");

    EXPECT_EQ(engine::ShowState(machine, view, c.localCopy), c.state);

    EXPECT_TRUE(LinesAre(view.stateMemo.lines, c.lines));
    // Exactly one switch of page, and to Menu, whatever the state.
    EXPECT_EQ(view.pages, std::vector<engine::Page>{engine::Page::Menu});
    EXPECT_TRUE(view.instMemo.lines.empty());
    // The install memo may still show the result of a procedure, so it must not even be cleared;
    // the empty list alone would not reveal that.
    EXPECT_EQ(view.instMemo.clears, 0);
    // It only looks: the machine offers no write to the registry, and no file
    // is copied, deleted or loaded; files are read as data, for their versions.
    for (const Action& action : machine.Actions()) {
        // A list of what is allowed, not of what is forbidden: a kind of action added later fails
        // here until it is named.
        EXPECT_TRUE(action.kind == Action::Kind::OpenKeyForRead || action.kind == Action::Kind::ReadCurrentDirectory ||
                    action.kind == Action::Kind::ReadFile)
            << static_cast<int>(action.kind) << " " << action.path;
    }
}

// Goes with kReinstall as a pair: a missing file is reported in two lines, where it was and what
// to do about it.
const char kGone1[] = "C:\\WINDOWS\\system32 にインストールされていますが、quesvel.dll が削除されています。";
const char kReinstall[] = "再インストールが必要です。";
const char kInstalled[] = "C:\\WINDOWS\\system32 に quesvel.dll がインストールされています。";
const char kInstalledVersion[] = "インストールされている quesvel.dll のバージョンは 2.1.0.5 です。";
const char kLocalVersion[] = "カレントディレクトリの quesvel.dll のバージョンは 1.0.0.0 です。";

// The sample installed in the system directory with version 2.1.0.5, and the
// one in C:\setup with version 1.0.0.0.
void InstallVersion2(FakePlatform& m) {
    // The data ends with its null, as registry strings usually do. Other cases, such as
    // InstalledInDriveRoot, store it without one, and the path shown must come out clean either
    // way.
    RegisterServerAs(m, kInstalledCopy + '\0');
    m.AddModule(kInstalledCopy, Answering(kSOk), DllOfVersion(2, 1, 0, 5));
}
// Registers nothing, so it can be added to any state without changing which one is reported.
void LocalVersion1(FakePlatform& m) { m.AddModule(kLocalCopy, Answering(kSOk), DllOfVersion(1, 0, 0, 0)); }

INSTANTIATE_TEST_SUITE_P(
    Machines, ShowStateTest,
    testing::Values(
        StateCase{"NotRegistered", [](FakePlatform&) {}, {"まだインストールされていません。"}, engine::InstallState::NotInstalled},
        StateCase{"Installed",
                  [](FakePlatform& m) {
                      // The module is given no image with a version here, so the line about where
                      // it is stands alone.
                      RegisterServerAs(m, kInstalledCopy + '\0');
                      m.AddModule(kInstalledCopy, Answering(kSOk));
                  },
                  {"C:\\WINDOWS\\system32 に quesvel.dll がインストールされています。"}, engine::InstallState::Installed},
        StateCase{"FileGone", [](FakePlatform& m) { RegisterServerAs(m, kInstalledCopy + '\0'); },
                  {kGone1, kReinstall}, engine::InstallState::FileMissing},
        StateCase{"InstalledInDriveRoot",
                  [](FakePlatform& m) {
                      // The folder of a file in the root is "C:\", with its backslash: "C:" alone
                      // would mean the drive's current directory. The file is a plain one, not a
                      // module, since the report never loads it.
                      RegisterServerAs(m, "C:\\quesvel.dll");
                      m.AddFile("C:\\quesvel.dll");
                  },
                  {"C:\\ に quesvel.dll がインストールされています。"}, engine::InstallState::Installed},
        StateCase{"InstalledUnderShiftJisName",
                  [](FakePlatform& m) {
                      // In code page 932 the character ソ is 0x83 0x5C, so the folder's name
                      // contains a byte equal to a backslash. It must not be taken for a separator
                      // when the path is split into folder and file.
                      RegisterServerAs(m, Cp932("C:\\ソフト\\quesvel.dll"));
                      m.AddFile(Cp932("C:\\ソフト\\quesvel.dll"));
                  },
                  {"C:\\ソフト に quesvel.dll がインストールされています。"}, engine::InstallState::Installed},
        StateCase{"EmptyValue", [](FakePlatform& m) { RegisterServerAs(m, ""); },
                  {" にインストールされていますが、 が削除されています。", kReinstall}, engine::InstallState::FileMissing},
        // A bare name has no directory, and is looked for in the current directory.
        StateCase{"BareNameInCurrentDirectory",
                  [](FakePlatform& m) {
                      // The directory part is empty, so the line begins with the bare " に". The
                      // file is found because StartInSetup made C:\setup the current directory,
                      // where kLocalCopy lies.
                      RegisterServerAs(m, "quesvel.dll");
                      m.AddFile(kLocalCopy);
                  },
                  {" に quesvel.dll がインストールされています。"}, engine::InstallState::Installed},
        StateCase{"BareNameNotInCurrentDirectory",
                  [](FakePlatform& m) {
                      // The file lies in the system directory, but the name is not searched for
                      // there: only the current directory counts, so it is reported as deleted.
                      RegisterServerAs(m, "quesvel.dll");
                      m.AddFile(kInstalledCopy);
                  },
                  {" にインストールされていますが、quesvel.dll が削除されています。", kReinstall}, engine::InstallState::FileMissing},
        // Expanded as COM expands it: the file meant is the system directory's.
        StateCase{"EnvironmentReference",
                  [](FakePlatform& m) {
                      // The reference expands to C:\WINDOWS, and the line shows the expanded path
                      // with the value's own spelling, "System32". The file was added as
                      // "system32" and is still found, since file names ignore case.
                      m.SetMachineVariable("SystemRoot", "C:\\WINDOWS");
                      RegisterServerAs(m, "%SystemRoot%\\System32\\quesvel.dll", kRegExpandSz);
                      m.AddFile(kInstalledCopy);
                  },
                  {"C:\\WINDOWS\\System32 に quesvel.dll がインストールされています。"}, engine::InstallState::Installed},
        // Entries the user's own programs can write, without elevation: they
        // change nothing of what the page says, which is what the uninstall acts on.
        StateCase{"UsersOwnClassesPlanted",
                  [](FakePlatform& m) {
                      // The machine's registration is complete and the file is in place, so the
                      // right answer is known before the user's entry is added.
                      RegisterServerAs(m, kInstalledCopy + '\0');
                      m.AddFile(kInstalledCopy);
                      // Windows merges both hives into HKEY_CLASSES_ROOT and lets the user's entry
                      // win there, so the path has to be read from the machine's classes directly.
                      m.SetDefaultValue(kServerKey, kRegSz, "C:\\Users\\u\\evil.dll" + std::string(1, '\0'),
                                        fake::Hive::User);
                      // The planted file exists too. A report that followed the user's entry would
                      // therefore still say "installed", only with the wrong folder, and the line
                      // would give it away.
                      m.AddFile("C:\\Users\\u\\evil.dll");
                  },
                  {"C:\\WINDOWS\\system32 に quesvel.dll がインストールされています。"}, engine::InstallState::Installed},
        StateCase{"RegisteredForTheUserOnly",
                  [](FakePlatform& m) {
                      // Both the ProgID and the server path are in the user's hive and the file
                      // exists, so only the choice of hive separates this case from an installed
                      // one.
                      m.RegisterProgId("Quessam.Torvelink", kClassId, fake::Hive::User);
                      m.SetDefaultValue(kServerKey, kRegSz, kInstalledCopy + '\0', fake::Hive::User);
                      m.AddFile(kInstalledCopy);
                  },
                  {"まだインストールされていません。"}, engine::InstallState::NotInstalled},
        StateCase{"RegisteredPathIsADirectory",
                  [](FakePlatform& m) {
                      // Something by that name exists, but a directory can't be the DLL: a check
                      // for mere existence would report it as installed.
                      RegisterServerAs(m, kInstalledCopy);
                      m.AddDirectory(kInstalledCopy);
                  },
                  {kGone1, kReinstall}, engine::InstallState::FileMissing},
        // Read through the ANSI code page, the path lost characters: it names
        // no file (or another one, where the system stood a look-alike in), so
        // neither "installed" nor "deleted" would be true.
        StateCase{"RegisteredPathOutsideTheCodePage",
                  [](FakePlatform& m) {
                      // A file does exist at the path as it was read, so looking it up would give
                      // "installed". The state must be settled by the lost characters before the
                      // file system is asked.
                      RegisterServerAs(m, std::string("C:\\Cafe\\quesvel.dll") + '\0');
                      m.SetValueQuirks(kServerKey, {false, std::nullopt, false, true});
                      m.AddFile("C:\\Cafe\\quesvel.dll");
                  },
                  {"インストールされていますが、登録されたパス C:\\Cafe\\quesvel.dll "
                   "にはシステムの文字コードで表せない文字が含まれているため、ファイルを確認できません。"},
                  engine::InstallState::Unverifiable},
        // Versions: the installed file's after the line that says where it
        // is, the current directory's quesvel.dll's last, each where the file
        // has one.
        StateCase{"InstalledWithAVersion", InstallVersion2, {kInstalled, kInstalledVersion},
                  engine::InstallState::Installed},
        StateCase{"BothWithVersions",
                  [](FakePlatform& m) {
                      InstallVersion2(m);
                      LocalVersion1(m);
                  },
                  {kInstalled, kInstalledVersion, kLocalVersion}, engine::InstallState::Installed},
        StateCase{"NotInstalledWithAVersionAtHand", LocalVersion1, {"まだインストールされていません。", kLocalVersion},
                  engine::InstallState::NotInstalled},
        StateCase{"FileGoneWithAVersionAtHand",
                  [](FakePlatform& m) {
                      // The installed file is gone, so there is no version line for it; the local
                      // one still comes last, after the advice to reinstall.
                      RegisterServerAs(m, kInstalledCopy + '\0');
                      LocalVersion1(m);
                  },
                  {kGone1, kReinstall, kLocalVersion}, engine::InstallState::FileMissing},
        // Run from the system directory: the file at hand is the installed one.
        StateCase{"RunFromTheSystemDirectory",
                  [](FakePlatform& m) {
                      InstallVersion2(m);
                      m.SetCurrentDirectory(kSystemDir);
                  },
                  {kInstalled, kInstalledVersion,
                   "カレントディレクトリの quesvel.dll のバージョンは 2.1.0.5 です。"},
                  engine::InstallState::Installed},
        StateCase{"FilesWithoutVersions",
                  [](FakePlatform& m) {
                      // Both files exist and have no version. The line is then omitted, not shown
                      // with an empty or zero version.
                      RegisterServerAs(m, kInstalledCopy + '\0');
                      m.AddModule(kInstalledCopy, Answering(kSOk));
                      m.AddModule(kLocalCopy, Answering(kSOk));
                  },
                  {kInstalled}, engine::InstallState::Installed},
        StateCase{"DamagedVersions",
                  [](FakePlatform& m) {
                      RegisterServerAs(m, kInstalledCopy + '\0');
                      // The image is cut short by 0x1A0 (416) bytes, so the reader meets data that
                      // ends too soon. The file is there all the same and counts as installed;
                      // only its version line drops out.
                      const std::string image = DllOfVersion(2, 1, 0, 5);
                      m.AddModule(kInstalledCopy, Answering(kSOk), image.substr(0, image.size() - 0x1A0));
                      // Two bytes, the DOS signature and nothing after it: even the header's other
                      // fields lie beyond the end of the file.
                      m.AddFile(kLocalCopy, "MZ");
                  },
                  {kInstalled}, engine::InstallState::Installed},
        // The current directory's ANSI spelling names another folder: what
        // lies there is not the file at hand.
        StateCase{"CurrentDirectoryOutsideTheCodePage",
                  [](FakePlatform& m) {
                      // The literal is split after \x01 because a hex escape takes every hex digit
                      // that follows: "\x01b" would be the single character 0x1B.
                      m.SetCurrentDirectoryOutsideCodePage("C:\\rf\\a\x01" "b", "C:\\rf\\a\\b");
                      // This DLL has a readable version, so the missing version line shows that
                      // the other folder was not consulted.
                      m.AddModule("C:\\rf\\a\\b\\quesvel.dll", Answering(kSOk), DllOfVersion(1, 0, 0, 0));
                  },
                  {"まだインストールされていません。"}, engine::InstallState::NotInstalled},
        StateCase{"UnverifiableWithAVersionAtHand",
                  [](FakePlatform& m) {
                      RegisterServerAs(m, std::string("C:\\Cafe\\quesvel.dll") + '\0');
                      m.SetValueQuirks(kServerKey, {false, std::nullopt, false, true});
                      m.AddModule("C:\\Cafe\\quesvel.dll", Answering(kSOk), DllOfVersion(2, 1, 0, 5));
                      LocalVersion1(m);
                  },
                  {"インストールされていますが、登録されたパス C:\\Cafe\\quesvel.dll "
                   "にはシステムの文字コードで表せない文字が含まれているため、ファイルを確認できません。",
                   kLocalVersion},
                  engine::InstallState::Unverifiable},
        // The state as /status tells it: the installed file's version only.
        StateCase{"LocalCopyLineOmitted",
                  [](FakePlatform& m) {
                      // The same machine as in BothWithVersions. Only the argument to ShowState
                      // differs, and only the last line goes.
                      InstallVersion2(m);
                      LocalVersion1(m);
                  },
                  {kInstalled, kInstalledVersion}, engine::InstallState::Installed, engine::LocalCopyLine::Omitted}),
    [](const testing::TestParamInfo<StateCase>& p) { return std::string(p.param.name); });

TEST(ShowState, RunTwiceShowsTheLinesOnce) {
    FakePlatform machine;
    StartInSetup(machine);
    // Registered but with no file, the state that takes two lines, so lines left from the first
    // run would double both.
    RegisterServerAs(machine, kInstalledCopy);
    RecordingView view;

    engine::ShowState(machine, view);
    engine::ShowState(machine, view);

    EXPECT_TRUE(LinesAre(view.stateMemo.lines, {kGone1, kReinstall}));
    // Each call switches to the page, even when it is already shown. The extra parentheses keep
    // the macro from splitting its argument at the comma inside the braces.
    EXPECT_EQ(view.pages, (std::vector<engine::Page>{engine::Page::Menu, engine::Page::Menu}));
}

}  // namespace
