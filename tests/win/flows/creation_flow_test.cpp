// Whether programs can create Quessam.Torvelink once it is installed: a
// program that uses it (the test client) after an install and after an
// uninstall, and what the installer says of components whose class cannot be
// made, in the window and in unattended runs; that its check, which loads the
// component in a process of its own, never keeps the file from the next run.
#include <windows.h>
#include <tlhelp32.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "flow_fixture.h"
#include "start_process.h"
#include "test_components.h"

namespace flows {
namespace {

using driver::Finished;
using driver::Installer;
using window::ControlId;

const char kInstalledAt[] = "{sys} に quesvel.dll がインストールされています。";

std::vector<const char*> Joined(std::vector<const char*> lines, const std::vector<const char*>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

std::vector<std::string> OutputLines(const std::string& output) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < output.size();) {
        const std::size_t end = output.find("\r\n", at);
        if (end == std::string::npos) break;
        lines.push_back(output.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

std::string Listing(const std::vector<std::string>& lines) {
    std::string listing;
    for (const std::string& line : lines) listing += "  [" + driver::Utf8(line) + "]\n";
    return listing;
}

// The processes this one started (the installer's check, say), by their parent.
std::vector<DWORD> ChildrenOf(DWORD parent) {
    std::vector<DWORD> children;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return children;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID == parent) children.push_back(entry.th32ProcessID);
    }
    CloseHandle(snapshot);
    return children;
}

bool HasModule(DWORD process, const wchar_t* name) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, process);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    MODULEENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Module32FirstW(snapshot, &entry); more && !found; more = Module32NextW(snapshot, &entry)) {
        found = lstrcmpiW(entry.szModule, name) == 0;
    }
    CloseHandle(snapshot);
    return found;
}

// install.exe beside the component in a folder of its own, started with
// switches from another current directory, as a deployment tool starts it.
class Creation : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        distribution_ = scratch_ / "dist";
        work_ = scratch_ / "work";
        platform_test::CreateDirectories(distribution_);
        platform_test::CreateDirectories(work_);
        platform_test::CopyFileTo(driver::ProgramUnderTest(), distribution_ + "\\install.exe");
    }

    Finished Run(const std::wstring& switches) {
        return driver::RunWithSwitches(platform_test::Wide(distribution_ + "\\install.exe"), switches,
                                       platform_test::Wide(work_));
    }

    // A program that uses the component: creates it by its ProgID, calls Echo and reads Version.
    Finished Client() {
        return driver::RunWithSwitches(platform_test::Wide(test_components::Client), L"/create Torvelink",
                                       platform_test::Wide(work_));
    }

    // The unattended run's lines and exit code, with {address} standing for any.
    void ExpectRun(const Finished& run, DWORD exitCode, const std::vector<const char*>& lines) {
        ASSERT_TRUE(run.ended) << "the program did not end";
        EXPECT_EQ(run.exitCode, exitCode);
        const std::vector<std::string> expected = With(ExpectedLines(lines), ExitLine(static_cast<int>(exitCode)));
        std::vector<std::string> asOutput;
        for (const std::string& line : expected) asOutput.push_back(AsOutput(line));
        const std::vector<std::string> actual = OutputLines(run.output);
        EXPECT_TRUE(LinesMatch(actual, asOutput)) << "the output is\n" << Listing(actual) << "instead of\n" << Listing(asOutput);
        EXPECT_TRUE(run.boxes.empty()) << "a message box: " << driver::Utf8(run.boxes.front());
    }

    std::string distribution_;
    std::string work_;
};

TEST_F(Creation, AProgramCreatesTheSampleAfterAnInstallAndNotAfterAnUninstall) {
    PutComponent(test_components::SampleServer, distribution_);
    ExpectRun(Run(L"/install /quiet"), 0, kInstalled);

    Finished client = Client();
    ASSERT_TRUE(client.ended);
    EXPECT_EQ(client.exitCode, 0u);
    EXPECT_EQ(client.output, "Torvelink\r\n1.0\r\n");
    ExpectRun(Run(L"/status /quiet"), 0, InstalledState());

    ExpectRun(Run(L"/uninstall /quiet"), 0, kUninstalled);
    client = Client();
    ASSERT_TRUE(client.ended);
    EXPECT_NE(client.exitCode, 0u);
    EXPECT_EQ(client.output, "");
}

struct Unusable {
    const char* name;
    const char* component;
    const char* reason;  // after 「{bits}のプログラムからは Quessam.Torvelink を作成できません。」
};

void PrintTo(const Unusable& c, std::ostream* os) { *os << c.name; }

class UnusableClass : public Creation, public testing::WithParamInterface<Unusable> {};

// Registered, and no program of this bitness can create it: said after the
// install, which still succeeds; /status answers 4 with the same reason; the
// check, bounded in time, leaves the file free for the uninstall.
TEST_P(UnusableClass, IsSaidAfterTheInstallAndByStatusAndTheUninstallFindsTheFileFree) {
    PutComponent(GetParam().component, distribution_);
    const std::string line = std::string("{bits}のプログラムからは Quessam.Torvelink を作成できません。") + GetParam().reason;

    const DWORD start = GetTickCount();
    ExpectRun(Run(L"/install /quiet"), 0, Joined(kInstalled, {line.c_str()}));
    ExpectRun(Run(L"/status /quiet"), 4, Joined({kInstalledAt}, CreationLines(line.c_str())));
    // Two checks: each start under a minute, each creation under 5 seconds.
    EXPECT_LT(GetTickCount() - start, 2 * 65000u);
    ExpectRun(Run(L"/uninstall /quiet"), 0, kUninstalled);
    EXPECT_FALSE(platform_test::IsFile(SystemCopy()));
}

INSTANTIATE_TEST_SUITE_P(
    Components, UnusableClass,
    testing::Values(Unusable{"NoClassFactory", test_components::NoFactory, "DLL にクラス ファクトリがありません。"},
                    Unusable{"FactoryFaults", test_components::FactoryFaults,
                             "作成中に例外 0xC0000005 がアドレス {address} で発生しました。"},
                    Unusable{"FactoryHangs", test_components::FactoryHangs, "5 秒たっても作成が終わりません。"},
                    Unusable{"NeedsADllLoadedWhenTheClassIsMade", test_components::DelayLoadsMarker,
                             "{sys}\\quesvel.dll が必要とする torvmark.dll が見つかりません。"}),
    [](const testing::TestParamInfo<Unusable>& info) { return std::string(info.param.name); });

// The same component is made where the DLL it loads late is found.
TEST_F(Creation, TheDelayLoadedDllFoundInTheSystemDirectoryLetsProgramsCreateIt) {
    PutComponent(test_components::DelayLoadsMarker, distribution_);
    const std::string marker = SystemDirectory() + "\\" + test_components::MarkerName;
    platform_test::CopyFileTo(test_components::Marker, marker);
    platform_test::FileRemovedAtEnd removed{marker};

    ExpectRun(Run(L"/install /quiet"), 0, kInstalled);
    ExpectRun(Run(L"/status /quiet"), 0, InstalledState());
}

// The window's state page says which programs can create it, once its check
// has ended.
TEST_F(Creation, TheStatePageSaysWhichProgramsCanCreateIt) {
    PutComponent(test_components::SampleServer, distribution_);
    ExpectRun(Run(L"/install /quiet"), 0, kInstalled);

    auto installer = Installer::Start(work_);
    ASSERT_TRUE(installer);
    ExpectMemo(*installer, ControlId::StateMemo, ExpectedLines(InstalledState()));
}

// Where the user's own classes name the component, a program of this user
// would create what their entry names: the elevated check loads nothing.
TEST_F(Creation, WhereTheUsersOwnClassesNameItNothingIsLoaded) {
    PutComponent(test_components::RecordsLoad, distribution_);
    ExpectRun(Run(L"/install /quiet"), 0, kInstalled);
    const std::string loaded = SystemCopy() + ".loaded";
    platform_test::DeleteFileIfThere(loaded);
    SetUsersOwnClass(std::string("Quessam.Torvelink\\CLSID"), OtherProductClassId);

    ExpectRun(Run(L"/status /quiet"), 0,
              Joined({kInstalledAt}, CreationLines(kUsersOwnClasses)));
    EXPECT_FALSE(platform_test::IsFile(loaded)) << "the check loaded the component";
    platform_test::DeleteFileIfThere(loaded);
}

// The check makes the class on a desktop of its own, in a window station
// nobody sees: nothing the component shows meanwhile stands on the user's
// screen, and none of the user's windows reach it.
TEST_F(Creation, TheCheckMakesTheClassOnADesktopOfItsOwn) {
    PutComponent(test_components::RecordsDesktop, distribution_);
    const std::string recorded = SystemCopy() + ".desktop";
    platform_test::FileRemovedAtEnd removed{recorded};

    ExpectRun(Run(L"/install /quiet"), 0, kInstalled);
    ASSERT_TRUE(platform_test::IsFile(recorded)) << "the check did not make the class";
    char station[256] = "";
    GetUserObjectInformationA(GetProcessWindowStation(), UOI_NAME, station, sizeof station - 1, nullptr);
    const std::string where = platform_test::ReadTextFile(recorded);
    EXPECT_NE(where.substr(0, where.find('\\')), station) << "made on " << where;
    EXPECT_NE(where.find('\\'), std::string::npos) << "made on " << where;
}

// A click on Install or Uninstall ends the state page's check first: the
// check of a factory that hangs has the file loaded, and the uninstall would
// find it held.
TEST_F(Creation, AClickEndsTheStatePagesCheckBeforeTheUninstall) {
    PutComponent(test_components::FactoryHangs, distribution_);
    ASSERT_EQ(Run(L"/install /quiet").exitCode, 0u);
    auto installer = Installer::Start(work_);
    ASSERT_TRUE(installer);
    DWORD processId = 0;
    GetWindowThreadProcessId(installer->Window(), &processId);
    bool loaded = false;
    for (const DWORD start = GetTickCount(); !loaded && GetTickCount() - start < driver::WaitLimitMs; Sleep(50)) {
        for (DWORD child : ChildrenOf(processId)) loaded = loaded || HasModule(child, L"quesvel.dll");
    }
    ASSERT_TRUE(loaded) << "the check never loaded the component";

    installer->Click(ControlId::UninstallButton);
    installer->Settle();
    ExpectMemo(*installer, ControlId::InstMemo, ExpectedLines(kUninstalled));
    EXPECT_TRUE(ChildrenOf(processId).empty());
}

// The window's install waits for its check on the window's own thread: while
// a factory that hangs takes its seconds, the window is painted and answers
// (its buttons take no clicks meanwhile), and the run then ends with the line.
TEST_F(Creation, TheWindowAnswersWhileItsInstallWaitsForTheCheck) {
    PutComponent(test_components::FactoryHangs, work_);
    auto installer = Installer::Start(work_);
    ASSERT_TRUE(installer);
    DWORD processId = 0;
    GetWindowThreadProcessId(installer->Window(), &processId);
    installer->Click(ControlId::InstallButton);
    bool creating = false;
    for (const DWORD start = GetTickCount(); !creating && GetTickCount() - start < driver::WaitLimitMs; Sleep(50)) {
        for (DWORD child : ChildrenOf(processId)) creating = creating || HasModule(child, L"quesvel.dll");
    }
    ASSERT_TRUE(creating) << "the install's check never loaded the component";
    DWORD_PTR result = 0;
    EXPECT_NE(SendMessageTimeoutW(installer->Window(), WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result), 0)
        << "the window did not answer while its install waited";
    EXPECT_FALSE(IsWindowEnabled(installer->Control(ControlId::InstBackButton)));

    installer->Settle();
    ExpectMemo(*installer, ControlId::InstMemo,
               ExpectedLines(Joined(kInstalled, {"{bits}のプログラムからは Quessam.Torvelink を作成できません。"
                                                 "5 秒たっても作成が終わりません。"})));
}

// Installed and at once uninstalled, in the window (whose state page starts
// its check on the way back) and unattended: nothing of the checks holds
// the file, and no program is named as holding it.
TEST_F(Creation, AnInstallFollowedAtOnceByAnUninstallFindsNoHolder) {
    PutComponent(test_components::SampleServer, work_);
    auto installer = Installer::Start(work_);
    ASSERT_TRUE(installer);
    installer->Click(ControlId::InstallButton);
    installer->Settle();
    ExpectMemo(*installer, ControlId::InstMemo, ExpectedLines(kInstalled));
    installer->Click(ControlId::InstBackButton);
    installer->Click(ControlId::UninstallButton);
    installer->Settle();
    ExpectMemo(*installer, ControlId::InstMemo, ExpectedLines(kUninstalled));
    ExpectCloseEndsTheProgram(*installer);

    PutComponent(test_components::SampleServer, distribution_);
    ExpectRun(Run(L"/install /quiet"), 0, kInstalled);
    ExpectRun(Run(L"/uninstall /quiet"), 0, kUninstalled);
}

// The ProgID's key is one for both bitnesses: the other bitness's uninstall
// may take it while this bitness's class still names its file. /status
// finds that class by its own keys and says programs cannot create it, and
// the uninstall removes it and its file.
TEST_F(Creation, AClassWhoseProgIdIsGoneIsFoundReportedAndUninstalled) {
    PutComponent(test_components::SampleServer, distribution_);
    ExpectRun(Run(L"/install /quiet"), 0, kInstalled);
    ASSERT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "Quessam.Torvelink"), ERROR_SUCCESS);

    ExpectRun(Run(L"/status /quiet"), 4,
              Joined({kInstalledAt}, CreationLines("{bits}のプログラムからは Quessam.Torvelink を作成できません。"
                                                   "ProgID が登録されていません。")));
    ExpectRun(Run(L"/uninstall /quiet"), 0, kUninstalled);
    EXPECT_FALSE(platform_test::IsFile(SystemCopy()));
    EXPECT_FALSE(ClassIsRegistered());
}

// The other view's class (written here as the other bitness's install would)
// keeps the shared ProgID through this bitness's uninstall, and nothing of
// that view is touched.
TEST_F(Creation, TheSamplesUninstallLeavesTheProgIdToTheOtherBitness) {
    if (!driver::SixtyFourBitWindows()) GTEST_SKIP() << "32-bit Windows has no other registry view";
#ifdef _WIN64
    const REGSAM otherView = KEY_WOW64_32KEY;
#else
    const REGSAM otherView = KEY_WOW64_64KEY;
#endif
    const std::string otherKey = std::string("Software\\Classes\\CLSID\\") + test_components::SampleClassId;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (otherKey + "\\InprocServer32").c_str(), 0, nullptr, 0,
                              KEY_WRITE | otherView, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    struct Removed {
        std::string key;
        REGSAM view;
        ~Removed() { RegDeleteKeyExA(HKEY_LOCAL_MACHINE, (key + "\\InprocServer32").c_str(), view, 0);
                     RegDeleteKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), view, 0); }
    } removed{otherKey, otherView};
    PutComponent(test_components::SampleServer, distribution_);
    ExpectRun(Run(L"/install /quiet"), 0, kInstalled);

    ExpectRun(Run(L"/uninstall /quiet"), 0, kUninstalled);
    HKEY progId = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "Quessam.Torvelink\\CLSID", 0, KEY_READ, &progId), ERROR_SUCCESS);
    if (progId) RegCloseKey(progId);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, (otherKey + "\\InprocServer32").c_str(), 0, KEY_READ | otherView, &key),
              ERROR_SUCCESS);
    if (key) RegCloseKey(key);
}

}  // namespace
}  // namespace flows
