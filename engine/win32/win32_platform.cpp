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
#include "final_path.h"
#include "kernel32_function.h"
#include "outside_file.h"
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
    // ".." and forward slashes first, as the call would have.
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

// Whether the installer's text is the wide one: it is not when code page 932
// had to stand something in for a character it lacks (it turns U+00A5 into '\').
bool SameText(const std::string& ansi, const std::wstring& wide) { return WideFromAnsi(ansi) == wide; }

// The absolute path that a relative one names from the current directory (and
// drive), as FindFirstFile resolves it, in UTF-16: built from the current
// directory itself, not from a code page's spelling of it, which may name
// another folder, also where that directory is MAX_PATH characters or longer.
// Empty when it cannot be made.
std::wstring WideFullPathOf(const std::string& path) {
    std::wstring wide = WideFromAnsi(path);
    if (wide.empty()) return {};
    return ReadWhole<wchar_t>(
        [&](wchar_t* buffer, DWORD size) { return GetFullPathNameW(wide.c_str(), size, buffer, nullptr); });
}

}  // namespace

DWORD AttributesOf(const std::string& path) { return GetFileAttributesW(WidePathForCall(path).c_str()); }

bool SetAttributes(const std::string& path, DWORD attributes) {
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
    return SetFileAttributesW(WidePathForCall(path).c_str(), attributes) != FALSE;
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

bool ReadFileIdentity(const std::wstring& path, BY_HANDLE_FILE_INFORMATION* info) {
    // No access rights asked: this works on a file that another process holds
    // open without sharing, and on a loaded DLL.
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    UniqueFile file;
    return OpenOutsideFile(path, 0, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, Links::Follow, nullptr,
                           &file) == OutsideFile::Opened &&
           GetFileInformationByHandle(file.Get(), info) &&
           (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool SameFileIdentity(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

bool HasSearchFlags() {
    HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
    return kernel32 && GetProcAddress(kernel32, "AddDllDirectory");
}

HMODULE LoadSystemLibrary(const wchar_t* name) {
    if (HasSearchFlags()) return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    return LoadLibraryExW((std::wstring(folder, length) + L"\\" + name).c_str(), nullptr,
                          LOAD_WITH_ALTERED_SEARCH_PATH);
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

class Win32RegistryKey : public RegistryKey {
public:
    explicit Win32RegistryKey(HKEY key) : key_(key) {}

    bool QueryDefaultValueSize(std::uint32_t* size) override {
        Value value;
        if (!Read(&value)) return false;
        *size = static_cast<std::uint32_t>(value.data.size());
        return true;
    }

    bool QueryDefaultValue(std::uint32_t size, std::uint32_t* type, std::string* data, bool* exact) override {
        Value value;
        if (!Read(&value) || value.data.size() > size) return false;  // grown since it was measured
        *type = value.type;
        *data = std::move(value.data);
        *exact = value.exact;
        return true;
    }

    bool QueryNamedString(const std::string& name, std::string* value) override {
        Value read;
        if (!Read(&read, WideFromAnsi(name).c_str()) || (read.type != REG_SZ && read.type != REG_EXPAND_SZ) ||
            !read.exact) {
            return false;
        }
        *value = read.data.substr(0, read.data.find('\0'));
        return true;
    }

    bool SubKeyNames(std::vector<std::string>* names) override {
        names->clear();
        for (DWORD index = 0;; ++index) {
            wchar_t name[256];  // a key's name has 255 characters at most
            DWORD length = 256;
            const LSTATUS status = RegEnumKeyExW(key_.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
            if (status == ERROR_NO_MORE_ITEMS) return true;
            if (status != ERROR_SUCCESS) return false;
            names->push_back(AnsiFromWide(std::wstring(name, length)));
        }
    }

private:
    struct Value {
        DWORD type = 0;
        std::string data;
        bool exact = true;
    };

    static bool IsString(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

    // A value (the default one unless named) as the installer keeps it: a string, which the system
    // stores in UTF-16, in code page 932 (NULs and all, as the ANSI call gives
    // it on a Japanese Windows), exact when that code page holds its text (up
    // to the first NUL, as the lookup reads it); any other type as its bytes.
    bool Read(Value* value, const wchar_t* name = L"") {
        DWORD bytes = 0;
        if (RegQueryValueExW(key_.Get(), name, nullptr, nullptr, nullptr, &bytes) != ERROR_SUCCESS) return false;
        std::string stored(bytes, '\0');
        if (RegQueryValueExW(key_.Get(), name, nullptr, &value->type, reinterpret_cast<BYTE*>(&stored[0]), &bytes) !=
                ERROR_SUCCESS ||
            bytes > stored.size()) {
            return false;
        }
        stored.resize(bytes);
        if (!IsString(value->type)) {
            value->data = std::move(stored);
            return true;
        }
        std::wstring text(stored.size() / sizeof(wchar_t), L'\0');
        if (!text.empty()) std::memcpy(&text[0], stored.data(), text.size() * sizeof(wchar_t));
        value->data = AnsiFromWide(text);
        value->exact = SameText(value->data.c_str(), text.c_str());
        return true;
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

HMODULE LoadAbsolute(const std::wstring& path) {
    if (!HasSearchFlags()) return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    constexpr DWORD kOwnFolderAndSystem = LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;
    return LoadLibraryExW(path.size() < MAX_PATH ? path.c_str() : ExtendedLengthForm(path).c_str(), nullptr,
                          kOwnFolderAndSystem);
}

}  // namespace

// The installer's strings are code page 932 whatever the system's.
LeadBytes Win32Platform::AnsiLeadBytes() const { return LeadBytes::Cp932(); }

std::string Win32Platform::ReadSystemDirectory() {
    return AnsiFromWide(
        ReadWhole<wchar_t>([](wchar_t* buffer, DWORD size) { return GetSystemDirectoryW(buffer, size); }));
}

std::string Win32Platform::ReadCurrentDirectory(bool* exact) {
    // The system keeps the directory in UTF-16, of any length (the ANSI call
    // gives up from MAX_PATH characters on); it is exact when code page 932
    // holds every character of it.
    std::wstring wide =
        ReadWhole<wchar_t>([](wchar_t* buffer, DWORD size) { return GetCurrentDirectoryW(size, buffer); });
    std::string directory = AnsiFromWide(wide);
    *exact = SameText(directory, wide);
    return directory;
}

bool Win32Platform::FileExists(const std::string& path) {
    if (path.empty() || HoldsWildcard(path)) return false;
    // Only what FindFirstFile reports counts; its dates are not looked at, so a
    // file from before 1980 (which has no MS-DOS date) exists like any other.
    WIN32_FIND_DATAW found;
    UniqueFindHandle find(FindFirstFileW(WidePathForCall(path).c_str(), &found));
    return find && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool Win32Platform::CopyFileOver(const std::string& source, const std::string& destination) {
    // CopyFile refuses to overwrite a read-only or hidden file (Wine lets it
    // through), and gives the copy the source's attributes: a source on a CD
    // or a read-only share would leave a copy that neither button could
    // replace or delete afterwards.
    DWORD before = 0;
    ClearKeptAttributes(destination, &before);
    const bool copied =
        CopyFileW(WidePathForCall(source).c_str(), WidePathForCall(destination).c_str(), FALSE) != FALSE;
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
    return ReadFileIdentity(WidePathForCall(first), &a) && ReadFileIdentity(WidePathForCall(second), &b) &&
           SameFileIdentity(a, b);
}

bool Win32Platform::RemoveFile(const std::string& path) {
    // DeleteFile refuses a read-only file: an older copy may be one.
    DWORD before = 0;
    ClearKeptAttributes(path, &before);
    const bool deleted = DeleteFileW(WidePathForCall(path).c_str()) != FALSE;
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
    UniqueFile file;
    LARGE_INTEGER size;
    if (OpenOutsideFile(WidePathForCall(path), GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                        Links::Follow, nullptr, &file) != OutsideFile::Opened ||
        !GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0) {
        return nullptr;
    }
    return std::make_unique<Win32DataFile>(std::move(file), static_cast<std::uint64_t>(size.QuadPart));
}

SideBySide Win32Platform::SideBySideRedirection(const std::string& modulePath, const std::string& dllName) {
    const std::wstring path = IsAbsolutePath(modulePath) ? WideFromAnsi(modulePath) : WideFullPathOf(modulePath);
    const std::wstring name = WideFromAnsi(dllName);
    if (path.empty() || name.empty()) return SideBySide::Unknown;
    // The reader of the manifest opens the DLL by a path of its own: opened
    // here first, as a file from outside, and held so that nobody renames or
    // deletes it, while the reader is given the path the system names for
    // this handle, which leads through no link that anyone could turn
    // elsewhere meanwhile.
    UniqueFile held;
    switch (OpenOutsideFile(path.size() < MAX_PATH ? path : ExtendedLengthForm(path), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, Links::Follow,
                            nullptr, &held)) {
    case OutsideFile::Opened: break;
    case OutsideFile::NotOnDisk: return SideBySide::NotRedirected;  // no DLL there: a pipe or a device
    case OutsideFile::Failed:
        if (GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND) {
            return SideBySide::NotRedirected;  // no DLL there at all
        }
        return SideBySide::Unknown;
    case OutsideFile::Link: return SideBySide::Unknown;
    }
    std::wstring heldPath = WithoutExtendedLengthPrefix(ReadWhole<wchar_t>([&](wchar_t* buffer, DWORD size) {
        return GetFinalPathNameByHandleW(held.Get(), buffer, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }));
    if (heldPath.empty()) return SideBySide::Unknown;
    if (heldPath.size() >= MAX_PATH) heldPath = ExtendedLengthForm(heldPath);
    ManifestContext context(heldPath);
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
    return GetModuleHandleW(WideFromAnsi(fileName).c_str()) != nullptr;
}

std::string Win32Platform::SystemErrorText(std::uint32_t code) {
    wchar_t* text = nullptr;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                      FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                                  nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length ? AnsiFromWide(std::wstring(text, length)) : std::string();
    LocalFree(text);
    return message;
}

std::unique_ptr<RegistryKey> Win32Platform::OpenMachineClassesKeyForRead(const std::string& subKey) {
    HKEY key = nullptr;
    const std::wstring path = L"Software\\Classes\\" + WideFromAnsi(subKey);
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return nullptr;
    return std::make_unique<Win32RegistryKey>(key);
}

std::uint16_t Win32Platform::OtherBitnessMachine() {
#if defined(__x86_64__)
    return IMAGE_FILE_MACHINE_I386;  // every 64-bit Windows runs 32-bit programs
#else
    // The 64-bit programs' processor: the system's own (x64, or ARM64).
    using IsWow64Process2Function = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
    if (auto isWow64Process2 = Kernel32Function<IsWow64Process2Function>("IsWow64Process2")) {
        USHORT process = IMAGE_FILE_MACHINE_UNKNOWN, native = IMAGE_FILE_MACHINE_UNKNOWN;
        if (isWow64Process2(GetCurrentProcess(), &process, &native)) {
            return process == IMAGE_FILE_MACHINE_UNKNOWN ? 0 : native;
        }
    }
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64 ? IMAGE_FILE_MACHINE_AMD64 : 0;
#endif
}

std::string Win32Platform::OtherBitnessSystemDirectory() {
#if defined(__x86_64__)
    return AnsiFromWide(
        ReadWhole<wchar_t>([](wchar_t* buffer, DWORD size) { return GetSystemWow64DirectoryW(buffer, size); }));
#else
    // The name under which the system lets a 32-bit program reach the real System32.
    if (!OtherBitnessMachine()) return {};
    const std::string windows = AnsiFromWide(
        ReadWhole<wchar_t>([](wchar_t* buffer, DWORD size) { return GetSystemWindowsDirectoryW(buffer, size); }));
    return windows.empty() ? windows : JoinPath(windows, "Sysnative", AnsiLeadBytes());
#endif
}

std::unique_ptr<RegistryKey> Win32Platform::OpenOtherViewClassesKeyForRead(const std::string& subKey) {
    if (!OtherBitnessMachine()) return nullptr;
#if defined(__x86_64__)
    constexpr REGSAM kOtherView = KEY_WOW64_32KEY;
#else
    constexpr REGSAM kOtherView = KEY_WOW64_64KEY;
#endif
    HKEY key = nullptr;
    const std::wstring path = L"Software\\Classes\\" + WideFromAnsi(subKey);
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | kOtherView, &key) != ERROR_SUCCESS) return nullptr;
    return std::make_unique<Win32RegistryKey>(key);
}

}  // namespace engine
