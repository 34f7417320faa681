// Test helpers that reach files and directories through the wide Win32 calls
// directly, independently of the platform layer under test, so that they also
// work on paths longer than MAX_PATH.
#pragma once

#include <cstddef>
#include <string>

namespace platform_test {

// The installer's strings (code page 932, whatever the system's) to UTF-16 and back.
std::wstring Wide(const std::string& ansi);
std::string Ansi(const std::wstring& wide);

// A fresh directory under %TEMP% for one test; removed with all it holds when
// the test ends (what the system still holds then, by a later test process).
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

private:
    std::string path_;
};

// Every missing directory of an absolute path.
void CreateDirectories(const std::string& path);

// A directory of exactly `length` characters below `base` (created, with its
// parents), made of components no longer than a file system allows.
std::string DirectoryOfLength(const std::string& base, std::size_t length, const std::string& filler = "d");

void WriteTextFile(const std::string& path, const std::string& content);
std::string ReadTextFile(const std::string& path);
void CopyFileTo(const std::string& source, const std::string& destination);
bool DeleteFileIfThere(const std::string& path);
bool IsFile(const std::string& path);

// Deletes the file at `path`, if there, when it goes: for files a test puts
// outside its scratch directory (the system directory, a drive's root).
struct FileRemovedAtEnd {
    std::string path;
    ~FileRemovedAtEnd() { DeleteFileIfThere(path); }
};

// Sets the process's current directory (of any length) for the life of the
// object, then restores the one before.
class CurrentDirectoryChange {
public:
    explicit CurrentDirectoryChange(const std::string& directory);
    explicit CurrentDirectoryChange(const std::wstring& directory);
    ~CurrentDirectoryChange();
    CurrentDirectoryChange(const CurrentDirectoryChange&) = delete;
    CurrentDirectoryChange& operator=(const CurrentDirectoryChange&) = delete;

private:
    std::wstring previous_;
};

}  // namespace platform_test
