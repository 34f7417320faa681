// Path rules of the ANSI code page, with real Shift-JIS paths: a 0x5C byte that
// is the second byte of ソ (0x83 0x5C) or 表 (0x95 0x5C) is no backslash.
#include <gtest/gtest.h>

#include <string>

#include "expected_text.h"
#include "lead_bytes.h"
#include "path.h"

namespace {

using engine::LeadBytes;

TEST(LeadBytes, TellsTrailBytesFromTheParityOfTheLeadRun) {
    const LeadBytes cp932 = LeadBytes::Cp932();
    const std::string so = Cp932("ソ");  // 83 5C
    EXPECT_TRUE(cp932.IsTrailByteAt(so, 1));
    EXPECT_FALSE(cp932.IsBackslashAt(so, 1));
    // ャ is 0x83 0x83: two lead values, so the 0x5C after it is a real backslash.
    const std::string small = Cp932("ャ\\");
    EXPECT_FALSE(cp932.IsTrailByteAt(small, 2));
    EXPECT_TRUE(cp932.IsBackslashAt(small, 2));
    // The first byte never is a trail byte, whatever it holds.
    EXPECT_FALSE(cp932.IsTrailByteAt("\\", 0));
    // Without double-byte support every 0x5C is a backslash.
    EXPECT_TRUE(LeadBytes::SingleByte().IsBackslashAt(so, 1));
}

struct SplitCase {
    const char* path;  // UTF-8, converted to code page 932
    const char* directory;
    const char* fileName;
};

class SplitPathTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitPathTest, SplitsAfterTheLastSeparator) {
    const SplitCase& c = GetParam();
    engine::SplitPathResult split = engine::SplitPath(Cp932(c.path), LeadBytes::Cp932());
    EXPECT_EQ(split.directory, Cp932(c.directory)) << Readable(split.directory);
    EXPECT_EQ(split.fileName, Cp932(c.fileName)) << Readable(split.fileName);
}

INSTANTIATE_TEST_SUITE_P(
    Cp932, SplitPathTest,
    testing::Values(SplitCase{"C:\\WINDOWS\\system32\\quesvel.dll", "C:\\WINDOWS\\system32", "quesvel.dll"},
                    SplitCase{"C:\\ソフト\\quesvel.dll", "C:\\ソフト", "quesvel.dll"},
                    SplitCase{"C:\\表\\quesvel.dll", "C:\\表", "quesvel.dll"},
                    SplitCase{"C:\\ャ\\quesvel.dll", "C:\\ャ", "quesvel.dll"},
                    SplitCase{"C:\\setup\\表", "C:\\setup", "表"},
                    SplitCase{"C:\\quesvel.dll", "C:\\", "quesvel.dll"},
                    SplitCase{"\\quesvel.dll", "\\", "quesvel.dll"},
                    SplitCase{"\\\\server\\share\\quesvel.dll", "\\\\server\\share", "quesvel.dll"},
                    SplitCase{"C:quesvel.dll", "C:", "quesvel.dll"},
                    SplitCase{"quesvel.dll", "", "quesvel.dll"},
                    SplitCase{"%SystemRoot%\\System32\\quesvel.dll", "%SystemRoot%\\System32", "quesvel.dll"},
                    SplitCase{"C:\\setup\\", "C:\\setup", ""},
                    SplitCase{"", "", ""}));

TEST(SplitPath, SingleByteCodePageTakesEvery5CForABackslash) {
    // C:\ソ: in code page 932 one name below the root; byte by byte, a
    // directory "C:\<0x83>" with an empty name.
    const std::string path = Cp932("C:\\ソ");
    engine::SplitPathResult cp932 = engine::SplitPath(path, LeadBytes::Cp932());
    EXPECT_EQ(cp932.directory, "C:\\");
    EXPECT_EQ(cp932.fileName, Cp932("ソ"));
    engine::SplitPathResult single = engine::SplitPath(path, LeadBytes::SingleByte());
    EXPECT_EQ(single.directory, "C:\\\x83");
    EXPECT_EQ(single.fileName, "");
}

struct JoinCase {
    const char* directory;  // UTF-8
    const char* joined;
};

class JoinPathTest : public testing::TestWithParam<JoinCase> {};

TEST_P(JoinPathTest, PutsOneBackslashBetween) {
    const JoinCase& c = GetParam();
    std::string joined = engine::JoinPath(Cp932(c.directory), "quesvel.dll", LeadBytes::Cp932());
    EXPECT_EQ(joined, Cp932(c.joined)) << Readable(joined);
}

INSTANTIATE_TEST_SUITE_P(
    Cp932, JoinPathTest,
    testing::Values(JoinCase{"C:\\setup", "C:\\setup\\quesvel.dll"},
                    JoinCase{"C:\\", "C:\\quesvel.dll"},
                    JoinCase{"C:\\表", "C:\\表\\quesvel.dll"},
                    JoinCase{"C:\\ソフト\\ソ", "C:\\ソフト\\ソ\\quesvel.dll"},
                    JoinCase{"C:\\ャ\\", "C:\\ャ\\quesvel.dll"},
                    JoinCase{"\\\\server\\share\\", "\\\\server\\share\\quesvel.dll"}));

TEST(JoinPath, SingleByteCodePageTakesTheTrailingByteForABackslash) {
    EXPECT_EQ(engine::JoinPath(Cp932("C:\\表"), "quesvel.dll", LeadBytes::SingleByte()),
              Cp932("C:\\表") + "quesvel.dll");
}

// What decides how the Windows platform treats a path before it calls the system.
TEST(PathRules, AbsoluteOnlyWithADriveAndSeparatorOrAsUnc) {
    const struct {
        const char* path;  // UTF-8
        bool absolute;
    } cases[] = {
        {"C:\\setup\\quesvel.dll", true}, {"c:/setup", true},  {"C:\\", true},
        {"\\\\server\\share", true},      {"//server/share", true}, {"\\\\?\\C:\\x", true},
        {"C:quesvel.dll", false},            {"C:", false},         {"\\quesvel.dll", false},
        {"quesvel.dll", false},              {"..\\quesvel.dll", false}, {"", false},
        {"1:\\x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(engine::IsAbsolutePath(Cp932(c.path)), c.absolute) << c.path;
}

TEST(PathRules, WildcardsAreTheSearchsOwnCharactersOutsideTheExtendedPrefix) {
    for (const char* path : {"C:\\quesvel.*", "C:\\quesvel.dl?", "C:\\a<b", "C:\\a>b", "C:\\a\"b", "\\\\?\\C:\\*"}) {
        EXPECT_TRUE(engine::HoldsWildcard(path)) << path;
    }
    for (const char* path : {"C:\\setup\\quesvel.dll", "\\\\?\\C:\\setup", "", "C:\\ソフト\\表"}) {
        EXPECT_FALSE(engine::HoldsWildcard(Cp932(path))) << path;
    }
}

TEST(PathRules, ExtendedLengthFormKeepsDeviceAndExtendedPaths) {
    const struct {
        const char* full;
        const char* extended;
    } cases[] = {
        {"C:\\a\\quesvel.dll", "\\\\?\\C:\\a\\quesvel.dll"},
        {"\\\\server\\share\\quesvel.dll", "\\\\?\\UNC\\server\\share\\quesvel.dll"},
        {"\\\\?\\C:\\a", "\\\\?\\C:\\a"},
        {"\\\\.\\C:\\a", "\\\\.\\C:\\a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(engine::ExtendedLengthForm(std::string(c.full)), c.extended);
        const std::string full(c.full), extended(c.extended);
        EXPECT_EQ(engine::ExtendedLengthForm(std::wstring(full.begin(), full.end())),
                  std::wstring(extended.begin(), extended.end()));
    }
}

}  // namespace

namespace {

// What the session manager is told to delete at the next start, for a 32-bit
// installer that sees C:\Windows\SysWOW64 as C:\Windows\system32.
TEST(PathRules, ThePathAtStartUpNamesTheRealSystemFolder) {
    const LeadBytes cp932 = LeadBytes::Cp932();
    const std::string seen = "C:\\Windows\\system32";
    const std::string real = "C:\\Windows\\SysWOW64";
    const struct {
        std::string path;
        std::string seenDirectory, realDirectory;
        std::string expected;
    } cases[] = {
        {"C:\\Windows\\system32\\~quesvel-1.old", seen, real, "C:\\Windows\\SysWOW64\\~quesvel-1.old"},
        {"c:\\WINDOWS\\System32\\sub\\x.dll", seen, real, "C:\\Windows\\SysWOW64\\sub\\x.dll"},
        {"C:\\Windows\\system32", seen, real, real},
        // Only the folder itself, not one whose name begins the same.
        {"C:\\Windows\\system32x\\a.dll", seen, real, "C:\\Windows\\system32x\\a.dll"},
        {"D:\\dist\\quesvel.dll", seen, real, "D:\\dist\\quesvel.dll"},
        // A 64-bit program, or 32-bit Windows: nothing is redirected.
        {"C:\\Windows\\system32\\a.dll", seen, "", "C:\\Windows\\system32\\a.dll"},
        // Letters compared without case are ASCII only: ソ (83 5C) is no "\".
        {Cp932("C:\\ソ\\a.dll"), Cp932("C:\\ソ"), "C:\\real", "C:\\real\\a.dll"},
        {Cp932("C:\\ソA.dll"), Cp932("C:\\ソ"), "C:\\real", Cp932("C:\\ソA.dll")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(engine::PathAtStartUp(c.path, c.seenDirectory, c.realDirectory, cp932), c.expected)
            << Readable(c.path);
    }
}

// The file a registration of the other bitness's view names, where this
// process reaches it: their system32 is Sysnative to a 32-bit program and
// SysWOW64 to a 64-bit one.
TEST(PathRules, TheOtherBitnessSystemFolderIsReachedThroughItsOwnName) {
    const LeadBytes cp932 = LeadBytes::Cp932();
    const struct {
        std::string path;
        std::string other;
        std::string expected;
    } cases[] = {
        {"C:\\Windows\\System32\\quesvel.dll", "C:\\Windows\\Sysnative", "C:\\Windows\\Sysnative\\quesvel.dll"},
        {"C:\\WINDOWS\\system32\\quesvel.dll", "C:\\Windows\\SysWOW64", "C:\\Windows\\SysWOW64\\quesvel.dll"},
        // Their own spelling of the real folder, and any other folder, are reached as they are.
        {"C:\\Windows\\SysWOW64\\quesvel.dll", "C:\\Windows\\Sysnative", "C:\\Windows\\SysWOW64\\quesvel.dll"},
        {"C:\\Program Files\\Quessam\\quesvel.dll", "C:\\Windows\\Sysnative", "C:\\Program Files\\Quessam\\quesvel.dll"},
        {"C:\\Windows\\system32x\\quesvel.dll", "C:\\Windows\\Sysnative", "C:\\Windows\\system32x\\quesvel.dll"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(engine::PathForOtherBitness(c.path, "C:\\Windows\\system32", c.other, cp932), c.expected) << c.path;
    }
}

}  // namespace
