/* A program that uses the component, as any COM client on a working PC does:
 *   torvelink_client.exe <DLL> <event>
 * loads the DLL, signals the named event once it has, and keeps the DLL
 * loaded until it is ended. Exit code 1 when the DLL does not load.
 *   torvelink_client.exe /service <DLL>
 * the same as a Windows service (started by the service control manager):
 * loads the DLL, reports itself running, and keeps it until it is stopped.
 *   torvelink_client.exe /create <text>
 * creates Quessam.Torvelink as a script does (by its ProgID, through
 * IDispatch), calls Echo(text) and reads Version, and writes both to its
 * standard output, one line each (UTF-8). Exit code 0 when Echo gave the text
 * back; the failing HRESULT of the step that failed otherwise, or 1 when it
 * gave something else. */
#include <windows.h>
#include <oleauto.h>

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

static void WriteLine(const wchar_t* text) {
    char line[1024];
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, line, sizeof line - 2, NULL, NULL);
    DWORD written;
    if (length <= 0) return;
    line[length - 1] = '\r';
    line[length] = '\n';
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, (DWORD)length + 1, &written, NULL);
}

/* Calls the method or reads the property `name` of the object, with one
 * argument or none; the result as a string in *result. */
static HRESULT Call(IDispatch* object, LPOLESTR name, WORD flags, VARIANT* argument, VARIANT* result) {
    DISPID id;
    DISPPARAMS parameters = {argument, NULL, argument ? 1u : 0u, 0};
    HRESULT status = object->lpVtbl->GetIDsOfNames(object, &IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(status)) return status;
    VariantInit(result);
    status = object->lpVtbl->Invoke(object, id, &IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters, result, NULL, NULL);
    if (FAILED(status)) return status;
    return VariantChangeType(result, result, 0, VT_BSTR);
}

static int Create(LPCWSTR text) {
    CLSID classId;
    IDispatch* object = NULL;
    VARIANT argument, echoed, version;
    HRESULT status = CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    int exitCode = 1;
    if (FAILED(status)) return (int)status;
    status = CLSIDFromProgID(L"Quessam.Torvelink", &classId);
    if (SUCCEEDED(status)) {
        status = CoCreateInstance(&classId, NULL, CLSCTX_INPROC_SERVER, &IID_IDispatch, (void**)&object);
    }
    if (SUCCEEDED(status)) {
        VariantInit(&argument);
        argument.vt = VT_BSTR;
        argument.bstrVal = SysAllocString(text);
        status = Call(object, (LPOLESTR)L"Echo", DISPATCH_METHOD, &argument, &echoed);
        if (SUCCEEDED(status)) {
            WriteLine(echoed.bstrVal);
            if (lstrcmpW(echoed.bstrVal, text) == 0) exitCode = 0;
            VariantClear(&echoed);
            status = Call(object, (LPOLESTR)L"Version", DISPATCH_PROPERTYGET, NULL, &version);
            if (SUCCEEDED(status)) {
                WriteLine(version.bstrVal);
                VariantClear(&version);
            }
        }
        VariantClear(&argument);
        object->lpVtbl->Release(object);
    }
    CoUninitialize();
    return FAILED(status) ? (int)status : exitCode;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR commandLine, int show) {
    (void)instance;
    (void)previous;
    (void)commandLine;
    (void)show;
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments || count < 3) return 2;
    if (lstrcmpW(arguments[1], L"/create") == 0) return Create(arguments[2]);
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
