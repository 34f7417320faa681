#include "win32_platform.h"

#include <windows.h>

#include <objbase.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>
#include <utility>

#include "ascii.h"
#include "code_pages.h"
#include "environment.h"
#include "export_call.h"
#include "file_helpers.h"
#include "path.h"
#include "win32_handles.h"

namespace engine {

namespace {

// Calls read(buffer, size) until the whole text fits: these calls answer a
// buffer that is too small with the size they need, terminating NUL included.
// A few rounds, because the text (the current directory) can change between them.
template <typename Char, typename Read>
std::basic_string<Char> ReadWhole(Read read) {
    std::basic_string<Char> buffer(MAX_PATH, Char{});
    for (int round = 0; round < 4; ++round) {
        DWORD length = read(&buffer[0], static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(length);
    }
    return {};
}

}  // namespace

bool NeedsExtendedLengthPath(const std::string& path, std::wstring* wide) {
    std::wstring converted = WideFromAnsi(path);
    if (converted.size() < MAX_PATH || !IsAbsolutePath(path)) return false;
    if (path.compare(0, 4, "\\\\?\\") == 0) {
        *wide = std::move(converted);
        return true;
    }
    // "\\?\" turns off the system's own tidying of the path, so resolve "." and
    // ".." and forward slashes first, as the ANSI call would have.
    std::wstring full = ReadWhole<wchar_t>([&](wchar_t* buffer, DWORD size) {
        return GetFullPathNameW(converted.c_str(), size, buffer, nullptr);
    });
    if (full.empty()) return false;
    *wide = ExtendedLengthForm(full);
    return true;
}

std::wstring WidePathForCall(const std::string& path) {
    std::wstring wide;
    return NeedsExtendedLengthPath(path, &wide) ? wide : WideFromAnsi(path);
}

namespace {

// Whether the ANSI text is the wide one: it is not when the code page had to
// stand something in for a character it lacks (932 turns U+00A5 into '\').
bool SameText(const std::string& ansi, const std::wstring& wide) { return WideFromAnsi(ansi) == wide; }

// The absolute path that a relative one names from the current directory (and
// drive), as FindFirstFile resolves it, in UTF-16: the ANSI call would build
// it from the current directory's ANSI spelling, which may name another
// folder, and gives up where that directory is MAX_PATH characters or longer.
// Empty when it cannot be made.
std::wstring WideFullPathOf(const std::string& path) {
    std::wstring wide = WideFromAnsi(path);
    if (wide.empty()) return {};
    return ReadWhole<wchar_t>(
        [&](wchar_t* buffer, DWORD size) { return GetFullPathNameW(wide.c_str(), size, buffer, nullptr); });
}

}  // namespace

DWORD AttributesOf(const std::string& path) {
    std::wstring wide;
    if (NeedsExtendedLengthPath(path, &wide)) return GetFileAttributesW(wide.c_str());
    return GetFileAttributesA(path.c_str());
}

bool SetAttributes(const std::string& path, DWORD attributes) {
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
    std::wstring wide;
    if (NeedsExtendedLengthPath(path, &wide)) return SetFileAttributesW(wide.c_str(), attributes) != FALSE;
    return SetFileAttributesA(path.c_str(), attributes) != FALSE;
}

void ClearKeptAttributes(const std::string& path, DWORD* before) {
    *before = 0;
    DWORD attributes = AttributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & kKeptAttributes) == 0) {
        return;
    }
    if (SetAttributes(path, attributes & ~kKeptAttributes)) *before = attributes;
}

void RestoreAttributes(const std::string& path, DWORD before) {
    if (before != 0) SetAttributes(path, before);
}

namespace {

// A file read as data, in pieces, where they are asked for.
class Win32DataFile : public DataFile {
public:
    Win32DataFile(UniqueFile file, std::uint64_t size) : file_(std::move(file)), size_(size) {}

    std::uint64_t Size() const override { return size_; }

    bool ReadAt(std::uint64_t offset, std::size_t length, std::string* bytes) override {
        if (offset > size_ || length > size_ - offset) return false;
        std::string buffer(length, '\0');
        std::size_t done = 0;
        while (done < length) {
            OVERLAPPED at = {};
            at.Offset = static_cast<DWORD>((offset + done) & 0xFFFFFFFFu);
            at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
            DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(length - done, 1u << 20));
            DWORD read = 0;
            if (!ReadFile(file_.Get(), &buffer[done], chunk, &read, &at) || read == 0) return false;
            done += read;
        }
        *bytes = std::move(buffer);
        return true;
    }

private:
    UniqueFile file_;
    std::uint64_t size_;
};

// An activation context made from a DLL's own manifest, active for the life of the object.
class ManifestContext {
public:
    explicit ManifestContext(const std::wstring& dllPath) {
        ACTCTXW context = {};
        context.cbSize = sizeof context;
        context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        context.lpSource = dllPath.c_str();
        // The resource a DLL's manifest is kept under, which the loader reads.
        context.lpResourceName = MAKEINTRESOURCEW(2);
        handle_ = CreateActCtxW(&context);
        if (handle_ == INVALID_HANDLE_VALUE) {
            error_ = GetLastError();
            return;
        }
        if (!ActivateActCtx(handle_, &cookie_)) {
            error_ = GetLastError();
            ReleaseActCtx(handle_);
            handle_ = INVALID_HANDLE_VALUE;
        }
    }
    ~ManifestContext() {
        if (handle_ == INVALID_HANDLE_VALUE) return;
        DeactivateActCtx(0, cookie_);
        ReleaseActCtx(handle_);
    }
    ManifestContext(const ManifestContext&) = delete;
    ManifestContext& operator=(const ManifestContext&) = delete;

    HANDLE Handle() const { return handle_; }
    DWORD Error() const { return error_; }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    ULONG_PTR cookie_ = 0;
    DWORD error_ = ERROR_SUCCESS;
};

HANDLE OpenForIdentity(const std::string& path) {
    // No access rights asked: this works on a file that another process holds
    // open without sharing, and on a loaded DLL.
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    std::wstring wide;
    if (NeedsExtendedLengthPath(path, &wide)) {
        return CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    }
    return CreateFileA(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The identity of a file (not a directory) that exists.
bool ReadFileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
    UniqueFile file(OpenForIdentity(path));
    return file && GetFileInformationByHandle(file.Get(), info) &&
           (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

class Win32RegistryKey : public RegistryKey {
public:
    explicit Win32RegistryKey(HKEY key) : key_(key) {}

    bool QueryDefaultValueSize(std::uint32_t* size) override {
        DWORD bytes = 0;
        if (RegQueryValueExA(key_.Get(), "", nullptr, nullptr, nullptr, &bytes) != ERROR_SUCCESS) return false;
        *size = bytes;
        return true;
    }

    bool QueryDefaultValue(std::uint32_t size, std::uint32_t* type, std::string* data, bool* exact) override {
        std::string buffer(size, '\0');
        DWORD bytes = size;
        DWORD valueType = 0;
        if (RegQueryValueExA(key_.Get(), "", nullptr, &valueType, reinterpret_cast<BYTE*>(&buffer[0]), &bytes) !=
            ERROR_SUCCESS) {
            return false;
        }
        if (bytes > size) return false;  // a count past the buffer is not data we hold
        buffer.resize(bytes);
        *exact = !IsString(valueType) || MatchesStoredText(buffer);
        *type = valueType;
        *data = std::move(buffer);
        return true;
    }

private:
    static bool IsString(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

    // Whether the ANSI text (up to its first NUL) is the stored UTF-16 text (up
    // to its first NUL): it is not when the system had to stand something in
    // for characters the code page lacks. When the stored text cannot be read,
    // the ANSI one is taken as it is.
    bool MatchesStoredText(const std::string& ansi) {
        DWORD bytes = 0;
        DWORD valueType = 0;
        if (RegQueryValueExW(key_.Get(), L"", nullptr, &valueType, nullptr, &bytes) != ERROR_SUCCESS ||
            !IsString(valueType)) {
            return true;
        }
        std::wstring stored(bytes / sizeof(wchar_t) + 1, L'\0');
        DWORD read = static_cast<DWORD>(stored.size() * sizeof(wchar_t));
        if (RegQueryValueExW(key_.Get(), L"", nullptr, &valueType, reinterpret_cast<BYTE*>(&stored[0]), &read) !=
                ERROR_SUCCESS ||
            !IsString(valueType) || read > stored.size() * sizeof(wchar_t)) {
            return true;
        }
        stored.resize(read / sizeof(wchar_t));
        // Up to the first NUL of each, as the lookup reads it.
        return WideFromAnsi(ansi.substr(0, std::strlen(ansi.c_str()))) == stored.c_str();
    }

    UniqueRegistryKey key_;
};

class Win32LoadedModule : public LoadedModule {
public:
    explicit Win32LoadedModule(HMODULE module) : module_(module) {}

    ExportOutcome CallExport(const char* exportName) override {
        FARPROC address = GetProcAddress(module_.Get(), exportName);
        if (!address) return ExportOutcome{};  // Missing
        // Through void(*)(): the one function pointer type every other converts to without a warning.
        auto entry = reinterpret_cast<SelfRegistrationEntry>(reinterpret_cast<void (*)()>(address));
        return CallGuarded(entry);
    }

private:
    UniqueModule module_;
};

// The LOAD_LIBRARY_SEARCH_* flags exist where AddDllDirectory does (Windows 8,
// and Vista and 7 with update KB2533623); elsewhere LoadLibraryEx rejects them.
bool HasSearchFlags() {
    HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
    return kernel32 && GetProcAddress(kernel32, "AddDllDirectory");
}

HMODULE LoadAbsolute(const std::wstring& path) {
    if (!HasSearchFlags()) return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    constexpr DWORD kOwnFolderAndSystem = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;
    return LoadLibraryExW(path.size() < MAX_PATH ? path.c_str() : ExtendedLengthForm(path).c_str(), nullptr,
                          kOwnFolderAndSystem);
}

}  // namespace

LeadBytes Win32Platform::AnsiLeadBytes() const {
    LeadBytes leadBytes = LeadBytes::SingleByte();
    for (int byte = 0; byte < 256; ++byte) {
        leadBytes.SetLead(static_cast<unsigned char>(byte), IsDBCSLeadByte(static_cast<BYTE>(byte)) != FALSE);
    }
    return leadBytes;
}

std::string Win32Platform::ReadSystemDirectory() {
    return ReadWhole<char>([](char* buffer, DWORD size) { return GetSystemDirectoryA(buffer, size); });
}

std::string Win32Platform::ReadCurrentDirectory(bool* exact) {
    std::string directory =
        ReadWhole<char>([](char* buffer, DWORD size) { return GetCurrentDirectoryA(size, buffer); });
    // The system keeps the directory in UTF-16; the wide call tells whether
    // the ANSI one gave it as it is. It also answers where the ANSI call gives
    // up, on a directory of MAX_PATH characters or more (under Wine it answers
    // 0 from exactly 260 on).
    std::wstring wide =
        ReadWhole<wchar_t>([](wchar_t* buffer, DWORD size) { return GetCurrentDirectoryW(size, buffer); });
    if (directory.empty()) directory = AnsiFromWide(wide);
    // When the wide call fails, the ANSI text is all there is to go by.
    *exact = wide.empty() || SameText(directory, wide);
    return directory;
}

bool Win32Platform::FileExists(const std::string& path) {
    if (path.empty() || HoldsWildcard(path)) return false;
    // Only what FindFirstFile reports counts; its dates are not looked at, so a
    // file from before 1980 (which has no MS-DOS date) exists like any other.
    std::wstring wide;
    if (NeedsExtendedLengthPath(path, &wide)) {
        WIN32_FIND_DATAW found;
        UniqueFindHandle find(FindFirstFileW(wide.c_str(), &found));
        return find && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    }
    WIN32_FIND_DATAA found;
    UniqueFindHandle find(FindFirstFileA(path.c_str(), &found));
    return find && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool Win32Platform::CopyFileOver(const std::string& source, const std::string& destination) {
    // CopyFile refuses to overwrite a read-only or hidden file (Wine lets it
    // through), and gives the copy the source's attributes: a source on a CD
    // or a read-only share would leave a copy that neither button could
    // replace or delete afterwards.
    DWORD before = 0;
    ClearKeptAttributes(destination, &before);
    std::wstring unused;
    bool copied;
    if (NeedsExtendedLengthPath(source, &unused) || NeedsExtendedLengthPath(destination, &unused)) {
        copied = CopyFileW(WidePathForCall(source).c_str(), WidePathForCall(destination).c_str(), FALSE) != FALSE;
    } else {
        copied = CopyFileA(source.c_str(), destination.c_str(), FALSE) != FALSE;
    }
    if (!copied) {
        RestoreAttributes(destination, before);
        return false;
    }
    const DWORD attributes = AttributesOf(destination);
    return attributes != INVALID_FILE_ATTRIBUTES &&
           ((attributes & kKeptAttributes) == 0 || SetAttributes(destination, attributes & ~kKeptAttributes));
}

bool Win32Platform::IsSameFile(const std::string& first, const std::string& second) {
    BY_HANDLE_FILE_INFORMATION a, b;
    if (!ReadFileIdentity(first, &a) || !ReadFileIdentity(second, &b)) return false;
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

bool Win32Platform::RemoveFile(const std::string& path) {
    // DeleteFile refuses a read-only file: an older copy may be one.
    DWORD before = 0;
    ClearKeptAttributes(path, &before);
    std::wstring wide;
    const bool deleted = NeedsExtendedLengthPath(path, &wide) ? DeleteFileW(wide.c_str()) != FALSE
                                                               : DeleteFileA(path.c_str()) != FALSE;
    if (!deleted) RestoreAttributes(path, before);
    return deleted;
}

std::unique_ptr<LoadedModule> Win32Platform::LoadModule(const std::string& path) {
    // A relative path or bare name is the file that FileExists found from the
    // current directory, not whatever the DLL search would make of the name.
    // Made full also when it is absolute: the loader takes its own folder as
    // the search's first place only from a tidy full path ('/', "..").
    const std::wstring full = WideFullPathOf(path);
    HMODULE module = nullptr;
    SetLastError(ERROR_SUCCESS);
    if (full.empty()) {
        lastLoadError_ = ERROR_MOD_NOT_FOUND;
        return nullptr;
    }
    module = LoadAbsolute(full);
    // The old rule of LoadLibrary: a "handle" below 32 is an error code, not a module.
    if (reinterpret_cast<std::uintptr_t>(module) < 32) {
        lastLoadError_ = GetLastError();
        return nullptr;
    }
    return std::make_unique<Win32LoadedModule>(module);
}

std::uint16_t Win32Platform::ProcessMachine() const {
#if defined(__x86_64__)
    return IMAGE_FILE_MACHINE_AMD64;
#elif defined(__i386__)
    return IMAGE_FILE_MACHINE_I386;
#else
#error "which processor is this program for?"
#endif
}

std::unique_ptr<DataFile> Win32Platform::OpenDataFile(const std::string& path) {
    // Only read: whoever else has it open, also for writing (a scanner), may go on.
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    std::wstring wide;
    UniqueFile file(NeedsExtendedLengthPath(path, &wide)
                        ? CreateFileW(wide.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                      nullptr)
                        : CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                      nullptr));
    LARGE_INTEGER size;
    if (!file || !GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0) return nullptr;
    return std::make_unique<Win32DataFile>(std::move(file), static_cast<std::uint64_t>(size.QuadPart));
}

SideBySide Win32Platform::SideBySideRedirection(const std::string& modulePath, const std::string& dllName) {
    const std::wstring path = IsAbsolutePath(modulePath) ? WideFromAnsi(modulePath) : WideFullPathOf(modulePath);
    const std::wstring name = WideFromAnsi(dllName);
    if (path.empty() || name.empty()) return SideBySide::Unknown;
    ManifestContext context(path);
    if (context.Handle() == INVALID_HANDLE_VALUE) {
        switch (context.Error()) {
        case ERROR_RESOURCE_DATA_NOT_FOUND:
        case ERROR_RESOURCE_TYPE_NOT_FOUND:
        case ERROR_RESOURCE_NAME_NOT_FOUND:
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return SideBySide::NotRedirected;  // the DLL has no manifest of its own, or there is no DLL
        default:
            return SideBySide::Unknown;  // one that names an assembly this machine lacks, say
        }
    }
    ACTCTX_SECTION_KEYED_DATA data = {};
    data.cbSize = sizeof data;
    if (!FindActCtxSectionStringW(FIND_ACTCTX_SECTION_KEY_RETURN_HACTCTX, nullptr,
                                  ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, name.c_str(), &data)) {
        // Not found, also where no context of the process redirects any DLL.
        const DWORD error = GetLastError();
        return error == ERROR_SXS_KEY_NOT_FOUND || error == ERROR_SXS_SECTION_NOT_FOUND ? SideBySide::NotRedirected
                                                                                         : SideBySide::Unknown;
    }
    // Found in the process's own context (the program's manifest) is not the DLL's doing.
    const bool own = data.hActCtx == context.Handle();
    if (data.hActCtx) ReleaseActCtx(data.hActCtx);
    return own ? SideBySide::Redirected : SideBySide::NotRedirected;
}

namespace {

// A string value of the machine's registry, as stored (not expanded).
bool MachineString(const wchar_t* key, const std::wstring& name, std::wstring* value, bool* expandable) {
    DWORD type = 0, bytes = 0;
    constexpr DWORD kStrings = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, name.c_str(), kStrings, &type, nullptr, &bytes) != ERROR_SUCCESS) {
        return false;
    }
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key, name.c_str(), kStrings, &type, &text[0], &bytes) != ERROR_SUCCESS) {
        return false;
    }
    text.resize(std::wcslen(text.c_str()));
    *value = text;
    *expandable = type == REG_EXPAND_SZ;
    return true;
}

}  // namespace

bool Win32Platform::MachineVariable(const std::string& name, std::string* value, bool* exact) {
    // A machine's variables can refer to each other, but not without end.
    if (variableDepth_ >= 8) return false;
    const std::string lower = LowerAscii(name);
    std::wstring wide;
    bool expandable = false;
    if (lower == "systemroot" || lower == "windir" || lower == "systemdrive") {
        wide = ReadWhole<wchar_t>([](wchar_t* buffer, DWORD size) { return GetSystemWindowsDirectoryW(buffer, size); });
        if (wide.size() < 2) return false;
        if (lower == "systemdrive") wide.resize(2);
    } else {
        // What the system sets for every process, from the machine's registry
        // (a 32-bit process reads its own view of the first key: Program Files (x86)).
        constexpr const wchar_t* kFolders = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
        constexpr const wchar_t* kProfiles = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
        static const struct {
            const char* variable;
            const wchar_t* key;
            const wchar_t* value;
        } kSetBySystem[] = {
            {"programfiles", kFolders, L"ProgramFilesDir"},
            {"programfiles(x86)", kFolders, L"ProgramFilesDir (x86)"},
            {"programw6432", kFolders, L"ProgramW6432Dir"},
            {"commonprogramfiles", kFolders, L"CommonFilesDir"},
            {"commonprogramfiles(x86)", kFolders, L"CommonFilesDir (x86)"},
            {"commonprogramw6432", kFolders, L"CommonW6432Dir"},
            {"programdata", kProfiles, L"ProgramData"},
            {"allusersprofile", kProfiles, L"ProgramData"},
            {"public", kProfiles, L"Public"},
        };
        bool found = false;
        for (const auto& each : kSetBySystem) {
            if (lower == each.variable) found = MachineString(each.key, each.value, &wide, &expandable);
        }
        if (!found &&
            !MachineString(L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", WideFromAnsi(name),
                           &wide, &expandable)) {
            return false;
        }
    }
    std::string ansi = AnsiFromWide(wide);
    bool valueExact = SameText(ansi, wide);
    if (expandable && valueExact) {
        ++variableDepth_;
        ansi = ExpandMachineVariables(*this, ansi, &valueExact);
        --variableDepth_;
    }
    *value = ansi;
    *exact = valueExact;
    return true;
}

bool Win32Platform::IsModuleLoaded(const std::string& fileName) {
    return GetModuleHandleA(fileName.c_str()) != nullptr;
}

std::string Win32Platform::SystemErrorText(std::uint32_t code) {
    char* text = nullptr;
    DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                                  nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length ? std::string(text, length) : std::string();
    LocalFree(text);
    return message;
}

std::unique_ptr<RegistryKey> Win32Platform::OpenMachineClassesKeyForRead(const std::string& subKey) {
    HKEY key = nullptr;
    const std::string path = "Software\\Classes\\" + subKey;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return nullptr;
    return std::make_unique<Win32RegistryKey>(key);
}

}  // namespace engine
