/*
 * Starts a helper program that loads a DLL and reports over a named event, whose name goes on its
 * command line. End kills the helper and clears the handle, so the destructor may call End again.
 */
#include "client_process.h"

#include "scratch.h"
#include "start_process.h"
#include "test_components.h"

namespace platform_test {

ClientProcess::ClientProcess(const std::string& path) {
    static int clients = 0;
    const std::wstring event =
        L"Local\\Torvelink.Client." + std::to_wstring(GetCurrentProcessId()) + L"." + std::to_wstring(++clients);
    HANDLE loaded = CreateEventW(nullptr, TRUE, FALSE, event.c_str());
    if (!loaded) return;
    const std::wstring client = Wide(test_components::Client);
    const std::wstring commandLine = L"\"" + client + L"\" \"" + Wide(path) + L"\" " + event;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (win_test::StartProcess(client.c_str(), commandLine, FALSE, 0, nullptr, &startup, &started)) {
        CloseHandle(started.hThread);
        process_ = started.hProcess;
        processId_ = started.dwProcessId;
        // Signalled once the DLL is loaded; the process ends at once where it is not.
        HANDLE either[] = {loaded, process_};
        // With both signalled the lower index wins, so the event decides; an early exit or 30
        // seconds without either gives false.
        loaded_ = WaitForMultipleObjects(2, either, FALSE, 30000) == WAIT_OBJECT_0;
    }
    CloseHandle(loaded);
}

void ClientProcess::End() {
    if (!process_) return;
    TerminateProcess(process_, 0);
    // TerminateProcess returns before the process is gone, hence the wait.
    WaitForSingleObject(process_, 30000);
    CloseHandle(process_);
    process_ = nullptr;
}

}  // namespace platform_test
