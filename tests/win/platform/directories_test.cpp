// The system and current directories, read whole however long they are, and
// told apart when the ANSI code page cannot hold the current one.
#include <windows.h>

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "own_process.h"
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
    bool exact = false;
    EXPECT_EQ(platform.ReadCurrentDirectory(&exact), "C:\\");
    EXPECT_TRUE(exact);
}

struct LengthCase {
    const char* name;
    std::size_t characters;
    std::string filler;
};

void PrintTo(const LengthCase& c, std::ostream* out) { *out << c.name; }

class CurrentDirectoryLength : public testing::TestWithParam<LengthCase> {};

// Past 254 characters the ANSI call wants a bigger buffer; under Wine it gives
// up (answers 0) from 260 on, where the wide call still answers. Double-byte
// names are longer in bytes than in characters, so both limits are met with
// fewer characters. Each length in a process of its own (see own_process.h).
TEST_P(CurrentDirectoryLength, IsReadWhole) {
    if (!win_test::RunsInOwnProcess()) return;
    const LengthCase& c = GetParam();
    ScratchDirectory scratch;
    engine::Win32Platform platform;
    std::string directory = DirectoryOfLength(scratch.Path(), c.characters, c.filler);
    ASSERT_EQ(Wide(directory).size(), c.characters);
    CurrentDirectoryChange change(directory);
    bool exact = false;
    EXPECT_EQ(platform.ReadCurrentDirectory(&exact), directory);
    EXPECT_TRUE(exact);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, CurrentDirectoryLength,
    testing::Values(LengthCase{"Of254", 254, "d"}, LengthCase{"Of255", 255, "d"}, LengthCase{"Of256", 256, "d"},
                    LengthCase{"Of259", 259, "d"}, LengthCase{"Of260", 260, "d"}, LengthCase{"Of261", 261, "d"},
                    LengthCase{"Of300", 300, "d"}, LengthCase{"Of500", 500, "d"},
                    // 表, 0x95 0x5C: 200 characters, about 390 bytes
                    LengthCase{"OfDoubleByteCharacters", 200, "\x95\x5C"},
                    // ソフト: beyond 260 characters
                    LengthCase{"OfDoubleByteCharactersBeyondMaxPath", 280, "\x83\x5C\x83\x74\x83\x67"}),
    [](const testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.name); });

// Code page 932 has no ¥ (U+00A5): the ANSI call stands a '\' in for it, so
// C:\...\a¥b reads as C:\...\a\b, another folder. Told, not trusted.
TEST(DirectoriesTest, CurrentDirectoryOutsideTheCodePageIsToldNotExact) {
    ScratchDirectory scratch;
    const std::wstring yen = Wide(scratch.Path()) + L"\\a\u00A5b";
    ASSERT_TRUE(CreateDirectoryW(yen.c_str(), nullptr));
    CreateDirectories(scratch / "a\\b");
    CurrentDirectoryChange change(yen);
    engine::Win32Platform platform;
    bool exact = true;
    const std::string read = platform.ReadCurrentDirectory(&exact);
    EXPECT_FALSE(exact) << read;
    EXPECT_EQ(read, Ansi(yen));
}

// The platform reads paths in code page 932 whatever the system's ANSI code
// page (the tests labelled cp1252 run this as on an English Windows, whose
// ANSI calls would give '?' for every Japanese character and é as it is): a
// folder named in Japanese is read exactly and its file found; one with a
// letter that 932 lacks is told not exact.
TEST(DirectoriesTest, CurrentDirectoryIsReadInCodePage932WhateverTheSystems) {
    const struct {
        const wchar_t* name;
        bool exact;
    } cases[] = {{L"ソフトの一覧表", true}, {L"Café", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(Ansi(c.name));
        ScratchDirectory scratch;
        const std::wstring folder = Wide(scratch.Path()) + L"\\" + c.name;
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        HANDLE file = CreateFileW((folder + L"\\quesvel.dll").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        CloseHandle(file);
        CurrentDirectoryChange change(folder);
        engine::Win32Platform platform;
        bool exact = !c.exact;
        const std::string read = platform.ReadCurrentDirectory(&exact);
        EXPECT_EQ(exact, c.exact) << read;
        EXPECT_EQ(read, Ansi(folder));
        EXPECT_EQ(platform.FileExists(read + "\\quesvel.dll"), c.exact);
        EXPECT_TRUE(platform.FileExists("quesvel.dll"));
    }
}

}  // namespace
}  // namespace platform_test
