// Whether the place the system reports for an open log names the file that
// was asked for: the check that catches a junction in a folder above the log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "final_path.h"

namespace {

using Redirections = std::vector<engine::FolderRedirection<char>>;

// What a 32-bit program sees on 64-bit Windows; a 64-bit one has none of it.
const Redirections kWow64 = {{"C:\\Windows\\system32", "C:\\Windows\\SysWOW64"},
                                                {"C:\\Windows\\Sysnative", "C:\\Windows\\system32"}};

struct FinalPathCase {
    const char* asked;
    const char* finalPath;  // as GetFinalPathNameByHandle gives it
    bool wow64;             // the program is 32-bit on 64-bit Windows
    bool same;
};

TEST(FinalPathTest, NamesTheFileAskedForOnlyWhereNoLinkLedElsewhere) {
    const FinalPathCase cases[] = {
        {"C:\\Windows\\Logs\\t.log", "\\\\?\\C:\\Windows\\Logs\\t.log", false, true},
        {"c:\\windows\\LOGS\\T.log", "\\\\?\\C:\\Windows\\Logs\\t.log", false, true},
        {"\\\\server\\share\\logs\\t.log", "\\\\?\\UNC\\server\\share\\logs\\t.log", false, true},
        {"\\\\?\\C:\\Logs\\t.log", "\\\\?\\C:\\Logs\\t.log", false, true},
        // A junction C:\Logs -> C:\Windows\System32\config: the log would be written there.
        {"C:\\Logs\\t.log", "\\\\?\\C:\\Windows\\System32\\config\\t.log", false, false},
        {"C:\\Logs\\t.log", "\\\\?\\C:\\Logs\\t.log.bak", false, false},
        {"C:\\Logs\\t.log", "\\\\?\\D:\\Logs\\t.log", false, false},
        // Only the 32-bit program finds System32's files in SysWOW64.
        {"C:\\Windows\\System32\\t.log", "\\\\?\\C:\\Windows\\SysWOW64\\t.log", true, true},
        {"C:\\Windows\\System32\\t.log", "\\\\?\\C:\\Windows\\SysWOW64\\t.log", false, false},
        {"C:\\Windows\\Sysnative\\t.log", "\\\\?\\C:\\Windows\\System32\\t.log", true, true},
        // Folders under System32 that are not redirected, such as LogFiles.
        {"C:\\Windows\\System32\\LogFiles\\t.log", "\\\\?\\C:\\Windows\\System32\\LogFiles\\t.log", true, true},
        // Another folder whose name starts like System32's.
        {"C:\\Windows\\System32x\\t.log", "\\\\?\\C:\\Windows\\SysWOW64x\\t.log", true, false},
        {"C:\\Windows\\System32\\t.log", "\\\\?\\C:\\Windows\\SysWOW64\\other.log", true, false},
    };
    for (const FinalPathCase& c : cases) {
        EXPECT_EQ(engine::FinalPathNamesTheFile(std::string(c.asked), std::string(c.finalPath),
                                                c.wow64 ? kWow64 : Redirections()),
                  c.same)
            << c.asked << " opened as " << c.finalPath << (c.wow64 ? " (32-bit program)" : "");
    }
}

TEST(FinalPathTest, DropsTheExtendedLengthPrefix) {
    EXPECT_EQ(engine::WithoutExtendedLengthPrefix(std::string("\\\\?\\C:\\Windows\\SysWOW64\\t.log")), "C:\\Windows\\SysWOW64\\t.log");
    EXPECT_EQ(engine::WithoutExtendedLengthPrefix(std::string("\\\\?\\UNC\\server\\share\\t.log")), "\\\\server\\share\\t.log");
    EXPECT_EQ(engine::WithoutExtendedLengthPrefix(std::string("C:\\t.log")), "C:\\t.log");
}

}  // namespace
