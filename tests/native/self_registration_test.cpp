// Loading the DLL, calling its self-registration export and freeing it again.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <tuple>

#include "component_fault.h"
#include "expected_text.h"
#include "fake_platform.h"
#include "machines.h"
#include "self_registration.h"

namespace {

using fake::Action;
using fake::FakePlatform;
using namespace machines;

// One of the two exports with the engine function that calls it and the texts that function
// reports. The same cases run over both, so the two functions can't drift apart.
struct Twin {
    const char* exportName;
    // The parameters are the platform, the DLL's path, the message and the reason it did not load.
    // The last may be null, as ComponentFaultTest passes it.
    bool (*call)(engine::Platform&, const std::string&, std::string*, std::string*);
    // Follows the DLL's path in the message. It goes through Cp932 before it is compared, because
    // the engine's messages are in that code page.
    const char* missingSuffix;  // UTF-8
    const char* failedSuffix;
};

const Twin kRegister{"DllRegisterServer", engine::CallDllRegisterServer, " に DllRegisterServer 関数が見つかりません。",
                     " の DllRegisterServer 関数呼び出しでエラーが返されました。"};
const Twin kUnregister{"DllUnregisterServer", engine::CallDllUnregisterServer,
                       " に DllUnregisterServer 関数が見つかりません。",
                       " の DllUnregisterServer 関数呼び出しでエラーが返されました。"};

// The DLL sits under a folder whose name ends in a 0x5C trail byte.
const std::string kDll = Cp932("C:\\表\\quesvel.dll");

// CannotLoad ends before the export is looked up; Missing and Failed both come after a successful
// load, so the module has to be freed for them too.
enum class Outcome { Success, CannotLoad, Missing, Failed };

struct CallCase {
    // Ends up in the test's name, where GoogleTest takes only letters, digits and underscores, and
    // must be unique in the list.
    const char* name;
    // Puts the DLL (or not) at kDll; the export under test is `exportName`.
    std::function<void(FakePlatform&, const std::string& exportName)> setUp;
    Outcome outcome;
};

// GoogleTest finds these overloads by the argument's namespace; without them it would print the
// parameters as raw bytes in failure messages.
void PrintTo(const Twin& t, std::ostream* os) { *os << t.exportName; }
void PrintTo(const CallCase& c, std::ostream* os) { *os << c.name; }

// Combine crosses the two twins with the eleven cases below, which makes 22 tests.
class SelfRegistrationTest : public testing::TestWithParam<std::tuple<Twin, CallCase>> {};

TEST_P(SelfRegistrationTest, InterpretsTheExportAndFreesTheModule) {
    const Twin& twin = std::get<0>(GetParam());
    const CallCase& c = std::get<1>(GetParam());
    FakePlatform machine;
    c.setUp(machine, twin.exportName);

    // A marker rather than an empty string, so that "not written" can be told from "written as
    // empty".
    std::string message = "untouched";
    std::string reason = "untouched";
    bool succeeded = twin.call(machine, kDll, &message, &reason);

    EXPECT_EQ(succeeded, c.outcome == Outcome::Success);
    // Why it did not load is told only when it did not (what it says: load_failure_test).
    EXPECT_EQ(reason == "untouched", c.outcome != Outcome::CannotLoad) << Readable(reason);
    // Together with the check above: when the load fails, the reason must have been replaced, and
    // by some text.
    EXPECT_FALSE(reason.empty());
    // The message is set on every failure and left alone on success. It begins with the path
    // exactly as passed in, so the 0x5C trail byte in the folder's name has to survive.
    switch (c.outcome) {
    case Outcome::Success: EXPECT_EQ(message, "untouched"); break;
    case Outcome::CannotLoad: EXPECT_EQ(message, kDll + Cp932(" をロードできません。")) << Readable(message); break;
    case Outcome::Missing: EXPECT_EQ(message, kDll + Cp932(twin.missingSuffix)) << Readable(message); break;
    case Outcome::Failed: EXPECT_EQ(message, kDll + Cp932(twin.failedSuffix)) << Readable(message); break;
    }
    // Every module loaded is freed before the call returns, after its export ran.
    EXPECT_EQ(machine.LoadedModuleCount(), 0);
    // A refused load is recorded as well, so Load is expected in each case. For Missing,
    // CallExport is expected too: the fake records the attempt even when the module has no such
    // export.
    std::vector<Action::Kind> expected{Action::Kind::Load};
    if (c.outcome != Outcome::CannotLoad) expected.insert(expected.end(), {Action::Kind::CallExport, Action::Kind::Free});
    std::vector<Action::Kind> done;
    for (const Action& action : machine.Actions()) {
        // Reading the file as data to say why it did not load changes nothing.
        if (action.kind == Action::Kind::ReadFile || action.kind == Action::Kind::ReadSystemDirectory) continue;
        // The order is kept, so a Free before the CallExport fails the comparison, and so does a
        // second Load.
        done.push_back(action.kind);
        EXPECT_EQ(action.path, kDll);
        if (action.kind == Action::Kind::CallExport) {
            EXPECT_EQ(action.argument, twin.exportName);
        }
    }
    EXPECT_EQ(done, expected);
}

// A module with this one export and no other, which returns the given HRESULT.
fake::ModuleScript Exporting(const std::string& exportName, std::int32_t hresult) {
    return WithOnly(exportName, fake::Returns(hresult));
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, SelfRegistrationTest,
    testing::Combine(
        testing::Values(kRegister, kUnregister),
        testing::Values(
            CallCase{"NoFile", [](FakePlatform&, const std::string&) {}, Outcome::CannotLoad},
            CallCase{"NotADll", [](FakePlatform& m, const std::string&) { m.AddFile(kDll, "text"); },
                     Outcome::CannotLoad},
            CallCase{"LoadRefused",
                     [](FakePlatform& m, const std::string& name) {
                         // The export is there and would succeed, so only the refused load can
                         // cause the failure.
                         fake::ModuleScript script = Exporting(name, kSOk);
                         script.loadFails = true;
                         m.AddModule(kDll, script);
                     },
                     Outcome::CannotLoad},
            CallCase{"ExportMissing", [](FakePlatform& m, const std::string&) { m.AddModule(kDll, {}); },
                     Outcome::Missing},
            // The twin's export only: each looks up its own name, not the other's.
            CallCase{"OnlyTheOtherExport",
                     [](FakePlatform& m, const std::string& name) {
                         // For DllRegisterServer the module exports only DllUnregisterServer, and
                         // the reverse. It would return S_OK, so calling the wrong one would show
                         // up as Success.
                         m.AddModule(kDll, Exporting(name == "DllRegisterServer" ? "DllUnregisterServer"
                                                                                  : "DllRegisterServer",
                                                     kSOk));
                     },
                     Outcome::Missing},
            CallCase{"ExportNameInOtherCase",
                     [](FakePlatform& m, const std::string& name) {
                         // Gives "dllRegisterServer" for "DllRegisterServer". Export names are
                         // case-sensitive on Windows, so this one must not be found.
                         std::string lower = name;
                         lower[0] = 'd';
                         m.AddModule(kDll, Exporting(lower, kSOk));
                     },
                     Outcome::Missing},
            CallCase{"SOk", [](FakePlatform& m, const std::string& n) { m.AddModule(kDll, Exporting(n, kSOk)); },
                     Outcome::Success},
            CallCase{"SFalse", [](FakePlatform& m, const std::string& n) { m.AddModule(kDll, Exporting(n, kSFalse)); },
                     Outcome::Success},
            CallCase{"LargestSuccessCode",
                     [](FakePlatform& m, const std::string& n) { m.AddModule(kDll, Exporting(n, 0x7FFFFFFF)); },
                     Outcome::Success},
            CallCase{"EFail", [](FakePlatform& m, const std::string& n) { m.AddModule(kDll, Exporting(n, kEFail)); },
                     Outcome::Failed},
            CallCase{"TopBitOnly",
                     [](FakePlatform& m, const std::string& n) {
                         // An HRESULT fails when its sign bit is set. 0x80000000 is the smallest
                         // 32-bit value, -2147483648, and has no other bit set; 0x7FFFFFFF above
                         // is the last value that still succeeds. A test for particular error
                         // codes, or for anything but S_OK, would get one of the two wrong.
                         m.AddModule(kDll, Exporting(n, static_cast<std::int32_t>(0x80000000u)));
                     },
                     Outcome::Failed})),
    [](const testing::TestParamInfo<std::tuple<Twin, CallCase>>& p) {
        // Yields names such as DllRegisterServer_NoFile.
        return std::string(std::get<0>(p.param).exportName) + "_" + std::get<1>(p.param).name;
    });

// An export that faults while it runs, which is neither a missing export nor a returned error: it
// leaves the call as an exception.
struct FaultCase {
    Twin twin;
    std::uint64_t address;
    const char* message;  // UTF-8, after the DLL's path
};

// The address is printed in decimal here: 0x00401000 appears as 4198400.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.twin.exportName << " at " << c.address; }

class ComponentFaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(ComponentFaultTest, FreesTheModuleAndThrowsWithPathExportCodeAndAddress) {
    const FaultCase& c = GetParam();
    FakePlatform machine;
    // The exception code is the same for each case, an access violation; only the export and the
    // address vary.
    machine.AddModule(kDll, WithOnly(c.twin.exportName, fake::Faults(0xC0000005u, c.address)));
    std::string message = "untouched";

    try {
        // Null for the reason: a caller that does not want it may leave it out.
        c.twin.call(machine, kDll, &message, nullptr);
        // Returns from the test at once, so the checks after the try block run only when the fault
        // was thrown.
        FAIL() << "the fault did not leave the call";
    } catch (const engine::ComponentFault& fault) {
        // The address has at least eight digits, with leading zeros, as in 0x00401000, and grows
        // when it needs more: 0x7FF812345678 has twelve.
        EXPECT_EQ(std::string(fault.what()), kDll + Cp932(c.message)) << Readable(fault.what());
    }
    // The text travels in the exception alone; the message parameter keeps what the caller had in
    // it.
    EXPECT_EQ(message, "untouched");
    EXPECT_EQ(machine.LoadedModuleCount(), 0);
    // Must be fatal: back() on an empty vector is undefined.
    ASSERT_FALSE(machine.Actions().empty());
    // The module is freed while the exception is on its way out, and nothing is done on the
    // machine after that.
    EXPECT_EQ(machine.Actions().back().kind, Action::Kind::Free);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ComponentFaultTest,
    testing::Values(
        FaultCase{kRegister, 0x10001234u,
                  " の DllRegisterServer 関数の実行中に例外 0xC0000005 がアドレス 0x10001234 で発生しました。"},
        FaultCase{kUnregister, 0x00401000u,
                  " の DllUnregisterServer 関数の実行中に例外 0xC0000005 がアドレス 0x00401000 で発生しました。"},
        // A 64-bit address is shown whole.
        FaultCase{kRegister, 0x00007FF812345678u,
                  " の DllRegisterServer 関数の実行中に例外 0xC0000005 がアドレス 0x7FF812345678 で発生しました。"}));

}  // namespace
