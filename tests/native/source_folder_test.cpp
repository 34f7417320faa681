// Where an unattended run takes quesvel.dll from: the program's own folder,
// and whether an uninstall needs its source folder at all.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "fake_platform.h"
#include "machines.h"
#include "source_folder.h"

namespace {

using fake::FakePlatform;
using unattended::Action;
using namespace machines;

TEST(ProgramFolderTest, KeepsTheBackslashOfARoot) {
    const std::pair<const char*, const char*> cases[] = {
        // "C:" would be drive C's current directory, wherever that is.
        {"C:\\install.exe", "C:\\"},
        {"d:\\install.exe", "d:\\"},
        {"C:\\a\\install.exe", "C:\\a"},
        {"C:\\配布 フォルダ\\install.exe", "C:\\配布 フォルダ"},
        {"\\\\server\\share\\install.exe", "\\\\server\\share\\"},
        {"\\\\server\\share\\torvelink\\install.exe", "\\\\server\\share\\torvelink"},
        {"\\\\?\\C:\\install.exe", "\\\\?\\C:\\"},
        {"\\\\?\\d:\\install.exe", "\\\\?\\d:\\"},
        {"\\\\?\\UNC\\server\\share\\install.exe", "\\\\?\\UNC\\server\\share\\"},
        {"install.exe", ""},
    };
    for (const auto& [program, folder] : cases) EXPECT_EQ(unattended::ProgramFolder(program), folder) << program;
}

struct SourceCase {
    const char* name;
    Action action;
    std::function<void(FakePlatform&)> setUp;  // on a machine with nothing installed
    bool needed;
};

void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }

class NeedsSourceFolderTest : public testing::TestWithParam<SourceCase> {};

TEST_P(NeedsSourceFolderTest, OnlyWhenTheRunTakesSomethingFromIt) {
    const SourceCase& c = GetParam();
    FakePlatform machine;
    StartInSetup(machine);
    c.setUp(machine);
    EXPECT_EQ(unattended::NeedsSourceFolder(machine, c.action), c.needed);
    // Asking changes nothing and loads nothing.
    for (const fake::Action& action : machine.Actions()) EXPECT_EQ(action.kind, fake::Action::Kind::OpenKeyForRead);
}

void Installed(FakePlatform& m) {
    m.AddModule(kInstalledCopy, Answering(kSOk));
    RegisterServerAs(m, kInstalledCopy + '\0');
}

INSTANTIATE_TEST_SUITE_P(
    Runs, NeedsSourceFolderTest,
    testing::Values(SourceCase{"Install", Action::Install, Installed, true},
                    SourceCase{"Status", Action::Status, [](FakePlatform&) {}, false},
                    SourceCase{"UninstallWithTheFileInPlace", Action::Uninstall, Installed, false},
                    SourceCase{"UninstallOfNothing", Action::Uninstall, [](FakePlatform&) {}, false},
                    // The local copy must remove the registration left behind.
                    SourceCase{"UninstallWithTheFileGone", Action::Uninstall,
                               [](FakePlatform& m) { RegisterServerAs(m, kInstalledCopy + '\0'); }, true},
                    // A bare name is the copy in the current directory: the source folder.
                    SourceCase{"UninstallOfABareName", Action::Uninstall,
                               [](FakePlatform& m) {
                                   m.AddModule(kLocalCopy, Answering(kSOk));
                                   RegisterServerAs(m, std::string("quesvel.dll") + '\0');
                               },
                               true},
                    // The uninstall refuses it whatever the folder holds.
                    SourceCase{"UninstallOfAPathOutsideTheCodePage", Action::Uninstall,
                               [](FakePlatform& m) {
                                   RegisterServerAs(m, "C:\\a\\b\\quesvel.dll" + std::string(1, '\0'));
                                   fake::ValueQuirks lossy;
                                   lossy.storedOutsideCodePage = true;
                                   m.SetValueQuirks(kServerKey, lossy);
                               },
                               false}),
    [](const testing::TestParamInfo<SourceCase>& p) { return std::string(p.param.name); });

}  // namespace
