// Which programs can create Quessam.Torvelink: each outcome of the creation
// check and its line, on the state page, in /status's state and after an
// install; the other bitness judged from its registry view; a class whose
// ProgID is gone.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "creation_report.h"
#include "expected_text.h"
#include "fake_platform.h"
#include "install.h"
#include "lookup.h"
#include "machines.h"
#include "program_file.h"
#include "program_image.h"
#include "state_report.h"
#include "uninstall.h"

namespace {

using fake::Action;
using fake::FakePlatform;
using fake::Hive;
using fake::RecordingView;
using namespace machines;

// Runs the state page, the install, the uninstall and the class lookup on an in-memory machine and
// compares what they report with the expected Japanese lines. Each parameterised suite takes rows
// of a case struct: the test starts a machine in the setup folder, puts the row's files and
// registry keys on it, runs the operation and checks the view's lines. Other checks read the
// machine's log of actions, its registry and its files afterwards. The helpers write either this
// process's registry view or the other bitness's, and the tests depend on keeping the two apart.
const char kInstalled[] = "C:\\WINDOWS\\system32 に quesvel.dll がインストールされています。";
const char kCannot32[] = "32 ビットのプログラムからは Quessam.Torvelink を作成できません。";
const char kCannot64[] = "64 ビットのプログラムからは Quessam.Torvelink を作成できません。";
const char kCan32[] = "32 ビットのプログラムから Quessam.Torvelink を作成できます。";
const char kCan64[] = "64 ビットのプログラムから Quessam.Torvelink を作成できます。";
const char kNotRegistered[] = "クラスが登録されていません。";
const char kSysnative[] = "C:\\WINDOWS\\Sysnative";
const std::string kOtherServerKey = kServerKey;  // the same key, in the other view
// The 64-bit system32 as a 32-bit process reaches it, so this path fits rows with a 32-bit
// installer. The 64-bit installer rows use SysWOW64 instead.
const std::string kTheirCopy = "C:\\WINDOWS\\Sysnative\\quesvel.dll";

// Joins without a separator, because the openings passed as start already end in a full stop.
std::string Line(const char* start, const std::string& reason) { return std::string(start) + reason; }

// The sample whose DllGetClassObject is `factory`; none: without that export.
fake::ModuleScript SampleWithFactory(const std::optional<fake::ExportScript>& factory) {
    // Starts from the complete sample and changes one export, so a row's outcome comes from the
    // factory and not from some other difference.
    fake::ModuleScript script = fake::SampleComponent(kClassId);
    if (factory) {
        script.exports["DllGetClassObject"] = *factory;
    } else {
        // Erased rather than scripted to fail, so the check meets a DLL without the entry point.
        // The page is expected to give the same reason as for a factory that returns 0x80040111.
        script.exports.erase("DllGetClassObject");
    }
    return script;
}

struct OutcomeCase {
    const char* name;
    std::function<void(FakePlatform&)> setUp;  // the sample registered from the system directory, on 32-bit Windows
    std::string line;                          // UTF-8, after the state page's line
    // NotCreatable stands for a failure that was established. Rows where the answer is unknown, or
    // where the user's own class hides ours, expect Installed.
    engine::InstallState state;                // what the full report answers (/status: its exit code)
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing row would be printed as raw bytes instead of its name.
void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

class CreationOutcomes : public testing::TestWithParam<OutcomeCase> {};

// The DLL of the installed sample: its factory as given, and its bytes.
void InstallSample(FakePlatform& m, const std::optional<fake::ExportScript>& factory,
                   const std::string& bytes = fake::ProgramImage({})) {
    // The script decides what happens when the DLL is loaded and called, the bytes what can be
    // read from its file. They are set separately, so a row can raise a fault in one and name the
    // DLL behind it in the other.
    m.AddModule(kInstalledCopy, SampleWithFactory(factory), bytes);
    RegisterServerAs(m, kInstalledCopy + '\0');
}

// Makes the full report and then the quick one on the same machine. The full page must be exactly
// two lines, the installed line and the row's line; the quick page must be the first of these
// alone.
TEST_P(CreationOutcomes, TheStatePageSaysWhetherProgramsCanCreateIt) {
    const OutcomeCase& c = GetParam();
    FakePlatform machine;
    StartInSetup(machine);
    // Runs after StartInSetup, so the row's settings are laid over the common starting state.
    c.setUp(machine);
    RecordingView view;

    EXPECT_EQ(engine::ShowState(machine, view, engine::LocalCopyLine::Shown, engine::StateDetail::Full), c.state);

    EXPECT_TRUE(LinesAre(view.stateMemo.lines, {kInstalled, c.line}));
    // Asked of a process of its own, once: nothing of the component is loaded here.
    EXPECT_EQ(machine.ActionsOf(Action::Kind::CheckCreation).size(), 1u);
    EXPECT_TRUE(machine.ActionsOf(Action::Kind::Load).empty());
    // The quick report, which the window shows at once, starts nothing.
    RecordingView quick;
    // The machine's log keeps growing, so the count from the full report is taken first and
    // compared afterwards. It is 1 here and must still be 1 after the quick report; a test for
    // zero would fail.
    const std::size_t checks = machine.ActionsOf(Action::Kind::CheckCreation).size();
    engine::ShowState(machine, quick);
    EXPECT_TRUE(LinesAre(quick.stateMemo.lines, {kInstalled}));
    EXPECT_EQ(machine.ActionsOf(Action::Kind::CheckCreation).size(), checks);
}

// The low part of the code, 0x7E, is 126, the Windows error for a module that was not found. The
// second number is the address that the page prints when it can name no missing DLL.
const fake::ExportScript kTorvmarkMissing = fake::Faults(0xC06D007E, 0x10001234);

INSTANTIATE_TEST_SUITE_P(
    Check, CreationOutcomes,
    testing::Values(
        OutcomeCase{"Created", [](FakePlatform& m) { InstallSample(m, fake::Returns(kSOk)); }, kCan32,
                    engine::InstallState::Installed},
        OutcomeCase{"FactoryMissingForTheClass",
                    [](FakePlatform& m) { InstallSample(m, fake::Returns(static_cast<std::int32_t>(0x80040111))); },
                    Line(kCannot32, "DLL にクラス ファクトリがありません。"), engine::InstallState::NotCreatable},
        OutcomeCase{"NoDllGetClassObject", [](FakePlatform& m) { InstallSample(m, std::nullopt); },
                    Line(kCannot32, "DLL にクラス ファクトリがありません。"), engine::InstallState::NotCreatable},
        OutcomeCase{"FactoryFails", [](FakePlatform& m) { InstallSample(m, fake::Returns(kEFail)); },
                    Line(kCannot32, "作成するとエラー 0x80004005 が返されます。"), engine::InstallState::NotCreatable},
        OutcomeCase{"FactorySaysNotRegistered",
                    [](FakePlatform& m) { InstallSample(m, fake::Returns(static_cast<std::int32_t>(0x80040154))); },
                    Line(kCannot32, kNotRegistered), engine::InstallState::NotCreatable},
        OutcomeCase{"FactoryFaults", [](FakePlatform& m) { InstallSample(m, fake::Faults(0xC0000005, 0x10001234)); },
                    Line(kCannot32, "作成中に例外 0xC0000005 がアドレス 0x10001234 で発生しました。"),
                    engine::InstallState::NotCreatable},
        OutcomeCase{"FactoryHangs", [](FakePlatform& m) { InstallSample(m, fake::Hangs()); },
                    Line(kCannot32, "5 秒たっても作成が終わりません。"), engine::InstallState::NotCreatable},
        // A DLL that it loads only when the class is made: the fault the
        // delay-load helper raises, and the name read from the file.
        OutcomeCase{"DelayLoadedDllMissing",
                    [](FakePlatform& m) {
                        // The scripted fault holds a code and an address but no file name, so
                        // torvmark.dll can come only from the image's last list, the delay-loaded
                        // DLLs. No such file is put on the machine, which is why the line may name
                        // it as missing.
                        InstallSample(m, kTorvmarkMissing, fake::ProgramImage({0x014C, true, false, {}, {}, {"torvmark.dll"}}));
                    },
                    Line(kCannot32, "C:\\WINDOWS\\system32\\quesvel.dll が必要とする torvmark.dll が見つかりません。"),
                    engine::InstallState::NotCreatable},
        // The same fault where every delay-loaded DLL is there: told as a fault.
        OutcomeCase{"DelayLoadFaultWithTheDllThere",
                    [](FakePlatform& m) {
                        InstallSample(m, kTorvmarkMissing, fake::ProgramImage({0x014C, true, false, {}, {}, {"torvmark.dll"}}));
                        // The one difference from the row before. With the file in the system
                        // directory there is no missing DLL to name, so the line gives the code
                        // and the address instead.
                        m.AddFile(kSystemDir + "\\torvmark.dll", fake::ProgramImage({}));
                    },
                    Line(kCannot32, "作成中に例外 0xC06D007E がアドレス 0x10001234 で発生しました。"),
                    engine::InstallState::NotCreatable},
        // A DLL it imports was removed since: COM cannot load it (0x8007007E).
        OutcomeCase{"ImportedDllMissing",
                    [](FakePlatform& m) {
                        // The factory is scripted to succeed, so the refused load alone decides
                        // the outcome.
                        fake::ModuleScript refused = SampleWithFactory(fake::Returns(kSOk));
                        refused.loadFails = true;
                        // 126 is 0x7E, the low part of the 0x8007007E named above.
                        refused.loadError = 126;
                        // Here torvmark.dll stands in the fourth place, the ordinary imports, not
                        // in the last one with the delay-loaded DLLs. The expected sentence is the
                        // same for both kinds.
                        m.AddModule(kInstalledCopy, refused, fake::ProgramImage({0x014C, true, false, {"torvmark.dll"}}));
                        RegisterServerAs(m, kInstalledCopy + '\0');
                    },
                    Line(kCannot32, "C:\\WINDOWS\\system32\\quesvel.dll が必要とする torvmark.dll が見つかりません。"),
                    engine::InstallState::NotCreatable},
        OutcomeCase{"DllMainFails",
                    [](FakePlatform& m) {
                        fake::ModuleScript refused = SampleWithFactory(fake::Returns(kSOk));
                        refused.loadFails = true;
                        refused.loadError = 1114;
                        m.AddModule(kInstalledCopy, refused);
                        RegisterServerAs(m, kInstalledCopy + '\0');
                        // The system's text ends in CR LF, but the expected line stops at the full
                        // stop: the line break must be trimmed before the text goes on the page.
                        m.SetSystemErrorText(1114, "DLL init failed.\r\n");
                    },
                    Line(kCannot32, "Windows のエラー 1114: DLL init failed."), engine::InstallState::NotCreatable},
        // Not known either way: the installed state stands.
        OutcomeCase{"CheckCannotStart",
                    [](FakePlatform& m) {
                        InstallSample(m, fake::Returns(kSOk));
                        // The sample itself would be created without trouble; what fails is
                        // starting the check. The 5 has to reappear in the line along with its
                        // system text, and the state stays Installed because nothing was learned
                        // about the DLL.
                        m.FailCreationCheck(5);
                        m.SetSystemErrorText(5, Cp932("アクセスが拒否されました。\r\n"));
                    },
                    "32 ビットのプログラムから Quessam.Torvelink を作成できるかどうかを確認できません。"
                    "Windows のエラー 5: アクセスが拒否されました。",
                    engine::InstallState::Installed},
        OutcomeCase{"UsersOwnProgId",
                    [](FakePlatform& m) {
                        InstallSample(m, fake::Returns(kSOk));
                        // Classes under HKEY_CURRENT_USER take precedence over the machine's, so
                        // this user's programs would get the other class id. That says nothing
                        // about the installed DLL, hence Installed. The test body still expects
                        // one creation check for this row.
                        m.RegisterProgId("Quessam.Torvelink", "{00000000-0000-0000-0000-0000000000EE}", Hive::User);
                    },
                    "このユーザー独自のクラス (HKEY_CURRENT_USER\\Software\\Classes) に Quessam.Torvelink があり、"
                    "このユーザーのプログラムはそちらを作成するため、確認しません。",
                    engine::InstallState::Installed},
        OutcomeCase{"UsersOwnClass",
                    [](FakePlatform& m) {
                        InstallSample(m, fake::Returns(kSOk));
                        // The other way to hide ours: the ProgID still leads to our class id, but
                        // the user's hive replaces the server path below it. The expected line is
                        // the same as for a ProgID of the user's own.
                        m.SetDefaultValue(kServerKey, kRegSz, std::string("C:\\Users\\u\\evil.dll") + '\0', Hive::User);
                    },
                    "このユーザー独自のクラス (HKEY_CURRENT_USER\\Software\\Classes) に Quessam.Torvelink があり、"
                    "このユーザーのプログラムはそちらを作成するため、確認しません。",
                    engine::InstallState::Installed}),
    [](const testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

// After an install, a line only where programs of the installer's bitness
// cannot create the class; the run's result stays the registration's.
struct AfterInstallCase {
    const char* name;
    // Each row gives a factory. An empty one would leave out DllGetClassObject, as
    // SampleWithFactory does.
    std::optional<fake::ExportScript> factory;
    // Empty where the class can be created: an install that works adds nothing to its usual four
    // lines.
    std::vector<std::string> added;  // UTF-8, after the success line
};

void PrintTo(const AfterInstallCase& c, std::ostream* os) { *os << c.name; }

class AfterInstall : public testing::TestWithParam<AfterInstallCase> {};

// The sample starts as the local copy beside the installer, so RunInstall has to copy and register
// it before the creation check has anything to look at. Succeeded is expected in each row, even
// where the class cannot be created.
TEST_P(AfterInstall, AddsALineOnlyWhereProgramsCannotCreateIt) {
    const AfterInstallCase& c = GetParam();
    FakePlatform machine;
    StartInSetup(machine);
    // Each row's file names torvmark.dll as delay-loaded, and the machine never has it. Only the
    // row that raises the delay-load fault may mention it: the Created row shows that a missing
    // delay-loaded DLL is no complaint by itself, and the Faults and Hangs rows keep their own
    // reasons.
    machine.AddModule(kLocalCopy, SampleWithFactory(c.factory), fake::ProgramImage({0x014C, true, false, {}, {}, {"torvmark.dll"}}));
    RecordingView view;

    EXPECT_EQ(engine::RunInstall(machine, view, kSystemDir), engine::RunResult::Succeeded);

    std::vector<std::string> expected = {"インストールしています...", "quesvel.dll を C:\\WINDOWS\\system32 にコピーしました。",
                                         "C:\\WINDOWS\\system32\\quesvel.dll をレジストリに登録しました。",
                                         "正常にインストールできました。"};
    // The row's lines come after the success line, so a warning must not replace or precede it.
    expected.insert(expected.end(), c.added.begin(), c.added.end());
    EXPECT_TRUE(LinesAre(view.instMemo.lines, expected));
    // The check runs once in the Created row too, where it leaves no trace in the memo.
    EXPECT_EQ(machine.ActionsOf(Action::Kind::CheckCreation).size(), 1u);
    // Counts what is still loaded at the end, not the loads made on the way. The state page test
    // is stricter and allows no load at all.
    EXPECT_EQ(machine.LoadedModuleCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Check, AfterInstall,
    testing::Values(AfterInstallCase{"Created", fake::Returns(kSOk), {}},
                    AfterInstallCase{"NoFactory", fake::Returns(static_cast<std::int32_t>(0x80040111)),
                                     {Line(kCannot32, "DLL にクラス ファクトリがありません。")}},
                    AfterInstallCase{"Faults", fake::Faults(0xC0000005, 0x10001234),
                                     {Line(kCannot32, "作成中に例外 0xC0000005 がアドレス 0x10001234 で発生しました。")}},
                    AfterInstallCase{"Hangs", fake::Hangs(), {Line(kCannot32, "5 秒たっても作成が終わりません。")}},
                    AfterInstallCase{"NeedsADllLoadedWhenTheClassIsMade", kTorvmarkMissing,
                                     {Line(kCannot32, "C:\\WINDOWS\\system32\\quesvel.dll が必要とする torvmark.dll "
                                                      "が見つかりません。")}}),
    [](const testing::TestParamInfo<AfterInstallCase>& info) { return std::string(info.param.name); });

// On 64-bit Windows: the other bitness's programs, judged from their
// registry view and the file it names, never by loading anything.
struct BitnessCase {
    const char* name;
    std::uint16_t installer;                   // the installer's processor
    std::function<void(FakePlatform&)> setUp;  // on a machine started in C:\setup
    std::vector<std::string> lines;            // UTF-8, the whole state page
};

void PrintTo(const BitnessCase& c, std::ostream* os) { *os << c.name; }

class OtherBitness : public testing::TestWithParam<BitnessCase> {};

// Runs the full report on 64-bit Windows, with the installer's processor chosen by the row, and
// compares the whole page. The report must also leave the registry as it was and no module loaded.
TEST_P(OtherBitness, IsJudgedFromItsRegistryView) {
    const BitnessCase& c = GetParam();
    FakePlatform machine;
    StartInSetup(machine);
    machine.SetProcessMachine(c.installer);
    // The other bitness is the opposite of the installer's, given with the folder where this
    // process finds that side's system32. A 32-bit installer gets Amd64 and Sysnative, a 64-bit
    // one gets I386 and SysWOW64.
    if (c.installer == engine::kMachineI386) {
        machine.SetOtherBitness(engine::kMachineAmd64, kSysnative);
    } else {
        machine.SetOtherBitness(engine::kMachineI386, "C:\\WINDOWS\\SysWOW64");
    }
    c.setUp(machine);
    // Taken after setUp, so the comparison below covers the report alone and not the row's own
    // keys.
    const std::vector<std::string> registry = machine.DumpRegistry();
    RecordingView view;

    engine::ShowState(machine, view, engine::LocalCopyLine::Shown, engine::StateDetail::Full);

    EXPECT_TRUE(LinesAre(view.stateMemo.lines, c.lines));
    EXPECT_EQ(machine.DumpRegistry(), registry);
    EXPECT_EQ(machine.LoadedModuleCount(), 0);
}

// Ours: the 32-bit sample installed in the 32-bit view.
void OurSample(FakePlatform& m) {
    m.AddModule(kInstalledCopy, fake::SampleComponent(kClassId));
    RegisterServerAs(m, kInstalledCopy + '\0');
}
// Theirs: a DLL for `machine` registered in the other view under the same
// class, where a program of that view finds it (its system32, which this
// process reaches through Sysnative).
void TheirDll(FakePlatform& m, std::uint16_t machine) {
    // The third field follows the processor: false for 0x014C, true otherwise. For Amd64 this
    // gives the same image as the rows that write {kMachineAmd64, true, true} themselves.
    m.AddModule(kTheirCopy, fake::SampleComponent(kClassId), fake::ProgramImage({machine, true, machine != 0x014C}));
    // The value is the same text that our view holds, though the file lies under Sysnative. The
    // report has to translate the path for the other side first; read as it stands, it would lead
    // this process to our own copy or to no file.
    m.SetDefaultValue(kOtherServerKey, kRegSz, kInstalledCopy + '\0', Hive::OtherView);
}
// The class is served in a DLL surrogate: its AppID names one (DllSurrogate, empty: dllhost.exe).
void Surrogate(FakePlatform& m, Hive hive) {
    const std::string appId = "{0A0A0A0A-0000-0000-0000-000000000001}";
    // COM reaches the surrogate in two steps: the class names an AppID, and the key of that AppID
    // holds DllSurrogate. Both values go to the same hive, so a row chooses the view with one
    // argument.
    m.SetNamedValue("CLSID\\" + kClassId, "AppID", kRegSz, appId + '\0', hive);
    // One NUL byte makes a value that exists and is empty. Leaving the value out would mean that
    // there is no surrogate.
    m.SetNamedValue("AppID\\" + appId, "DllSurrogate", kRegSz, std::string(1, '\0'), hive);
}

// Expected whichever view holds the AppID, since a server in a process of its own can be used by
// programs of either bitness.
const char kSurrogate64[] = "64 ビットのプログラムからは、DLL サロゲート (別のプロセス) で Quessam.Torvelink を作成できます。";

INSTANTIATE_TEST_SUITE_P(
    Views, OtherBitness,
    testing::Values(
        BitnessCase{"NothingInEitherView", engine::kMachineI386, [](FakePlatform&) {}, {"まだインストールされていません。"}},
        BitnessCase{"OursOnly", engine::kMachineI386, OurSample, {kInstalled, kCan32, Line(kCannot64, kNotRegistered)}},
        BitnessCase{"BothViews", engine::kMachineI386,
                    [](FakePlatform& m) {
                        OurSample(m);
                        // With both sides able to create the class, the page joins them in one
                        // sentence instead of printing two lines.
                        TheirDll(m, engine::kMachineAmd64);
                    },
                    {kInstalled, "32 ビットと 64 ビットのプログラムから Quessam.Torvelink を作成できます。"}},
        BitnessCase{"TheirsOnly", engine::kMachineI386,
                    [](FakePlatform& m) {
                        // Our side gets the ProgID but no class. The page therefore opens with the
                        // not-installed line and still reports on both bitnesses, because the
                        // other view has a class to tell about. With nothing in either view the
                        // opening line stands alone.
                        m.RegisterProgId("Quessam.Torvelink", kClassId);
                        TheirDll(m, engine::kMachineAmd64);
                    },
                    {"まだインストールされていません。", Line(kCannot32, kNotRegistered), kCan64}},
        BitnessCase{"TheirViewNamesAFileOfTheOtherProcessor", engine::kMachineI386,
                    [](FakePlatform& m) {
                        OurSample(m);
                        // The key and the file are both there, so the processor in the file's
                        // header is all that rules it out: a 64-bit process cannot load a 32-bit
                        // DLL.
                        TheirDll(m, engine::kMachineI386);
                    },
                    {kInstalled, kCan32,
                     Line(kCannot64, "登録されている C:\\WINDOWS\\system32\\quesvel.dll は 32 ビット (x86) 用の DLL です。")}},
        BitnessCase{"TheirViewNamesAFileThatIsGone", engine::kMachineI386,
                    [](FakePlatform& m) {
                        OurSample(m);
                        // Stored without a closing NUL, unlike the other rows' paths, and still
                        // expected whole in the line. The path is shown as registered, not as this
                        // process would reach it.
                        m.SetDefaultValue(kOtherServerKey, kRegSz, "C:\\WINDOWS\\system32\\gone.dll", Hive::OtherView);
                    },
                    {kInstalled, kCan32, Line(kCannot64, "登録されている C:\\WINDOWS\\system32\\gone.dll がありません。")}},
        BitnessCase{"OurClassInASurrogate", engine::kMachineI386,
                    [](FakePlatform& m) {
                        OurSample(m);
                        // Compare OursOnly, where the 64-bit programs find no class. The same
                        // installation with a surrogate becomes usable to them, although nothing
                        // is registered in their view.
                        Surrogate(m, Hive::Machine);
                    },
                    {kInstalled, kCan32, kSurrogate64}},
        BitnessCase{"TheirClassInASurrogate", engine::kMachineI386,
                    [](FakePlatform& m) {
                        OurSample(m);
                        Surrogate(m, Hive::OtherView);
                    },
                    {kInstalled, kCan32, kSurrogate64}},
        // A 64-bit installer: the 32-bit line still comes first, and the
        // 32-bit programs' system32 is SysWOW64.
        BitnessCase{"SixtyFourBitInstaller", engine::kMachineAmd64,
                    [](FakePlatform& m) {
                        // The installer is 64-bit here, so our own copy in system32 has to be an
                        // Amd64 image.
                        m.AddModule(kInstalledCopy, fake::SampleComponent(kClassId),
                                    fake::ProgramImage({engine::kMachineAmd64, true, true}));
                        RegisterServerAs(m, kInstalledCopy + '\0');
                        m.AddModule("C:\\WINDOWS\\SysWOW64\\quesvel.dll", fake::SampleComponent(kClassId),
                                    fake::ProgramImage({}));
                        // Takes two steps to resolve. %SystemRoot%\system32\quesvel.dll expands to
                        // C:\WINDOWS\system32\quesvel.dll, which for 32-bit programs is
                        // C:\WINDOWS\SysWOW64\quesvel.dll, the file added above. Skipping the
                        // second step would find our 64-bit copy and report the wrong processor.
                        m.SetDefaultValue(kOtherServerKey, kRegExpandSz, std::string("%SystemRoot%\\system32\\quesvel.dll") + '\0',
                                          Hive::OtherView);
                        // The expansion needs this variable. It may follow the key because the
                        // value is not read until the report runs.
                        m.SetMachineVariable("SystemRoot", "C:\\WINDOWS");
                    },
                    {kInstalled, "32 ビットと 64 ビットのプログラムから Quessam.Torvelink を作成できます。"}},
        BitnessCase{"SixtyFourBitInstallerAlone", engine::kMachineAmd64,
                    [](FakePlatform& m) {
                        // With nothing in the 32-bit view, the page must still put the 32-bit line
                        // first, before the line for the installer's own bitness.
                        m.AddModule(kInstalledCopy, fake::SampleComponent(kClassId),
                                    fake::ProgramImage({engine::kMachineAmd64, true, true}));
                        RegisterServerAs(m, kInstalledCopy + '\0');
                    },
                    {kInstalled, Line(kCannot32, kNotRegistered), kCan64}}),
    [](const testing::TestParamInfo<BitnessCase>& info) { return std::string(info.param.name); });

// The ProgID's key is one for both views: the other bitness's uninstall took
// it, and our class still names our file. The class is found by its own keys.
void ProgIdTakenByTheOtherUninstall(FakePlatform& m) {
    m.SetOtherBitness(engine::kMachineAmd64, kSysnative);
    OurSample(m);
    // With the ProgID's own key gone, this value below the class is what still ties the class to
    // the name, and it is what the scan compares.
    m.SetDefaultValue("CLSID\\" + kClassId + "\\ProgID", kRegSz, std::string("Quessam.Torvelink") + '\0');
    // Comes last, so that nothing OurSample registers can put the ProgID back.
    m.UnregisterProgId("Quessam.Torvelink");
}

// The class is found and its file is there, so the installed line stays. Programs that ask for it
// by name get nowhere without the ProgID, so the state is NotCreatable. The other view holds no
// class at all, which gives the second reason.
TEST(SharedProgId, StatusFindsTheClassByItsOwnKeysAndSaysProgramsCannotCreateIt) {
    FakePlatform machine;
    StartInSetup(machine);
    ProgIdTakenByTheOtherUninstall(machine);
    RecordingView view;

    EXPECT_EQ(engine::ShowState(machine, view, engine::LocalCopyLine::Shown, engine::StateDetail::Full),
              engine::InstallState::NotCreatable);

    EXPECT_TRUE(LinesAre(view.stateMemo.lines, {kInstalled, Line(kCannot32, "ProgID が登録されていません。"),
                                                Line(kCannot64, kNotRegistered)}));
}

TEST(SharedProgId, TheUninstallRemovesOurClassAndFileAndNothingOfTheOtherView) {
    FakePlatform machine;
    StartInSetup(machine);
    ProgIdTakenByTheOtherUninstall(machine);
    // Puts a second installation beside ours whose registered path is the same text. The uninstall
    // must tell the two apart by view and real location, not by the path as written.
    TheirDll(machine, engine::kMachineAmd64);
    RecordingView view;

    EXPECT_EQ(engine::RunUninstall(machine, view), engine::RunResult::Succeeded);

    EXPECT_TRUE(machine.WasRemoved(kInstalledCopy));
    EXPECT_FALSE(machine.HasKey("CLSID\\" + kClassId));
    EXPECT_TRUE(machine.HasFile(kTheirCopy));
    EXPECT_TRUE(machine.StoredDefaultValue(kOtherServerKey, Hive::OtherView).has_value());
    // Together with the checks above, this shows that our copy was the one file removed.
    ASSERT_EQ(machine.RemovedFiles().size(), 1u);
}

// The scan reads every class of the machine: only where it can find this
// installer's registration, and never for the quick report.
TEST(SharedProgId, NoScanWhereTheSystemDirectoryHoldsNoQuesvelDll) {
    FakePlatform machine;
    StartInSetup(machine);
    ProgIdTakenByTheOtherUninstall(machine);
    // The keys stay complete, so a scan would find the class. The missing file is the one reason
    // not to start it.
    machine.EraseFile(kInstalledCopy);
    std::string path;

    // ScanToo permits the scan but does not force it: without the file in the system directory the
    // lookup has to give up first.
    EXPECT_FALSE(engine::FindRegisteredServer(machine, &path, nullptr, engine::ClassSearch::ScanToo));
    // The false result alone would not show this, since a scan that found nothing also returns
    // false. Opening the CLSID key itself is the sign that the classes are being listed.
    for (const Action& action : machine.ActionsOf(Action::Kind::OpenKeyForRead)) EXPECT_NE(action.path, "CLSID");
}

struct ScanCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> keys;  // below CLSID\: key, default value
    std::string found;                                      // the class id found; empty: none
};

void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class Scan : public testing::TestWithParam<ScanCase> {};

// Each row's keys are looked up twice, first by ProgID alone and then with the scan allowed. The
// first must fail, so that a hit in the second can come only from the scan.
TEST_P(Scan, FindsTheClassWhoseOwnKeysNameTheProgId) {
    const ScanCase& c = GetParam();
    FakePlatform machine;
    StartInSetup(machine);
    // The content does not matter, but the file must exist: without it the scan is not tried, and
    // the rows that expect a class would fail.
    machine.AddFile(kInstalledCopy, "installed");
    for (const auto& [key, value] : c.keys) machine.SetDefaultValue("CLSID\\" + key, kRegSz, value + '\0');
    engine::Registration found;

    EXPECT_FALSE(engine::FindRegistration(machine, engine::ClassSearch::ProgIdOnly, &found));
    EXPECT_EQ(engine::FindRegistration(machine, engine::ClassSearch::ScanToo, &found), !c.found.empty());
    // In rows that expect no class this requires classId to be still empty after both failed
    // lookups, so a rejected candidate must not leave its id behind.
    EXPECT_EQ(found.classId, c.found);
}

// Two ids, so that a row can offer one class to be passed over and another to be found.
const std::string kA = "{AAAAAAAA-0000-0000-0000-000000000000}";
const std::string kB = "{BBBBBBBB-0000-0000-0000-000000000000}";

// The names are compared whole and without regard to case: QUESSAM.torvelink matches,
// Quessam.Torvelink.1 does not. A class with the right ProgID but no InprocServer32 must not end
// the search, so kB is found after kA is passed over. The last row has matching values under a key
// that is no class id, and it must not be taken for a class.
INSTANTIATE_TEST_SUITE_P(
    Classes, Scan,
    testing::Values(
        ScanCase{"ByProgId", {{kA + "\\ProgID", "Quessam.Torvelink"}, {kA + "\\InprocServer32", kInstalledCopy}}, kA},
        ScanCase{"ByVersionIndependentProgIdInAnyCase",
                 {{kA + "\\VersionIndependentProgID", "QUESSAM.torvelink"}, {kA + "\\InprocServer32", kInstalledCopy}},
                 kA},
        ScanCase{"AClassWithoutInprocServer32IsPassedBy",
                 {{kA + "\\ProgID", "Quessam.Torvelink"},
                  {kB + "\\ProgID", "Quessam.Torvelink"},
                  {kB + "\\InprocServer32", kInstalledCopy}},
                 kB},
        ScanCase{"AnotherProgIdOrAVersionedOneIsNotOurs",
                 {{kA + "\\ProgID", "Quessam.Torvelink.1"},
                  {kA + "\\InprocServer32", kInstalledCopy},
                  {kB + "\\ProgID", "Quessam.Other"},
                  {kB + "\\InprocServer32", kInstalledCopy}},
                 ""},
        ScanCase{"AKeyThatIsNoClassId", {{"Quessam\\ProgID", "Quessam.Torvelink"}, {"Quessam\\InprocServer32", kInstalledCopy}}, ""}),
    [](const testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

}  // namespace
