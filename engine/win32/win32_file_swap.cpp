// The Win32 platform's operations for replacing an installed file safely:
// a staged copy written from one handle, the swap in one step, renaming a
// file in use, its deletion (or return) at the next start, and what the
// next start is to do to a file.
#include <windows.h>

#include <cwchar>
#include <vector>

#include "code_pages.h"
#include "file_helpers.h"
#include "outside_file.h"
#include "path.h"
#include "win32_handles.h"
#include "win32_platform.h"

namespace engine {

namespace {

bool WriteAll(HANDLE file, const char* data, DWORD size) {
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(file, data, size, &written, nullptr) || written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

// The system directory as this process sees it and, for a 32-bit process on
// 64-bit Windows, the folder it really is (SysWOW64); else empty.
std::string RealSystemDirectory() {
    BOOL wow64 = FALSE;
    if (!IsWow64Process(GetCurrentProcess(), &wow64) || !wow64) return {};
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemWow64DirectoryW(folder, MAX_PATH);
    return length > 0 && length < MAX_PATH ? AnsiFromWide(std::wstring(folder, length)) : std::string();
}

// What the first operation in one value of the session manager's record of
// the next start (pairs of strings: the file, \??\C:\..., and its new name,
// empty for a deletion) that names `wanted` does to it, into *fate where
// one does. False where the value is there but cannot be read; an absent
// one holds nothing.
bool ReadFateInRecord(HKEY sessionManager, const wchar_t* name, const std::wstring& wanted, AtNextStart* fate) {
    DWORD type = 0, bytes = 0;
    const LONG asked = RegQueryValueExW(sessionManager, name, nullptr, &type, nullptr, &bytes);
    if (asked == ERROR_FILE_NOT_FOUND) return true;
    if (asked != ERROR_SUCCESS) return false;
    // Room for what another program records between the two calls.
    std::wstring value(bytes / sizeof(wchar_t) + 1024, L'\0');
    bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (RegQueryValueExW(sessionManager, name, nullptr, &type, reinterpret_cast<BYTE*>(&value[0]), &bytes) !=
            ERROR_SUCCESS ||
        type != REG_MULTI_SZ) {
        return false;
    }
    // Ended by two terminators whatever the value holds, so that every
    // string read below lies inside it.
    value.resize(bytes / sizeof(wchar_t));
    value.append(2, L'\0');
    for (const wchar_t* file = value.c_str(); file < value.c_str() + value.size() - 2;) {
        const wchar_t* target = file + wcslen(file) + 1;
        const wchar_t* named = wcsncmp(file, L"\\??\\", 4) == 0 ? file + 4 : file;
        if (CompareStringOrdinal(named, -1, wanted.c_str(), -1, TRUE) == CSTR_EQUAL) {
            *fate = *target == L'\0' ? AtNextStart::Deleted : AtNextStart::Moved;
            return true;
        }
        file = target + wcslen(target) + 1;
    }
    return true;
}

}  // namespace

StageResult Win32Platform::StageCopy(const std::string& source, const std::string& staged) {
    // Opened once, and as itself where a link stands in its place: whatever
    // the path named a moment ago, the bytes copied are this file's, and
    // nobody may change them while they are read.
    UniqueFile from;
    switch (OpenOutsideFile(WidePathForCall(source), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, Links::Refuse, nullptr, &from)) {
    case OutsideFile::Opened: break;
    case OutsideFile::Link: return StageResult::SourceIsLink;
    case OutsideFile::NotOnDisk:
    case OutsideFile::Failed: return StageResult::Failed;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(from.Get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return StageResult::Failed;
    }

    const std::wstring to = WidePathForCall(staged);
    // A new file of the folder's own permissions, which the move keeps.
    UniqueFile into(CreateFileW(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!into) return StageResult::Failed;
    bool written = true;
    std::vector<char> buffer(1u << 16);
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(from.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
            written = false;
            break;
        }
        if (read == 0) break;
        if (!WriteAll(into.Get(), buffer.data(), read)) {
            written = false;
            break;
        }
    }
    // On disk before it may take the installed file's place.
    written = written && FlushFileBuffers(into.Get());
    into.Reset();
    if (!written) {
        DeleteFileW(to.c_str());
        return StageResult::Failed;
    }
    return StageResult::Staged;
}

bool Win32Platform::MoveReplacing(const std::string& from, const std::string& to) {
    // MoveFileEx refuses to replace a read-only file.
    DWORD before = 0;
    ClearKeptAttributes(to, &before);
    const bool moved = MoveFileExW(WidePathForCall(from).c_str(), WidePathForCall(to).c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
    if (!moved) RestoreAttributes(to, before);
    return moved;
}

bool Win32Platform::RenameFile(const std::string& from, const std::string& to) {
    return MoveFileExW(WidePathForCall(from).c_str(), WidePathForCall(to).c_str(), MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool Win32Platform::CanBeMoved(const std::string& path) {
    // Asked as the rename and the deletion ask; the handle is closed at once.
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    UniqueFile file(CreateFileW(WidePathForCall(path).c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return static_cast<bool>(file);
}

bool Win32Platform::CanBeDeletedNow(const std::string& path) {
    // Asked for writing as well as deleting: the system refuses write access
    // to a file mapped as a program's image, which a request for deletion
    // alone does not show. Nothing is written; the handle is closed at once.
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    UniqueFile file(CreateFileW(WidePathForCall(path).c_str(), DELETE | FILE_WRITE_DATA, kShareAll, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return static_cast<bool>(file);
}

bool Win32Platform::DeleteAtRestart(const std::string& path) {
    // The session manager carries the deletion out as Windows starts, without
    // the 32-bit program's view of the system directory: the path it is
    // given must name the real folder, or it deletes the 64-bit system's file.
    const std::string real =
        PathAtStartUp(path, ReadSystemDirectory(), RealSystemDirectory(), AnsiLeadBytes());
    return MoveFileExW(WidePathForCall(real).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
}

bool Win32Platform::MoveAtRestart(const std::string& from, const std::string& to) {
    // Without MOVEFILE_REPLACE_EXISTING: a file installed under the name
    // before the restart stays.
    const std::string systemDirectory = ReadSystemDirectory(), real = RealSystemDirectory();
    return MoveFileExW(WidePathForCall(PathAtStartUp(from, systemDirectory, real, AnsiLeadBytes())).c_str(),
                       WidePathForCall(PathAtStartUp(to, systemDirectory, real, AnsiLeadBytes())).c_str(),
                       MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
}

AtNextStart Win32Platform::FateAtNextStart(const std::string& path) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, KEY_QUERY_VALUE,
                      &opened) != ERROR_SUCCESS) {
        return AtNextStart::Unknown;
    }
    const UniqueRegistryKey sessionManager(opened);
    const std::wstring wanted =
        WideFromAnsi(PathAtStartUp(path, ReadSystemDirectory(), RealSystemDirectory(), AnsiLeadBytes()));
    AtNextStart fate = AtNextStart::Stays;
    // The second value holds what the first had no room for, and runs after it.
    for (const wchar_t* name : {L"PendingFileRenameOperations", L"PendingFileRenameOperations2"}) {
        if (!ReadFateInRecord(sessionManager.Get(), name, wanted, &fate)) return AtNextStart::Unknown;
        if (fate != AtNextStart::Stays) break;
    }
    return fate;
}

void Win32Platform::Pause(std::uint32_t milliseconds) { Sleep(milliseconds); }

std::vector<std::string> Win32Platform::ListFiles(const std::string& directory, const std::string& prefix) {
    std::vector<std::string> names;
    // Only the prefix is a pattern: it holds no wildcard of its own.
    if (HoldsWildcard(prefix)) return names;
    WIN32_FIND_DATAW found;
    const std::string pattern = JoinPath(directory, prefix + "*", AnsiLeadBytes());
    UniqueFindHandle find(FindFirstFileW(WidePathForCall(pattern).c_str(), &found));
    if (!find) return names;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.push_back(AnsiFromWide(found.cFileName));
    } while (FindNextFileW(find.Get(), &found));
    return names;
}

std::uint64_t Win32Platform::UniqueNumber() {
    // The time in 100-nanosecond steps, the process and a count: two runs
    // would have to start in the same step with the same process id.
    static std::uint32_t count = 0;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const std::uint64_t time = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return (time << 8) ^ (static_cast<std::uint64_t>(GetCurrentProcessId()) << 40) ^ ++count;
}

}  // namespace engine
