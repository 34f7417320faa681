// Which programs hold a file: the Restart Manager's answer (it sees files
// open as well as loaded, in every session), and, where it names nobody, the
// modules of every process: Wine's Restart Manager answers, but always with
// nobody. A module counts by the file it is mapped from now, not by the
// path it was loaded by: a program that loaded the file before it was
// renamed and replaced holds the older copy, not the new file. A service
// is named by its service name rather than as the svchost.exe it runs in.
#include <windows.h>
#include <restartmanager.h>
#include <tlhelp32.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "code_pages.h"
#include "file_helpers.h"
#include "kernel32_function.h"
#include "local_disk_path.h"
#include "win32_handles.h"
#include "win32_platform.h"

namespace engine {

namespace {

// The documentation of CreateToolhelp32Snapshot: ERROR_BAD_LENGTH while the
// process loads or unloads a module; ask again.
UniqueFile Snapshot(DWORD flags, DWORD process) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        UniqueFile snapshot(CreateToolhelp32Snapshot(flags, process));
        if (snapshot || GetLastError() != ERROR_BAD_LENGTH) return snapshot;
    }
    return UniqueFile();
}

// Names by process id: a process's program, or a service it runs (one
// svchost.exe runs several, each an entry of its own). A list, where a few
// hundred are looked through once per search.
using ProcessNames = std::vector<std::pair<DWORD, std::wstring>>;

// The executable's file name of every process there is.
ProcessNames ProgramNames() {
    ProcessNames names;
    UniqueFile snapshot = Snapshot(TH32CS_SNAPPROCESS, 0);
    if (!snapshot) return names;
    PROCESSENTRY32W process = {};
    process.dwSize = sizeof process;
    for (BOOL more = Process32FirstW(snapshot.Get(), &process); more; more = Process32NextW(snapshot.Get(), &process)) {
        names.emplace_back(process.th32ProcessID, process.szExeFile);
    }
    return names;
}

// The services that run, by the process they run in.
ProcessNames ServiceNames() {
    ProcessNames names;
    UniqueServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE));
    if (!manager) return names;
    std::vector<BYTE> buffer(64 * 1024);
    DWORD resume = 0;
    // Each round gives the services that fit and says where to go on.
    for (int round = 0; round < 64; ++round) {
        DWORD needed = 0, count = 0;
        const BOOL all = EnumServicesStatusExW(manager.Get(), SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_ACTIVE,
                                               buffer.data(), static_cast<DWORD>(buffer.size()), &needed, &count,
                                               &resume, nullptr);
        if (!all && GetLastError() != ERROR_MORE_DATA) break;
        const auto* services = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSW*>(buffer.data());
        for (DWORD i = 0; i < count; ++i) {
            const DWORD process = services[i].ServiceStatusProcess.dwProcessId;
            if (process != 0) names.emplace_back(process, services[i].lpServiceName);
        }
        if (all) break;
        if (needed > buffer.size()) buffer.resize(needed);
    }
    return names;
}

// The processes that the Restart Manager finds holding the file; false where
// it cannot be asked.
bool AskRestartManager(const std::wstring& path, std::vector<DWORD>* processes) {
    UniqueModule manager(LoadSystemLibrary(L"rstrtmgr.dll"));
    if (!manager) return false;
    using Start = DWORD(WINAPI*)(DWORD*, DWORD, WCHAR*);
    using Register = DWORD(WINAPI*)(DWORD, UINT, LPCWSTR*, UINT, RM_UNIQUE_PROCESS*, UINT, LPCWSTR*);
    using List = DWORD(WINAPI*)(DWORD, UINT*, UINT*, RM_PROCESS_INFO*, DWORD*);
    using End = DWORD(WINAPI*)(DWORD);
    // Through void(*)(): the one function-pointer type every other converts to silently.
    auto function = [&](const char* name) {
        return reinterpret_cast<void (*)()>(GetProcAddress(manager.Get(), name));
    };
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
    return answered;
}

// The disks of this computer, by drive letter: the only places whose files
// the search opens.
std::vector<LocalDrive<wchar_t>> LocalDrives() {
    std::vector<LocalDrive<wchar_t>> drives;
    const DWORD letters = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if (!(letters & (1u << i))) continue;
        const wchar_t letter = static_cast<wchar_t>(L'A' + i);
        const wchar_t root[] = {letter, L':', L'\\', L'\0'};
        switch (GetDriveTypeW(root)) {
        case DRIVE_FIXED:
        case DRIVE_REMOVABLE:
        case DRIVE_CDROM:
        case DRIVE_RAMDISK: break;
        default: continue;  // a network drive, or nothing there
        }
        wchar_t device[MAX_PATH] = {};
        const wchar_t drive[] = {letter, L':', L'\0'};
        // A SUBST drive names a folder (\??\...), which may be anywhere: not a disk of its own.
        if (QueryDosDeviceW(drive, device, MAX_PATH) == 0) continue;
        const std::wstring name = device;
        if (StartsWithAscii(name, "\\Device\\")) drives.push_back({letter, name});
    }
    return drives;
}

// The file a module is mapped from, as the system names it now (Windows:
// \Device\HarddiskVolume3\..., after any rename; Wine: \??\C:\..., as
// loaded); empty where that cannot be asked.
std::wstring MappedFileName(HANDLE process, const void* address) {
    using GetMapped = DWORD(WINAPI*)(HANDLE, LPVOID, LPWSTR, DWORD);
    static const auto getMapped = Kernel32Function<GetMapped>("K32GetMappedFileNameW");
    if (!getMapped || !process) return {};
    std::wstring name(1024, L'\0');
    const DWORD length = getMapped(process, const_cast<void*>(address), &name[0], static_cast<DWORD>(name.size()));
    if (length == 0 || length >= name.size()) return {};
    name.resize(length);
    return name;
}

// Whether the module is the file at `path`: by the identity of the file it
// is mapped from, where that lies on a disk of this computer; anywhere else
// it is never opened (the installer would sign in there), and counts only
// where its path is `path`.
bool ModuleIsTheFile(HANDLE process, const MODULEENTRY32W& module, const std::wstring& path,
                     const BY_HANDLE_FILE_INFORMATION& target, const std::vector<LocalDrive<wchar_t>>& drives) {
    std::wstring mapped = MappedFileName(process, module.modBaseAddr);
    if (mapped.empty()) mapped = module.szExePath;
    const std::wstring local = LocalPathToOpen(mapped, drives);
    if (local.empty()) return CompareStringOrdinal(module.szExePath, -1, path.c_str(), -1, TRUE) == CSTR_EQUAL;
    BY_HANDLE_FILE_INFORMATION loaded;
    return ReadFileIdentity(local.size() < MAX_PATH ? local : ExtendedLengthForm(local), &loaded) &&
           SameFileIdentity(loaded, target);
}

// The processes that have the file loaded as a module. A 32-bit program sees
// the modules of 32-bit processes only, which are the ones that can load a
// 32-bit DLL.
void AddProcessesThatLoaded(const std::wstring& path, const ProcessNames& programs, std::vector<DWORD>* processes) {
    BY_HANDLE_FILE_INFORMATION target;
    if (!ReadFileIdentity(path, &target)) return;
    const std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
    const std::vector<LocalDrive<wchar_t>> drives = LocalDrives();
    for (const auto& [process, program] : programs) {
        if (process == 0 || process == GetCurrentProcessId()) continue;
        UniqueFile snapshot = Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, process);
        if (!snapshot) continue;
        UniqueProcess handle(
            OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process));
        MODULEENTRY32W module = {};
        module.dwSize = sizeof module;
        for (BOOL more = Module32FirstW(snapshot.Get(), &module); more; more = Module32NextW(snapshot.Get(), &module)) {
            // Only a module of the file's name is looked at closer.
            if (lstrcmpiW(module.szModule, name.c_str()) == 0 &&
                ModuleIsTheFile(handle.Get(), module, path, target, drives)) {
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
    const ProcessNames programs = ProgramNames();
    if (!AskRestartManager(wide, &processes) || processes.empty()) AddProcessesThatLoaded(wide, programs, &processes);
    const ProcessNames services = ServiceNames();
    std::vector<FileHolder> holders;
    for (DWORD process : processes) {
        // Never the installer itself, which may have had the file loaded a moment ago.
        if (process == GetCurrentProcessId()) continue;
        const bool listed = std::any_of(holders.begin(), holders.end(),
                                        [&](const FileHolder& holder) { return holder.processId == process; });
        if (listed) continue;
        // A service by its own name; any other program by its file's.
        const std::size_t before = holders.size();
        for (const auto& [id, name] : services) {
            if (id == process) holders.push_back({AnsiFromWide(name), process});
        }
        if (holders.size() > before) continue;
        const auto program = std::find_if(programs.begin(), programs.end(),
                                          [&](const auto& each) { return each.first == process; });
        holders.push_back({program != programs.end() ? AnsiFromWide(program->second) : std::string("?"), process});
    }
    return holders;
}

}  // namespace engine
