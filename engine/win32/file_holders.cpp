// Which programs hold a file: the Restart Manager's answer (it sees files
// open as well as loaded, in every session), and, where it names nobody, the
// modules of every process: Wine's Restart Manager answers, but always with
// nobody. A module is known by the path it was loaded from, so a program that
// loaded the file before it was renamed and replaced is named for the new file
// too; it does hold the component, in its older copy.
#include <windows.h>
#include <restartmanager.h>
#include <tlhelp32.h>

#include <algorithm>
#include <map>
#include <vector>

#include "code_pages.h"
#include "file_helpers.h"
#include "win32_handles.h"
#include "win32_platform.h"

namespace engine {

namespace {

// The executable's file name of every process there is, by process id.
std::map<DWORD, std::wstring> ProgramNames() {
    std::map<DWORD, std::wstring> names;
    UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return names;
    PROCESSENTRY32W process = {};
    process.dwSize = sizeof process;
    for (BOOL more = Process32FirstW(snapshot.Get(), &process); more; more = Process32NextW(snapshot.Get(), &process)) {
        names[process.th32ProcessID] = process.szExeFile;
    }
    return names;
}

// The processes that the Restart Manager finds holding the file; false where
// it cannot be asked.
bool AskRestartManager(const std::wstring& path, std::vector<DWORD>* processes) {
    HMODULE manager = LoadLibraryExW(L"rstrtmgr.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!manager) return false;
    using Start = DWORD(WINAPI*)(DWORD*, DWORD, WCHAR*);
    using Register = DWORD(WINAPI*)(DWORD, UINT, LPCWSTR*, UINT, RM_UNIQUE_PROCESS*, UINT, LPCWSTR*);
    using List = DWORD(WINAPI*)(DWORD, UINT*, UINT*, RM_PROCESS_INFO*, DWORD*);
    using End = DWORD(WINAPI*)(DWORD);
    // Through void(*)(): the one function-pointer type every other converts to silently.
    auto function = [&](const char* name) { return reinterpret_cast<void (*)()>(GetProcAddress(manager, name)); };
    auto start = reinterpret_cast<Start>(function("RmStartSession"));
    auto add = reinterpret_cast<Register>(function("RmRegisterResources"));
    auto list = reinterpret_cast<List>(function("RmGetList"));
    auto end = reinterpret_cast<End>(function("RmEndSession"));
    bool answered = false;
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    if (start && add && list && end && start(&session, 0, key) == ERROR_SUCCESS) {
        LPCWSTR files[] = {path.c_str()};
        std::vector<RM_PROCESS_INFO> found(8);
        if (add(session, 1, files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS) {
            // The list can grow between two calls; a few rounds.
            for (int round = 0; round < 4; ++round) {
                UINT needed = 0, count = static_cast<UINT>(found.size());
                DWORD reasons = 0;
                const DWORD result = list(session, &needed, &count, found.data(), &reasons);
                if (result == ERROR_MORE_DATA) {
                    found.resize(needed + 4);
                    continue;
                }
                if (result == ERROR_SUCCESS) {
                    answered = true;
                    for (UINT i = 0; i < count; ++i) processes->push_back(found[i].Process.dwProcessId);
                }
                break;
            }
        }
        end(session);
    }
    FreeLibrary(manager);
    return answered;
}

// The processes that have the file loaded as a module. A 32-bit program sees
// the modules of 32-bit processes only, which are the ones that can load a
// 32-bit DLL.
void AddProcessesThatLoaded(const std::wstring& path, const std::map<DWORD, std::wstring>& programs,
                            std::vector<DWORD>* processes) {
    BY_HANDLE_FILE_INFORMATION target;
    if (!ReadFileIdentity(path, &target)) return;
    const std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
    for (const auto& [process, program] : programs) {
        if (process == 0 || process == GetCurrentProcessId()) continue;
        UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, process));
        if (!snapshot) continue;
        MODULEENTRY32W module = {};
        module.dwSize = sizeof module;
        for (BOOL more = Module32FirstW(snapshot.Get(), &module); more; more = Module32NextW(snapshot.Get(), &module)) {
            // Compared by name first, so that only a likely module's file is opened.
            BY_HANDLE_FILE_INFORMATION loaded;
            if (lstrcmpiW(module.szModule, name.c_str()) == 0 && ReadFileIdentity(module.szExePath, &loaded) &&
                SameFileIdentity(loaded, target)) {
                processes->push_back(process);
                break;
            }
        }
    }
}

}  // namespace

std::vector<FileHolder> Win32Platform::FindHolders(const std::string& path) {
    const std::wstring wide = WidePathForCall(path);
    std::vector<DWORD> processes;
    const std::map<DWORD, std::wstring> programs = ProgramNames();
    if (!AskRestartManager(wide, &processes) || processes.empty()) AddProcessesThatLoaded(wide, programs, &processes);
    std::vector<FileHolder> holders;
    for (DWORD process : processes) {
        if (process == GetCurrentProcessId()) continue;
        const bool listed = std::any_of(holders.begin(), holders.end(),
                                        [&](const FileHolder& holder) { return holder.processId == process; });
        if (listed) continue;
        const auto program = programs.find(process);
        holders.push_back({program != programs.end() ? AnsiFromWide(program->second) : std::string("?"), process});
    }
    return holders;
}

}  // namespace engine
