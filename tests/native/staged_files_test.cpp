// The names of the installer's own files in the system directory: made
// unique, and recognised again by a later run, never confused with anyone
// else's file there.
#include <gtest/gtest.h>

#include "expected_text.h"
#include "staged_files.h"

namespace {

TEST(StagedFiles, NamesOfItsOwnAreRecognisedAndNoOthers) {
    EXPECT_EQ(engine::StagedFileName(0xDEADBEEF), "~quesvel-00000000deadbeef.new");
    EXPECT_EQ(engine::SetAsideFileName(0x0123456789ABCDEFull), "~quesvel-0123456789abcdef.old");
    const struct {
        const char* name;
        bool own;
    } cases[] = {
        {"~quesvel-00000000deadbeef.new", true},
        {"~QUESVEL-00000000DEADBEEF.OLD", true},  // the file system keeps no case
        {"quesvel.dll", false},
        {"~quesvel-00000000deadbeef.dll", false},
        {"~quesvel-0000000deadbeef.new", false},   // 15 digits
        {"~quesvel-00000000deadbeefg.new", false},
        {"~quesvel-00000000deadbeef.new.txt", false},
        {"~quesvel-setup.log", false},
        {"x~quesvel-00000000deadbeef.new", false},
    };
    for (const auto& c : cases) EXPECT_EQ(engine::IsOwnFileName(c.name), c.own) << c.name;
    // Files set aside, which may be a working installation, apart from staged copies.
    EXPECT_TRUE(engine::IsSetAsideFileName("~QUESVEL-00000000DEADBEEF.OLD"));
    EXPECT_FALSE(engine::IsSetAsideFileName("~quesvel-00000000deadbeef.new"));
    EXPECT_FALSE(engine::IsSetAsideFileName("~quesvel-setup.old"));
}

TEST(StagedFiles, HoldersAreListedByProgramAndProcessId) {
    EXPECT_EQ(engine::HolderList({}), "");
    EXPECT_EQ(engine::HolderList({{"excel.exe", 1234}, {"explorer.exe", 7}}),
              Cp932("excel.exe (プロセス ID 1234)、explorer.exe (プロセス ID 7)"));
}

}  // namespace
