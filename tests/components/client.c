/* A program that uses the component, as any COM client on a working PC does:
 *   torvelink_client.exe <DLL> <event>
 * loads the DLL, signals the named event once it has, and keeps the DLL
 * loaded until it is ended. Exit code 1 when the DLL does not load.
 *   torvelink_client.exe /service <DLL>
 * the same as a Windows service (started by the service control manager):
 * loads the DLL, reports itself running, and keeps it until it is stopped. */
#include <windows.h>

static SERVICE_STATUS_HANDLE status_handle;
static SERVICE_STATUS status;
static HANDLE stop;
static LPWSTR service_dll;

static void Report(DWORD state, DWORD exit_code) {
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    status.dwWin32ExitCode = exit_code;
    SetServiceStatus(status_handle, &status);
}

static DWORD WINAPI Control(DWORD control, DWORD type, LPVOID data, LPVOID context) {
    (void)type;
    (void)data;
    (void)context;
    if (control == SERVICE_CONTROL_STOP) SetEvent(stop);
    return NO_ERROR;
}

static void WINAPI ServiceMain(DWORD count, LPWSTR* arguments) {
    status_handle = RegisterServiceCtrlHandlerExW(count > 0 ? arguments[0] : L"", Control, NULL);
    if (!status_handle) return;
    stop = CreateEventW(NULL, TRUE, FALSE, NULL);
    if (!stop || !LoadLibraryW(service_dll)) {
        Report(SERVICE_STOPPED, ERROR_MOD_NOT_FOUND);
        return;
    }
    Report(SERVICE_RUNNING, NO_ERROR);
    WaitForSingleObject(stop, INFINITE);
    Report(SERVICE_STOPPED, NO_ERROR);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int show) {
    (void)instance;
    (void)previous;
    (void)commandLine;
    (void)show;
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments || count < 3) return 2;
    if (lstrcmpW(arguments[1], L"/service") == 0) {
        SERVICE_TABLE_ENTRYW services[] = {{(LPWSTR)L"", ServiceMain}, {NULL, NULL}};
        service_dll = arguments[2];
        return StartServiceCtrlDispatcherW(services) ? 0 : 3;
    }
    if (!LoadLibraryW(arguments[1])) return 1;
    HANDLE loaded = OpenEventW(EVENT_MODIFY_STATE, FALSE, arguments[2]);
    if (loaded) SetEvent(loaded);
    Sleep(INFINITE);
    return 0;
}
