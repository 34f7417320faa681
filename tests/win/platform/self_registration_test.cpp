// The self-registration calls on real DLLs: each test component's export runs
// in this process through the platform layer, and whatever it does or returns,
// the DLL is unloaded afterwards and the process carries on.
#include <windows.h>

#include <psapi.h>

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "component_fault.h"
#include "lookup.h"
#include "registration_fixture.h"
#include "scratch.h"
#include "self_registration.h"
#include "texts.h"
#include "win32_platform.h"

namespace platform_test {
namespace {

namespace tc = test_components;

// GetModuleHandleA adds no reference, so asking does not keep the DLL mapped. Given a full path,
// it does not match a module of the same name loaded from another folder.
bool IsLoaded(const std::string& path) { return GetModuleHandleA(path.c_str()) != nullptr; }

// The base fixture has cleared the registration and entered a COM apartment before each test body.
// The helpers then run the procedures and the lookup over one platform object, so what a component
// wrote is read back the way the engine finds it.
class SelfRegistrationTest : public RegistrationTest {
protected:
    bool Register(const std::string& path, std::string* message) {
        return engine::CallDllRegisterServer(platform_, path, message);
    }
    bool Unregister(const std::string& path, std::string* message) {
        return engine::CallDllUnregisterServer(platform_, path, message);
    }
    // The placeholder can't equal a component's path, so one EXPECT_EQ checks both whether a
    // server is registered and which one, and prints either clearly.
    std::string RegisteredPath() {
        std::string path;
        return engine::FindRegisteredServer(platform_, &path) ? path : "(not registered)";
    }
    engine::Win32Platform platform_;
};

TEST_F(SelfRegistrationTest, SampleRegistersItselfAndUnregistersAgain) {
    std::string message;
    ASSERT_TRUE(Register(tc::SampleServer, &message)) << message;
    EXPECT_EQ(message, "");
    EXPECT_EQ(RegisteredPath(), tc::SampleServer);
    EXPECT_FALSE(IsLoaded(tc::SampleServer));

    ASSERT_TRUE(Unregister(tc::SampleServer, &message)) << message;
    EXPECT_EQ(RegisteredPath(), "(not registered)");
    // Removing what is already gone is no failure.
    EXPECT_TRUE(Unregister(tc::SampleServer, &message)) << message;
    EXPECT_FALSE(IsLoaded(tc::SampleServer));
}

TEST_F(SelfRegistrationTest, CopyInTheSystemDirectoryRegistersItsOwnPath) {
    // What the installer does: copy into the system directory, register from there.
    const std::string installed = platform_.ReadSystemDirectory() + "\\quesvel.dll";
    // Made before the copy, so the file goes even when an ASSERT returns early. After the explicit
    // removal below it finds nothing to delete, which is harmless.
    FileRemovedAtEnd cleanup{installed};
    ASSERT_TRUE(platform_.CopyFileOver(tc::SampleServer, installed));
    std::string message;
    ASSERT_TRUE(Register(installed, &message)) << message;
    EXPECT_EQ(RegisteredPath(), installed);
    EXPECT_TRUE(platform_.FileExists(RegisteredPath()));
    // Both files have the same contents, so this shows that the component registered where it was
    // loaded from, not where it was copied from.
    EXPECT_FALSE(platform_.IsSameFile(RegisteredPath(), tc::SampleServer));

    ASSERT_TRUE(Unregister(installed, &message)) << message;
    EXPECT_FALSE(IsLoaded(installed));
    // Also shows that the DLL was released: Windows does not delete a file that is still mapped as
    // an image.
    EXPECT_TRUE(platform_.RemoveFile(installed));
}

TEST_F(SelfRegistrationTest, OutcomesOfEachComponent) {
    struct Case {
        const char* name;
        std::string path;
        bool unregister;
        bool succeeds;
        const char* suffix;  // the message after the path when the call fails
        // Whether the lookup should find c.path afterwards. The unregister case expects nothing
        // because the registration is cleared before each case, not because the component removed
        // it.
        bool leavesRegistration;
    } cases[] = {
        {"S_FALSE is success", tc::RegisterSFalse, false, true, nullptr, true},
        {"E_FAIL", tc::RegisterEFail, false, false, text::RegisterFailedSuffix, false},
        {"no DllRegisterServer", tc::WithoutRegister, false, false, text::RegisterExportMissingSuffix, false},
        {"an exception handled inside the export", tc::ProbesMemory, false, true, nullptr, true},
        {"unregister E_FAIL", tc::UnregisterEFail, true, false, text::UnregisterFailedSuffix, false},
        {"not a DLL", tc::NotADll, false, false, text::CannotLoadSuffix, false},
        {"no such file", std::string(tc::Directory) + "\\no_such_component.dll", false, false,
         text::CannotLoadSuffix, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases that succeed leave their registration behind; without this the E_FAIL case would
        // find the one written by the S_FALSE case before it.
        RemoveRegistration();
        std::string message;
        bool succeeded = c.unregister ? Unregister(c.path, &message) : Register(c.path, &message);
        EXPECT_EQ(succeeded, c.succeeds);
        // A null suffix stands for a call that succeeds, whose message must stay empty. Otherwise
        // the message is exactly the path as passed in, followed by the suffix.
        EXPECT_EQ(message, c.suffix ? c.path + c.suffix : "");
        EXPECT_EQ(RegisteredPath(), c.leavesRegistration ? c.path : "(not registered)");
        // Holds for failed calls as well, so a component that returns an error must be unloaded
        // just like one that succeeds.
        EXPECT_FALSE(IsLoaded(c.path));
    }
}

TEST_F(SelfRegistrationTest, FaultInsideTheExportIsThrownAfterTheDllIsFreed) {
    struct Case {
        const char* name;
        const char* path;
        bool unregister;
        // The exception code as it must appear in the fault's text. An access violation and a C++
        // exception leaving the DLL both arrive as structured exceptions, so the two cases share
        // one check.
        const char* code;
    } cases[] = {
        {"access violation in DllRegisterServer", tc::RegisterFaults, false, "0xC0000005"},
        {"C++ exception out of DllUnregisterServer", tc::UnregisterFaults, true, "0xE06D7363"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Twice: the boundary holds for every call, not just the first.
        for (int round = 0; round < 2; ++round) {
            std::string message;
            try {
                c.unregister ? Unregister(c.path, &message) : Register(c.path, &message);
                // Reached only if the call returns, whatever its result: a fault must surface as
                // an exception, not as an ordinary failure.
                ADD_FAILURE() << "no fault reported";
            } catch (const engine::ComponentFault& fault) {
                std::string what = fault.what();
                // Path, export name and code are searched for separately, so the wording around
                // them can change without breaking the test.
                EXPECT_NE(what.find(c.path), std::string::npos) << what;
                EXPECT_NE(what.find(c.unregister ? "DllUnregisterServer" : "DllRegisterServer"), std::string::npos)
                    << what;
                EXPECT_NE(what.find(c.code), std::string::npos) << what;
            }
            // Declared outside the try so that it can be checked after the throw: a fault travels
            // in the exception alone and leaves the message untouched.
            EXPECT_EQ(message, "");
            EXPECT_FALSE(IsLoaded(c.path));
        }
    }
    // The process is whole: C++ exceptions still unwind, and a good component still works.
    EXPECT_THROW(throw std::runtime_error("after the fault"), std::runtime_error);
    std::string message;
    EXPECT_TRUE(Register(tc::SampleServer, &message)) << message;
    EXPECT_EQ(RegisteredPath(), tc::SampleServer);
}

// Below the procedures: what the platform layer itself reports for one export call.
class ExportCallTest : public testing::Test {
protected:
    // These tests use the plain gtest base, so no COM apartment is entered and no registration is
    // cleared for them.
    engine::Win32Platform platform_;
};

TEST_F(ExportCallTest, ModuleStaysLoadedUntilItsOwnerGoes) {
    auto module = platform_.LoadModule(tc::SampleServer);
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(IsLoaded(tc::SampleServer));
    // Like the registration exports, DllCanUnloadNow takes no arguments and returns an HRESULT, so
    // it can go through CallExport; S_OK means the DLL has no objects in use.
    engine::ExportOutcome outcome = module->CallExport("DllCanUnloadNow");
    EXPECT_EQ(outcome.kind, engine::ExportOutcome::Kind::Returned);
    EXPECT_EQ(outcome.hresult, S_OK);
    // The module object owns the load, so dropping it must unmap the DLL.
    module.reset();
    EXPECT_FALSE(IsLoaded(tc::SampleServer));
}

TEST_F(ExportCallTest, AccessViolationIsReportedWithItsAddressInsideTheDll) {
    auto module = platform_.LoadModule(tc::RegisterFaults);
    ASSERT_NE(module, nullptr);
    MODULEINFO image{};
    // The handle from GetModuleHandleA is not owned; the image stays mapped, and its range valid,
    // because module is held to the end of the test.
    ASSERT_TRUE(GetModuleInformation(GetCurrentProcess(), GetModuleHandleA(tc::RegisterFaults), &image, sizeof image));
    auto base = reinterpret_cast<std::uintptr_t>(image.lpBaseOfDll);

    engine::ExportOutcome outcome = module->CallExport("DllRegisterServer");
    EXPECT_EQ(outcome.kind, engine::ExportOutcome::Kind::Faulted);
    EXPECT_EQ(outcome.faultCode, 0xC0000005u);
    EXPECT_GE(outcome.faultAddress, base);
    // The end is exclusive: with a base of 0x10000000 and a size of 0x6000, 0x10005FFF is the last
    // address accepted.
    EXPECT_LT(outcome.faultAddress, base + image.SizeOfImage);

    // The same module, called again after its fault, still answers.
    outcome = module->CallExport("DllCanUnloadNow");
    EXPECT_EQ(outcome.kind, engine::ExportOutcome::Kind::Returned);
    EXPECT_EQ(outcome.hresult, S_OK);
}

}  // namespace
}  // namespace platform_test
