// The system and current directories, read whole however long they are.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "scratch.h"
#include "win32_platform.h"

namespace platform_test {
namespace {

TEST(DirectoriesTest, SystemDirectoryIsTheSystemsOwn) {
    wchar_t wide[MAX_PATH];
    UINT length = GetSystemDirectoryW(wide, MAX_PATH);
    ASSERT_GT(length, 0u);
    engine::Win32Platform platform;
    EXPECT_EQ(platform.ReadSystemDirectory(), Ansi(std::wstring(wide, length)));
}

TEST(DirectoriesTest, CurrentDirectoryOfTheDriveRootKeepsItsBackslash) {
    CurrentDirectoryChange change("C:\\");
    engine::Win32Platform platform;
    EXPECT_EQ(platform.ReadCurrentDirectory(), "C:\\");
}

TEST(DirectoriesTest, CurrentDirectoryIsReadWholeAtEveryLength) {
    // Past 254 characters the ANSI call wants a bigger buffer; under Wine it
    // gives up (answers 0) from 260 on, where the wide call still answers.
    // Double-byte names are longer in bytes than in characters, so both
    // limits are met with fewer characters. (Wine itself crashes on leaving a
    // process whose current directory has had more than about 530 characters,
    // so the longest case stays below that.)
    struct Case {
        std::size_t characters;
        std::string filler;
    } cases[] = {
        {254, "d"}, {255, "d"}, {256, "d"}, {259, "d"}, {260, "d"}, {261, "d"}, {300, "d"}, {500, "d"},
        {200, "\x95\x5C"},  // 表, 0x95 0x5C: 200 characters, about 390 bytes
        {280, "\x83\x5C\x83\x74\x83\x67"},  // ソフト: beyond 260 characters
    };
    ScratchDirectory scratch;
    engine::Win32Platform platform;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.characters);
        std::string directory = DirectoryOfLength(scratch.Path(), c.characters, c.filler);
        ASSERT_EQ(Wide(directory).size(), c.characters);
        CurrentDirectoryChange change(directory);
        EXPECT_EQ(platform.ReadCurrentDirectory(), directory);
    }
}

}  // namespace
}  // namespace platform_test
