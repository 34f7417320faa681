#include "creation_answer.h"

#include <windows.h>
#include <objbase.h>

#include <cstdint>
#include <string>

#include "creation_check.h"
#include "kernel32_function.h"

namespace creation_check {

namespace {

using engine::CreationRecord;
using engine::CreationStep;

HANDLE answers = INVALID_HANDLE_VALUE;

void Answer(CreationStep step, HRESULT hresult = S_OK, DWORD code = 0, std::uint64_t address = 0) {
    const CreationRecord record{engine::kCreationRecordMagic, step, static_cast<std::int32_t>(hresult), code, address};
    DWORD written = 0;
    WriteFile(answers, &record, sizeof record, &written, nullptr);
}

// Ended at once: the component's DllMain and whatever else would run on the
// way out of the process (a factory that hangs, its threads) are not waited for.
[[noreturn]] void End(UINT exitCode) {
    TerminateProcess(GetCurrentProcess(), exitCode);
    ExitProcess(exitCode);
}

// Asked only for an exception that no handler of the component's took: told,
// and the process ends before the system would show a box or start a debugger.
LONG WINAPI TellFault(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    Answer(CreationStep::Faulted, S_OK, record->ExceptionCode,
           static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(record->ExceptionAddress)));
    End(record->ExceptionCode);
}

// The folders a program started from the system directory searches for a DLL
// it loads by name, this program's own folder left out.
void SearchAsAProgramDoes() {
    using SetDirectories = BOOL(WINAPI*)(DWORD);
    using AddDirectory = void*(WINAPI*)(const wchar_t*);
    auto setDefaultDllDirectories = engine::Kernel32Function<SetDirectories>("SetDefaultDllDirectories");
    auto addDllDirectory = engine::Kernel32Function<AddDirectory>("AddDllDirectory");
    // Windows 7 without the update that brings these keeps its ordinary search.
    if (!setDefaultDllDirectories || !addDllDirectory ||
        !setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_USER_DIRS)) {
        return;
    }
    wchar_t windows[MAX_PATH];
    const UINT length = GetSystemWindowsDirectoryW(windows, MAX_PATH);
    if (length > 0 && length < MAX_PATH) addDllDirectory(windows);
    std::wstring path(GetEnvironmentVariableW(L"PATH", nullptr, 0), L'\0');
    if (!path.empty()) path.resize(GetEnvironmentVariableW(L"PATH", &path[0], static_cast<DWORD>(path.size())));
    for (std::size_t start = 0; start < path.size();) {
        std::size_t end = path.find(L';', start);
        if (end == std::wstring::npos) end = path.size();
        std::wstring folder = path.substr(start, end - start);
        if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"') folder = folder.substr(1, folder.size() - 2);
        // Only a full path: a relative one would name a folder below the current one.
        const bool full = (folder.size() >= 3 && folder[1] == L':' && folder[2] == L'\\') || folder.compare(0, 2, L"\\\\") == 0;
        if (full) addDllDirectory(folder.c_str());
        start = end + 1;
    }
}

// The component's code runs on a desktop of its own, in a window station that
// nobody sees, made before anything of this process has a window: nothing it
// shows can stand on the user's screen while the check waits, nor can the
// user's windows reach it. A window station that shows nothing also needs no
// display driver (Wine then connects to no display), which makes the check
// start sooner. Where one cannot be made, the check runs on the desktop it
// was started on.
void OnADesktopOfItsOwn() {
    wchar_t name[48];
    wsprintfW(name, L"Torvelink-%lu-%lu", GetCurrentProcessId(), GetTickCount());
    // Never one made by someone else under the same name.
    HWINSTA station = CreateWindowStationW(name, CWF_CREATE_ONLY, WINSTA_ALL_ACCESS, nullptr);
    if (!station) return;
    HWINSTA started = GetProcessWindowStation();
    if (!SetProcessWindowStation(station)) {
        CloseWindowStation(station);
        return;
    }
    HDESK desktop = CreateDesktopW(L"Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    if (!desktop || !SetThreadDesktop(desktop)) {
        if (desktop) CloseDesktop(desktop);
        SetProcessWindowStation(started);
        CloseWindowStation(station);
    }
    // Both stay open for the life of the process, which is the check's.
}

bool UsersClassesHold(const std::wstring& subKey) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, (L"Software\\Classes\\" + subKey).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

}  // namespace

int RunCreationCheck(const std::string& pipeHandle) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    std::uintptr_t value = 0;
    for (char c : pipeHandle) {
        if (c < '0' || c > '9') return 2;
        value = value * 10 + static_cast<std::uintptr_t>(c - '0');
    }
    answers = reinterpret_cast<HANDLE>(value);
    if (pipeHandle.empty() || GetFileType(answers) != FILE_TYPE_PIPE) return 2;
    SetUnhandledExceptionFilter(TellFault);
    SearchAsAProgramDoes();
    OnADesktopOfItsOwn();

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::wstring progId = L"Quessam.Torvelink";
    CLSID classId;
    if (UsersClassesHold(progId)) {
        Answer(CreationStep::UsersOwnClasses);
        End(0);
    }
    const HRESULT found = CLSIDFromProgID(progId.c_str(), &classId);
    if (FAILED(found)) {
        Answer(CreationStep::ProgIdUnknown, found);
        End(0);
    }
    wchar_t text[40];
    // The class id's key, in this program's view of the user's classes (a
    // 32-bit program's is their Wow6432Node).
    if (StringFromGUID2(classId, text, 40) > 0 && UsersClassesHold(std::wstring(L"CLSID\\") + text)) {
        Answer(CreationStep::UsersOwnClasses);
        End(0);
    }
    Answer(CreationStep::AboutToCreate);
    IUnknown* object = nullptr;
    const HRESULT created =
        CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IUnknown), reinterpret_cast<void**>(&object));
    if (SUCCEEDED(created) && object) {
        object->Release();
        Answer(CreationStep::Created);
    } else {
        Answer(CreationStep::Failed, FAILED(created) ? created : E_POINTER);
    }
    End(0);
}

}  // namespace creation_check
