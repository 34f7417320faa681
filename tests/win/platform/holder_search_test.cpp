// The search for the programs that hold a file, where the program is a
// Windows service: named by its service name, not as the program it runs in
// (on Windows, mostly svchost.exe, where one process runs many services).
// The service is the test client in its service mode, which loads the DLL.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scratch.h"
#include "test_components.h"
#include "win32_handles.h"
#include "win32_platform.h"

namespace platform_test {
namespace {

using engine::UniqueServiceHandle;

// The service's state and process once it has left the pending ones.
SERVICE_STATUS_PROCESS SettledStatus(SC_HANDLE service) {
    SERVICE_STATUS_PROCESS status = {};
    for (int round = 0; round < 300; ++round) {
        DWORD needed = 0;
        if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                                  &needed) ||
            (status.dwCurrentState != SERVICE_START_PENDING && status.dwCurrentState != SERVICE_STOP_PENDING)) {
            break;
        }
        Sleep(100);
    }
    return status;
}

TEST(HolderSearchTest, AServiceIsNamedByItsServiceName) {
    ScratchDirectory scratch;
    const std::string dll = scratch / "held.dll";
    CopyFileTo(test_components::SampleServer, dll);
    UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE));
    if (!manager) GTEST_SKIP() << "making a service needs an administrator";
    const std::string name = "TorvelinkTestHolder" + std::to_string(GetCurrentProcessId());
    const std::wstring command = L"\"" + Wide(test_components::Client) + L"\" /service \"" + Wide(dll) + L"\"";
    UniqueServiceHandle service(CreateServiceW(manager.Get(), Wide(name).c_str(), Wide(name).c_str(),
                                               SERVICE_START | SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE,
                                               SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                                               command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(service) << GetLastError();
    EXPECT_TRUE(StartServiceW(service.Get(), 0, nullptr)) << GetLastError();
    const SERVICE_STATUS_PROCESS running = SettledStatus(service.Get());

    std::vector<engine::FileHolder> holders;
    if (running.dwCurrentState == SERVICE_RUNNING) holders = engine::Win32Platform().FindHolders(dll);

    SERVICE_STATUS stopped;
    ControlService(service.Get(), SERVICE_CONTROL_STOP, &stopped);
    SettledStatus(service.Get());
    DeleteService(service.Get());
    ASSERT_EQ(running.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING)) << "the service did not start";
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_EQ(holders[0].program, name);
    EXPECT_EQ(holders[0].processId, running.dwProcessId);
}

}  // namespace
}  // namespace platform_test
