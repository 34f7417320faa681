#include "scratch.h"

#include <windows.h>

#include <cwchar>
#include <stdexcept>

#include "code_pages.h"

namespace platform_test {

namespace {

// The prefix lifts the MAX_PATH limit but also turns off path normalisation, so the input must be
// absolute, use backslashes and hold no "." or ".." parts. C:\a becomes \\?\C:\a; a path already
// prefixed comes back unchanged.
std::wstring Extended(const std::string& absolute) {
    std::wstring wide = Wide(absolute);
    return wide.compare(0, 4, L"\\\\?\\") == 0 ? wide : L"\\\\?\\" + wide;
}

void Check(bool ok, const std::string& what) {
    if (!ok) throw std::runtime_error(what + " failed, error " + std::to_string(GetLastError()));
}

// Works depth first, because RemoveDirectoryW takes only an empty directory. A directory that does
// not exist is harmless: nothing is found and the final call simply fails.
void RemoveTree(const std::wstring& directory) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((directory + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring child = directory + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(child);
            } else {
                // DeleteFileW refuses a read-only file, so the attributes are reset first.
                SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(find, &found));
        // The search handle must be closed before the directory it enumerates can go.
        FindClose(find);
    }
    RemoveDirectoryW(directory.c_str());
}

bool ProcessIsRunning(DWORD id) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (!process) return false;
    // A process object becomes signalled when the process ends, so a zero wait that times out
    // means it still runs. Opening it proves nothing by itself: an ended process can be opened
    // while someone holds a handle to it.
    bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

// Scratch directories of test processes that have ended. One can outlive its
// test: under Wine a DLL whose load failed (a dependency missing) stays mapped,
// and so undeletable, until its process ends.
void RemoveLeftovers(const std::wstring& base) {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((base + L"\\platform-test-*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        // Parsing stops at the dash before the serial: platform-test-4312-2 gives 4312.
        DWORD owner = wcstoul(found.cFileName + wcslen(L"platform-test-"), nullptr, 10);
        if (owner != GetCurrentProcessId() && !ProcessIsRunning(owner)) RemoveTree(base + L"\\" + found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
}

}  // namespace

std::wstring Wide(const std::string& ansi) { return engine::WideFromAnsi(ansi); }
std::string Ansi(const std::wstring& wide) { return engine::AnsiFromWide(wide); }

ScratchDirectory::ScratchDirectory() {
    static int serial = 0;
    wchar_t temp[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    Check(length > 0 && length <= MAX_PATH, "GetTempPathW");
    std::string base = Ansi(std::wstring(temp, length));
    if (base.back() == '\\') base.pop_back();
    RemoveLeftovers(Extended(base));
    path_ = base + "\\platform-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
    // The sweep skips this process's own id, so a directory left by an earlier process with the
    // same id is cleared here.
    RemoveTree(Extended(path_));
    CreateDirectories(path_);
}

ScratchDirectory::~ScratchDirectory() { RemoveTree(Extended(path_)); }

void CreateDirectories(const std::string& path) {
    std::wstring wide = Extended(path);
    // Past "\\?\C:\", create each level in turn.
    for (std::size_t at = wide.find(L'\\', 7); ; at = wide.find(L'\\', at + 1)) {
        // For \\?\C:\a\b the levels are \\?\C:\a and then, with at equal to npos, the whole path.
        std::wstring level = wide.substr(0, at);
        if (!CreateDirectoryW(level.c_str(), nullptr)) {
            Check(GetLastError() == ERROR_ALREADY_EXISTS, "CreateDirectoryW " + path);
        }
        if (at == std::wstring::npos) break;
    }
}

std::string DirectoryOfLength(const std::string& base, std::size_t length, const std::string& filler) {
    // Measured in characters, as the system counts them: a double-byte filler
    // counts once per character. Components stay short enough for the Linux
    // file system under Wine (255 bytes of UTF-8).
    constexpr std::size_t kComponent = 80;
    std::wstring path = Wide(base);
    std::wstring unit = Wide(filler);
    // A further component needs at least two characters, a backslash and one more, so a base
    // already at the wanted length is refused too.
    if (path.size() + 2 > length) throw std::invalid_argument("base too long");
    while (path.size() < length) {
        // From a base of 20 to a length of 102, room is 81. Taking 80 would leave space for a lone
        // backslash, so 79 is taken, giving 100, and the next round adds a backslash and one
        // character. The filler must not be empty, or a component would never grow.
        std::size_t room = length - path.size() - 1;  // after the backslash
        // Never leave a remainder of one: it would need a component of nothing.
        std::size_t take = room > kComponent ? (room - kComponent < 2 ? room - 2 : kComponent) : room;
        std::wstring component;
        while (component.size() < take) component += unit;
        component.resize(take);
        path += L"\\" + component;
    }
    std::string ansi = Ansi(path);
    CreateDirectories(ansi);
    return ansi;
}

void WriteTextFile(const std::string& path, const std::string& content) {
    HANDLE file = CreateFileW(Extended(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    Check(file != INVALID_HANDLE_VALUE, "CreateFileW " + path);
    DWORD written = 0;
    BOOL ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    // Closed before the check, since Check may throw and nothing else would release the handle.
    CloseHandle(file);
    Check(ok && written == content.size(), "WriteFile " + path);
}

std::string ReadTextFile(const std::string& path) {
    HANDLE file = CreateFileW(Extended(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    Check(file != INVALID_HANDLE_VALUE, "CreateFileW " + path);
    std::string content;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) content.append(buffer, read);
    CloseHandle(file);
    return content;
}

void CopyFileTo(const std::string& source, const std::string& destination) {
    Check(CopyFileW(Extended(source).c_str(), Extended(destination).c_str(), FALSE) != FALSE,
          "CopyFileW " + source + " " + destination);
}

bool DeleteFileIfThere(const std::string& path) { return DeleteFileW(Extended(path).c_str()) != FALSE; }

bool IsFile(const std::string& path) {
    DWORD attributes = GetFileAttributesW(Extended(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

CurrentDirectoryChange::CurrentDirectoryChange(const std::string& directory)
    : CurrentDirectoryChange(Wide(directory)) {}

CurrentDirectoryChange::CurrentDirectoryChange(const std::wstring& directory) {
    wchar_t buffer[32768];
    DWORD length = GetCurrentDirectoryW(32768, buffer);
    // With too small a buffer the call returns the size it needs instead of a length, hence the
    // upper bound.
    Check(length > 0 && length < 32768, "GetCurrentDirectoryW");
    previous_.assign(buffer, length);
    // The ANSI call refuses a directory of MAX_PATH characters or more.
    const std::wstring extended = directory.compare(0, 4, L"\\\\?\\") == 0 ? directory : L"\\\\?\\" + directory;
    Check(SetCurrentDirectoryW(extended.c_str()) != FALSE, "SetCurrentDirectoryW " + Ansi(directory));
}

// Must run before a scratch directory holding the current directory is removed, because Windows
// keeps the current directory open.
CurrentDirectoryChange::~CurrentDirectoryChange() { SetCurrentDirectoryW(previous_.c_str()); }

}  // namespace platform_test
