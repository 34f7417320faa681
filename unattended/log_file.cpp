#include "log_file.h"

#include <utility>
#include <vector>

#include "final_path.h"
#include "object_security.h"
#include "outside_file.h"
#include "outside_files.h"
#include "path.h"

namespace unattended {

namespace {

// READ_CONTROL: the owner of a log that is there already is read.
constexpr DWORD kAccess = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE;
// Deleting or renaming the log takes an administrator anyway; shared, so that
// a log this run made where it must not be can be deleted through its handle
// while a second installer has it open.
constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL;
// A new log is the Administrators group's, as an existing one must be.
constexpr wchar_t kOwnedByAdministrators[] = L"O:BA";

// A path read by a call that answers a buffer too small with the size it
// needs, NUL included: GetFinalPathNameByHandle and GetLongPathName.
using PathReader = DWORD (*)(const void* from, wchar_t* buffer, DWORD size);
std::wstring ReadPath(PathReader read, const void* from) {
    std::wstring text(MAX_PATH, L'\0');
    for (int round = 0; round < 3; ++round) {
        const DWORD length = read(from, &text[0], static_cast<DWORD>(text.size()));
        if (length == 0) return {};
        if (length < text.size()) {
            text.resize(length);
            return text;
        }
        text.resize(length);
    }
    return {};
}

DWORD FinalPathOf(const void* file, wchar_t* buffer, DWORD size) {
    return GetFinalPathNameByHandleW(const_cast<HANDLE>(file), buffer, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
}

DWORD LongPathOf(const void* path, wchar_t* buffer, DWORD size) {
    return GetLongPathNameW(static_cast<const wchar_t*>(path), buffer, size);
}

// The comparison form: every letter in upper case, as the file system
// compares names.
std::wstring Compared(std::wstring path) {
    if (!path.empty()) {
        LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, path.c_str(), static_cast<int>(path.size()), &path[0],
                     static_cast<int>(path.size()));
    }
    return path;
}

// Only a 32-bit program on 64-bit Windows is redirected. These folders are
// always shorter than MAX_PATH.
std::vector<engine::FolderRedirection<wchar_t>> Redirections() {
    BOOL wow64 = FALSE;
    wchar_t system[MAX_PATH], wow64System[MAX_PATH], windows[MAX_PATH];
    if (!IsWow64Process(GetCurrentProcess(), &wow64) || !wow64 || !GetSystemDirectoryW(system, MAX_PATH) ||
        !GetSystemWow64DirectoryW(wow64System, MAX_PATH) || !GetSystemWindowsDirectoryW(windows, MAX_PATH)) {
        return {};
    }
    return {{Compared(system), Compared(wow64System)},
            {Compared(std::wstring(windows) + L"\\Sysnative"), Compared(system)}};
}

LogOpening Check(HANDLE log, const std::wstring& callPath, std::wstring* realPath) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(log, &info)) return LogOpening::CannotOpen;
    if (info.nNumberOfLinks > 1) return LogOpening::HardLinked;
    const std::wstring finalPath = ReadPath(FinalPathOf, log);
    if (finalPath.empty()) return LogOpening::CannotOpen;
    *realPath = engine::WithoutExtendedLengthPrefix(finalPath);
    // The final path has every folder's long name (C:\PROGRA~1 is C:\Program Files).
    std::wstring asked = ReadPath(LongPathOf, callPath.c_str());
    if (asked.empty()) asked = callPath;
    return engine::FinalPathNamesTheFile(Compared(asked), Compared(finalPath), Redirections()) ? LogOpening::Opened
                                                                                             : LogOpening::Elsewhere;
}

}  // namespace

LogOpening OpenLogFile(const std::wstring& fullPath, engine::UniqueFile* file, std::wstring* realPath,
                       std::string* owner) {
    const std::wstring callPath = fullPath.size() < MAX_PATH ? fullPath : engine::ExtendedLengthForm(fullPath);
    engine::UniqueFile log;
    bool created = false;
    // Opened if it is there, else made; a log another run makes in between is opened.
    for (int round = 0; round < 2 && !log; ++round) {
        engine::OutsideFile opened = engine::OpenOutsideFile(callPath, kAccess, kShare, OPEN_EXISTING, kFlags,
                                                             engine::Links::Refuse, nullptr, &log);
        if (opened == engine::OutsideFile::Failed && GetLastError() == ERROR_FILE_NOT_FOUND) {
            engine::SecurityAttributes administrators(kOwnedByAdministrators);
            opened = engine::OpenOutsideFile(callPath, kAccess | DELETE, kShare, CREATE_NEW, kFlags,
                                             engine::Links::Refuse, administrators.Get(), &log);
            if (opened == engine::OutsideFile::Failed && GetLastError() == ERROR_INVALID_OWNER) {
                opened = engine::OpenOutsideFile(callPath, kAccess | DELETE, kShare, CREATE_NEW, kFlags,
                                                 engine::Links::Refuse, nullptr, &log);
            }
            created = log.IsValid();
            if (opened == engine::OutsideFile::Failed && GetLastError() == ERROR_FILE_EXISTS) continue;
        }
        switch (opened) {
        case engine::OutsideFile::Opened: break;
        case engine::OutsideFile::NotOnDisk: return LogOpening::NotAFile;
        case engine::OutsideFile::Link: return LogOpening::ReparsePoint;
        case engine::OutsideFile::Failed: return LogOpening::CannotOpen;
        }
    }
    if (!log) return LogOpening::CannotOpen;
    if (!created) {
        const std::string ownedBy = engine::OwnerOf(log.Get(), SE_FILE_OBJECT);
        if (!engine::IsTrustedOwner(ownedBy, engine::RunningUserSid())) {
            *owner = ownedBy;
            return LogOpening::OwnedByOther;
        }
    }
    const LogOpening answer = Check(log.Get(), callPath, realPath);
    if (answer != LogOpening::Opened) {
        // Made through a junction, in a folder someone else chose: taken back.
        if (created) {
            FILE_DISPOSITION_INFO gone = {TRUE};
            SetFileInformationByHandle(log.Get(), FileDispositionInfo, &gone, sizeof gone);
        }
        return answer;
    }
    *file = std::move(log);
    return LogOpening::Opened;
}

}  // namespace unattended
