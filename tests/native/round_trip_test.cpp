// A whole session with the sample component, which registers and unregisters
// itself: what the state page shows after each procedure.
#include <gtest/gtest.h>

#include "expected_text.h"
#include "fake_platform.h"
#include "install.h"
#include "machines.h"
#include "state_report.h"
#include "uninstall.h"

namespace {

using fake::FakePlatform;
using fake::RecordingView;
using namespace machines;

TEST(RoundTrip, InstallThenUninstallAsTheStatePageShowsThem) {
    FakePlatform machine;
    StartInSetup(machine);
    // Only the local copy exists at the start, so a file found at kInstalledCopy later can only
    // have come from RunInstall.
    machine.AddModule(kLocalCopy, fake::SampleComponent(kClassId));
    RecordingView view;

    engine::ShowState(machine, view);
    EXPECT_TRUE(LinesAre(view.stateMemo.lines, {"まだインストールされていません。"}));

    engine::RunInstall(machine, view, kSystemDir);
    EXPECT_TRUE(LinesAre(view.instMemo.lines, {"インストールしています...",
                                               "quesvel.dll を C:\\WINDOWS\\system32 にコピーしました。",
                                               "C:\\WINDOWS\\system32\\quesvel.dll をレジストリに登録しました。",
                                               "正常にインストールできました。"}));
    engine::ShowState(machine, view);
    EXPECT_TRUE(LinesAre(view.stateMemo.lines, {"C:\\WINDOWS\\system32 に quesvel.dll がインストールされています。"}));

    // No directory is passed, unlike RunInstall: the path in the lines below has to be found from
    // what the install left on the machine.
    engine::RunUninstall(machine, view);
    // This is the same memo the install wrote to, and none of its lines are expected here, so the
    // uninstall has to start from an emptied memo.
    EXPECT_TRUE(LinesAre(view.instMemo.lines, {"アンインストールしています...",
                                               "C:\\WINDOWS\\system32\\quesvel.dll をレジストリから解除しました。",
                                               "C:\\WINDOWS\\system32\\quesvel.dll を削除しました。",
                                               "正常にアンインストールできました。"}));
    engine::ShowState(machine, view);
    EXPECT_TRUE(LinesAre(view.stateMemo.lines, {"まだインストールされていません。"}));

    // The whole registry dump is compared, not just the class, so a single key left behind by
    // either procedure fails the test. The source in the setup folder must outlive the uninstall,
    // and each load must have been paired with a free.
    EXPECT_TRUE(machine.DumpRegistry().empty());
    EXPECT_FALSE(machine.HasFile(kInstalledCopy));
    EXPECT_TRUE(machine.HasFile(kLocalCopy));
    EXPECT_EQ(machine.LoadedModuleCount(), 0);
}

TEST(RoundTrip, RegistrationLeftByADeletedFileIsRemovedWithTheLocalCopy) {
    FakePlatform machine;
    StartInSetup(machine);
    machine.AddModule(kLocalCopy, fake::SampleComponent(kClassId));
    RecordingView view;
    engine::RunInstall(machine, view, kSystemDir);
    // Only the file goes; the registration stays. That gives the third state, between installed
    // and not installed.
    machine.EraseFile(kInstalledCopy);

    engine::ShowState(machine, view);
    EXPECT_TRUE(LinesAre(view.stateMemo.lines,
                         {"C:\\WINDOWS\\system32 にインストールされていますが、quesvel.dll が削除されています。",
                          "再インストールが必要です。"}));

    // The installed file can't be loaded to unregister itself, so the export of the copy in the
    // setup folder does it. The line still names the registered path, not the copy that was
    // loaded.
    engine::RunUninstall(machine, view);
    EXPECT_TRUE(LinesAre(view.instMemo.lines, {"アンインストールしています...",
                                               "C:\\WINDOWS\\system32\\quesvel.dll をレジストリから解除しました。",
                                               "C:\\WINDOWS\\system32\\quesvel.dll がないため削除しません。",
                                               "正常にアンインストールできました。"}));
    engine::ShowState(machine, view);
    EXPECT_TRUE(LinesAre(view.stateMemo.lines, {"まだインストールされていません。"}));
    EXPECT_TRUE(machine.HasFile(kLocalCopy));
}

}  // namespace
