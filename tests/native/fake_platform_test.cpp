// The in-memory machine follows the Windows rules the engine tests rely on.
#include <gtest/gtest.h>

#include "expected_text.h"
#include "fake_platform.h"
#include "machines.h"

namespace {

using fake::FakePlatform;
using namespace machines;

TEST(FakePlatform, NamesFilesAsWindowsDoes) {
    FakePlatform machine;
    machine.SetCurrentDirectory(kSetupDir);
    machine.AddFile(kLocalCopy);
    machine.AddFile(Cp932("C:\\ア.dll"));  // ア is 0x83 0x41: its second byte is an 'A'

    EXPECT_TRUE(machine.FileExists("quesvel.dll"));
    EXPECT_TRUE(machine.FileExists("C:\\SETUP\\QuesVel.DLL"));
    EXPECT_TRUE(machine.FileExists("c:..\\setup\\.\\\\quesvel.dll"));
    EXPECT_TRUE(machine.FileExists(Cp932("c:\\ア.DLL")));
    EXPECT_FALSE(machine.FileExists("C:\\\x83\x61.dll"));  // not the same character in other case
    EXPECT_FALSE(machine.FileExists("C:\\setup"));         // a directory is no file
    EXPECT_FALSE(machine.FileExists("quesvel.*"));
    EXPECT_FALSE(machine.FileExists("C:\\setup\\quesvel.dl?"));
    EXPECT_FALSE(machine.FileExists(""));
    EXPECT_TRUE(machine.IsSameFile("quesvel.dll", kLocalCopy));

    machine.SetCurrentDirectory("");
    EXPECT_FALSE(machine.FileExists("quesvel.dll"));
    EXPECT_TRUE(machine.FileExists(kLocalCopy));
}

TEST(FakePlatform, CopiesAndDeletesOnlyWhatWindowsWould) {
    FakePlatform machine;
    StartInSetup(machine);
    machine.AddModule(kLocalCopy, Answering(kSOk));

    EXPECT_FALSE(machine.CopyFileOver(kLocalCopy, "C:\\missing\\quesvel.dll"));  // no such directory
    EXPECT_FALSE(machine.CopyFileOver(kLocalCopy, kLocalCopy));
    EXPECT_TRUE(machine.CopyFileOver(kLocalCopy, kInstalledCopy));
    {
        // A DLL in use can be neither deleted nor overwritten.
        auto module = machine.LoadModule(kInstalledCopy);
        ASSERT_TRUE(module);
        EXPECT_FALSE(machine.RemoveFile(kInstalledCopy));
        EXPECT_FALSE(machine.CopyFileOver(kLocalCopy, kInstalledCopy));
    }
    machine.HoldOpen(kInstalledCopy);
    EXPECT_FALSE(machine.RemoveFile(kInstalledCopy));
    EXPECT_TRUE(machine.RemoveFile(kLocalCopy));
    EXPECT_EQ(machine.RemovedFiles(), std::vector<std::string>{kLocalCopy});
    EXPECT_FALSE(machine.LoadModule(kLocalCopy));
}

TEST(FakePlatform, LoadsABareNameFromTheCurrentDirectoryOnly) {
    // The installer loads a relative name as the file FileExists found, not
    // whatever a DLL search would find first (here the system directory's copy).
    FakePlatform machine;
    StartInSetup(machine);
    machine.AddModule(kInstalledCopy, Answering(kSOk));
    machine.AddModule(kLocalCopy, Answering(kSOk));

    auto module = machine.LoadModule("quesvel.dll");
    ASSERT_TRUE(module);
    EXPECT_EQ(machine.Actions().back().fullPath, kLocalCopy);
    EXPECT_TRUE(machine.IsLoaded(kLocalCopy));
    EXPECT_FALSE(machine.IsLoaded(kInstalledCopy));
}

}  // namespace
