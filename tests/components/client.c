/* A program that uses the component, as any COM client on a working PC does:
 *   torvelink_client.exe <DLL> <event>
 * loads the DLL, signals the named event once it has, and keeps the DLL
 * loaded until it is ended. Exit code 1 when the DLL does not load. */
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int show) {
    (void)instance;
    (void)previous;
    (void)commandLine;
    (void)show;
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments || count < 3) return 2;
    if (!LoadLibraryW(arguments[1])) return 1;
    HANDLE loaded = OpenEventW(EVENT_MODIFY_STATE, FALSE, arguments[2]);
    if (loaded) SetEvent(loaded);
    Sleep(INFINITE);
    return 0;
}
