// The file operations of the platform layer on real files in a scratch
// directory: existence, copy, delete and identity, also on paths too long for
// the ANSI calls.
#include <windows.h>

#include <cctype>
#include <string>

#include <gtest/gtest.h>

#include "own_process.h"
#include "scratch.h"
#include "win32_platform.h"

namespace platform_test {
namespace {

// ソフト: the first character's second byte is 0x5C, the code of a backslash.
const std::string kSoftware = "\x83\x5C\x83\x74\x83\x67";

// Sets creation, access and write time alike to noon on 15 June, far enough from New Year that no
// time zone moves the date into another year. The ASSERT macros return from this helper alone:
// after a failure here the calling test is marked failed but runs on.
void SetAllFileTimes(const std::string& path, WORD year) {
    SYSTEMTIME time{};
    time.wYear = year;
    time.wMonth = 6;
    time.wDay = 15;
    time.wHour = 12;
    FILETIME fileTime;
    ASSERT_TRUE(SystemTimeToFileTime(&time, &fileTime));
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(SetFileTime(file, &fileTime, &fileTime, &fileTime));
    CloseHandle(file);
    // Read back by path, since a file system may keep a narrower range of dates than FILETIME.
    // FAT, for one, starts at 1980: a 1979 date lost there would leave the caller's case proving
    // nothing.
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data));
    SYSTEMTIME written;
    FileTimeToSystemTime(&data.ftLastWriteTime, &written);
    ASSERT_EQ(written.wYear, year) << "the file system did not keep the date";
}

// Each test gets a fresh fixture: one file directly in the scratch directory, an empty folder, and
// a folder with a double-byte name that holds a file of the same name and content.
class FileOperationsTest : public testing::Test {
protected:
    void SetUp() override {
        WriteTextFile(file_, "component");
        CreateDirectories(scratch_ / "folder");
        CreateDirectories(scratch_ / kSoftware);
        // The slash binds before the plus, so the file name is appended to the finished folder
        // path. A bytewise search for backslashes would also stop inside the folder's name, at its
        // second byte.
        WriteTextFile(scratch_ / kSoftware + "\\quesvel.dll", "component");
    }

    // Must stay declared before file_, whose initializer uses it: members are initialized in order
    // of declaration.
    ScratchDirectory scratch_;
    const std::string file_ = scratch_ / "quesvel.dll";
    engine::Win32Platform platform_;
};

TEST_F(FileOperationsTest, FileExistsOnlyForAFoundEntryThatIsNoDirectory) {
    WriteTextFile(scratch_ / "old.dll", "from 1979");
    SetAllFileTimes(scratch_ / "old.dll", 1979);
    CurrentDirectoryChange change(scratch_.Path());
    // A trailing backslash asks for a directory, so even the existing file's path with one added
    // must answer false.
    struct Case {
        std::string path;
        bool exists;
    } cases[] = {
        {file_, true},
        {scratch_ / kSoftware + "\\quesvel.dll", true},
        {"quesvel.dll", true},  // relative to the current directory
        {scratch_ / "old.dll", true},  // no MS-DOS date before 1980, and still a file
        {scratch_ / "folder", false},
        {scratch_ / kSoftware, false},
        {scratch_ / "missing.dll", false},
        {scratch_ / "folder\\", false},
        {file_ + "\\", false},
        {"", false},
        // Wildcards name no file, even where they would match one.
        {scratch_ / "*.dll", false},
        {scratch_ / "quesvel.dl?", false},
        {scratch_ / "*", false},
        {scratch_ / "quesvel<", false},  // the system's own form of '*'
        {scratch_ / "quesvel.dl>", false},  // ... and of '?'
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(platform_.FileExists(c.path), c.exists);
    }
}

TEST_F(FileOperationsTest, CopyFileOverCreatesAndOverwrites) {
    const std::string destination = scratch_ / "folder\\quesvel.dll";
    ASSERT_TRUE(platform_.CopyFileOver(file_, destination));
    EXPECT_EQ(ReadTextFile(destination), "component");

    // A different text, so that a second copy which answered true without writing would show.
    WriteTextFile(file_, "newer component");
    ASSERT_TRUE(platform_.CopyFileOver(file_, destination));
    EXPECT_EQ(ReadTextFile(destination), "newer component");
}

TEST_F(FileOperationsTest, CopyFileOverFailsWithoutTouchingTheDestination) {
    const std::string destination = scratch_ / "folder\\quesvel.dll";
    EXPECT_FALSE(platform_.CopyFileOver(scratch_ / "missing.dll", destination));
    EXPECT_FALSE(IsFile(destination));

    WriteTextFile(destination, "in use");
    // Share mode 0 refuses any other opening for reading or writing while this handle lives, so
    // the copy cannot replace the content.
    HANDLE held = CreateFileA(destination.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(platform_.CopyFileOver(file_, destination));
    // Closed before the check, because ReadTextFile would be refused as well.
    CloseHandle(held);
    EXPECT_EQ(ReadTextFile(destination), "in use");
}

TEST_F(FileOperationsTest, RemoveFileDeletesFilesOnly) {
    EXPECT_TRUE(platform_.RemoveFile(file_));
    EXPECT_FALSE(IsFile(file_));
    // The file is gone by now: deleting a missing file counts as a failure, not as work already
    // done.
    EXPECT_FALSE(platform_.RemoveFile(file_));
    EXPECT_FALSE(platform_.RemoveFile(scratch_ / "folder"));
}

TEST_F(FileOperationsTest, IsSameFileComparesFilesNotSpellings) {
    WriteTextFile(scratch_ / "copy.dll", "component");
    ASSERT_TRUE(CreateHardLinkA((scratch_ / "link.dll").c_str(), file_.c_str(), nullptr));
    CurrentDirectoryChange change(scratch_.Path());
    // Held open without sharing, as a running program may hold it.
    HANDLE held = CreateFileA(file_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::string upper = file_;
    // std::toupper is undefined for negative values other than EOF, and a plain char above 0x7F
    // may be negative.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string slashes = file_;
    for (char& c : slashes) c = c == '\\' ? '/' : c;
    struct Case {
        std::string other;
        bool same;
    } cases[] = {
        {file_, true},
        {upper, true},
        {slashes, true},
        {scratch_ / "folder\\..\\quesvel.dll", true},
        {"quesvel.dll", true},
        {scratch_ / "link.dll", true},  // another name of the same file
        {scratch_ / "copy.dll", false},  // the same content in another file
        {scratch_ / "missing.dll", false},
        {scratch_ / "folder", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.other);
        // With the file held, opening it to read its data fails, while an opening that asks for no
        // data access still succeeds. The answer therefore cannot depend on reading the content.
        EXPECT_EQ(platform_.IsSameFile(file_, c.other), c.same);
    }
    CloseHandle(held);
    // Equal spellings are not enough: where no file exists, the answer is false.
    EXPECT_FALSE(platform_.IsSameFile(scratch_ / "missing.dll", scratch_ / "missing.dll"));
}

// The ANSI calls stop short of MAX_PATH characters; these paths go past it,
// where the platform layer turns to the wide calls.
class LongPathTest : public FileOperationsTest {};

TEST_F(LongPathTest, FileExistsAroundAndBeyondMaxPath) {
    const std::string name = "\\quesvel.dll";
    // MAX_PATH is 260 with the terminating NUL, so 259 characters is the longest path that fits
    // and 260 the first that does not.
    for (std::size_t length : {259u, 260u, 261u, 300u, 1000u}) {
        SCOPED_TRACE(length);
        // The name takes 12 characters with its backslash: for a length of 260 the folder gets
        // 248.
        std::string folder = DirectoryOfLength(scratch_.Path(), length - name.size());
        std::string path = folder + name;
        ASSERT_EQ(path.size(), length);
        // Asked before and after the file is written, so that the later true comes from the file
        // and not from the mere form of the path.
        EXPECT_FALSE(platform_.FileExists(path));
        WriteTextFile(path, "component");
        EXPECT_TRUE(platform_.FileExists(path));
        EXPECT_FALSE(platform_.FileExists(folder));
    }
}

TEST_F(LongPathTest, LongPathsAreTidiedAsTheAnsiCallsWould) {
    std::string folder = DirectoryOfLength(scratch_.Path(), 300);
    WriteTextFile(folder + "\\quesvel.dll", "component");
    CreateDirectories(folder + "\\sub");
    std::string slashes = folder + "\\quesvel.dll";
    for (char& c : slashes) c = c == '\\' ? '/' : c;
    for (const std::string& path : {folder + "\\sub\\..\\quesvel.dll", folder + "\\.\\quesvel.dll", slashes}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(platform_.FileExists(path));
        EXPECT_TRUE(platform_.IsSameFile(path, folder + "\\quesvel.dll"));
    }
}

TEST_F(LongPathTest, CopyRemoveAndCompareBeyondMaxPath) {
    // The length counts characters, as the wide calls do. Each repeat of the filler is 3
    // characters but 6 bytes, so the path is much longer in bytes than 300.
    std::string folder = DirectoryOfLength(scratch_.Path(), 300, kSoftware);
    std::string longCopy = folder + "\\quesvel.dll";
    ASSERT_TRUE(platform_.CopyFileOver(file_, longCopy));
    EXPECT_EQ(ReadTextFile(longCopy), "component");
    EXPECT_TRUE(platform_.IsSameFile(longCopy, longCopy));
    EXPECT_FALSE(platform_.IsSameFile(longCopy, file_));

    // The way back, with the long path as the source this time.
    const std::string back = scratch_ / "folder\\back.dll";
    ASSERT_TRUE(platform_.CopyFileOver(longCopy, back));
    EXPECT_EQ(ReadTextFile(back), "component");

    EXPECT_TRUE(platform_.RemoveFile(longCopy));
    EXPECT_FALSE(IsFile(longCopy));
    EXPECT_FALSE(platform_.RemoveFile(longCopy));
}

// In a process of its own, for its long current directory (see own_process.h).
TEST_F(LongPathTest, RelativeNameInALongCurrentDirectory) {
    // True only in the process that is to run the body; the other one leaves here.
    if (!win_test::RunsInOwnProcess()) return;
    std::string folder = DirectoryOfLength(scratch_.Path(), 300);
    WriteTextFile(folder + "\\quesvel.dll", "component");
    CurrentDirectoryChange change(folder);
    // The name given has only 11 characters, but the full path has 300 + 12 = 312. The length of
    // the argument alone does not tell that the path is long.
    EXPECT_TRUE(platform_.FileExists("quesvel.dll"));
    EXPECT_TRUE(platform_.IsSameFile("quesvel.dll", folder + "\\quesvel.dll"));
}

}  // namespace
}  // namespace platform_test
