// The 32-bit fault boundary under an RtlUnwind that behaves as Windows' does.
//
// Windows' x86 RtlUnwind returns with EBX, ESI and EDI as the unwound handlers
// left them; Wine's happens to keep them, so under plain Wine a boundary that
// relies on them would pass and still fail on Windows. This program makes Wine
// behave as Windows does, for its whole run: before any test, it points its own
// import of RtlUnwind (the one the boundary calls) at a stand-in that calls the
// real one and then returns with EBX, ESI, EDI and EBP overwritten.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "component_fault.h"
#include "lookup.h"
#include "registration_fixture.h"
#include "self_registration.h"
#include "test_components.h"
#include "win32_platform.h"

extern "C" {
void* UnwinderTestRealRtlUnwind;
volatile LONG UnwinderTestTrashingUnwinds;
void __stdcall UnwinderTestTrashingRtlUnwind(void*, void*, EXCEPTION_RECORD*, void*);
}

asm(R"(
    .text
    .globl _UnwinderTestTrashingRtlUnwind@16
_UnwinderTestTrashingRtlUnwind@16:
    pushl 16(%esp)
    pushl 16(%esp)
    pushl 16(%esp)
    pushl 16(%esp)
    call *_UnwinderTestRealRtlUnwind
    lock incl _UnwinderTestTrashingUnwinds
    movl $0xDEAD0B0B, %ebx
    movl $0xDEAD051E, %esi
    movl $0xDEAD0ED1, %edi
    movl $0xDEAD0EB0, %ebp
    ret $16
)");

namespace platform_test {
namespace {

namespace tc = test_components;

// The slot of this program's import address table that holds RtlUnwind.
void** ImportSlot(const char* functionName) {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return nullptr;
    for (auto* dll = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); dll->Name; ++dll) {
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), functionName) == 0) {
                return reinterpret_cast<void**>(&slots->u1.Function);
            }
        }
    }
    return nullptr;
}

bool InstallTrashingUnwinder() {
    void** slot = ImportSlot("RtlUnwind");
    if (!slot) return false;
    DWORD protection;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection)) return false;
    UnwinderTestRealRtlUnwind = *slot;
    *slot = reinterpret_cast<void*>(&UnwinderTestTrashingRtlUnwind);
    VirtualProtect(slot, sizeof *slot, protection, &protection);
    return true;
}

// Before main, so that it holds for every test of the run.
const bool TrashingUnwinderInstalled = InstallTrashingUnwinder();

bool IsLoaded(const std::string& path) { return GetModuleHandleA(path.c_str()) != nullptr; }

// The file name of the module whose image holds `address`; empty when none does.
std::string ModuleNameAt(std::uint64_t address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<const char*>(static_cast<std::uintptr_t>(address)), &module)) {
        return "";
    }
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(module, path, sizeof path);
    std::string name(path, length);
    return name.substr(name.find_last_of("\\/") + 1);
}

class TrashingUnwinder : public RegistrationTest {
protected:
    void SetUp() override {
        RegistrationTest::SetUp();
        ASSERT_TRUE(TrashingUnwinderInstalled) << "this program imports no RtlUnwind to stand in for";
    }
    engine::Win32Platform platform_;
};

TEST_F(TrashingUnwinder, FaultIsReportedOnceAtTheComponentsAddressEveryTime) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto module = platform_.LoadModule(tc::RegisterFaults);
        ASSERT_NE(module, nullptr);
        LONG unwindsBefore = UnwinderTestTrashingUnwinds;

        engine::ExportOutcome outcome = module->CallExport("DllRegisterServer");
        EXPECT_EQ(outcome.kind, engine::ExportOutcome::Kind::Faulted);
        EXPECT_EQ(outcome.faultCode, 0xC0000005u);
        // Inside the component's image, not inside the boundary's own code.
        EXPECT_EQ(ModuleNameAt(outcome.faultAddress), "quesvel_register_faults.dll");
        EXPECT_EQ(UnwinderTestTrashingUnwinds, unwindsBefore + 1) << "the boundary did not unwind through RtlUnwind";

        module.reset();
        EXPECT_FALSE(IsLoaded(tc::RegisterFaults));
    }
}

TEST_F(TrashingUnwinder, ProceduresReportEachFaultOnceAndCarryOn) {
    struct Case {
        const char* path;
        bool unregister;
        const char* code;
    } cases[] = {
        {tc::RegisterFaults, false, "0xC0000005"},
        {tc::UnregisterFaults, true, "0xE06D7363"},
    };
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path);
            int faults = 0;
            std::string message;
            try {
                c.unregister ? engine::CallDllUnregisterServer(platform_, c.path, &message)
                             : engine::CallDllRegisterServer(platform_, c.path, &message);
            } catch (const engine::ComponentFault& fault) {
                ++faults;
                EXPECT_NE(std::string(fault.what()).find(c.code), std::string::npos) << fault.what();
            }
            EXPECT_EQ(faults, 1);
            EXPECT_EQ(message, "");
            EXPECT_FALSE(IsLoaded(c.path));
        }
    }
    // The process is whole: C++ exceptions still unwind, and a good component still works.
    EXPECT_THROW(throw std::runtime_error("after the faults"), std::runtime_error);
    std::string message;
    ASSERT_TRUE(engine::CallDllRegisterServer(platform_, tc::SampleServer, &message)) << message;
    std::string registered;
    ASSERT_TRUE(engine::FindRegisteredServer(platform_, &registered));
    EXPECT_EQ(registered, tc::SampleServer);
    EXPECT_TRUE(engine::CallDllUnregisterServer(platform_, tc::SampleServer, &message)) << message;
}

}  // namespace
}  // namespace platform_test
