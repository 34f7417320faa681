// The install procedure: every line sequence, and that it never deletes or
// registers anything itself.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "component_fault.h"
#include "expected_text.h"
#include "fake_platform.h"
#include "install.h"
#include "lookup.h"
#include "machines.h"

namespace {

using fake::Action;
using fake::FakePlatform;
using fake::RecordingView;
using namespace machines;

const char kInstalling[] = "インストールしています...";
const char kCopied[] = "quesvel.dll を C:\\WINDOWS\\system32 にコピーしました。";
const char kRegistered[] = "C:\\WINDOWS\\system32\\quesvel.dll をレジストリに登録しました。";
const char kSucceeded[] = "正常にインストールできました。";

struct InstallCase {
    const char* name;
    // On a machine started in C:\setup that holds a well-behaved quesvel.dll: it
    // registers itself, naming the file it was loaded from.
    std::function<void(FakePlatform&)> setUp;
    std::string systemDir;       // as read at start-up
    std::vector<std::string> lines;  // UTF-8
    std::string copiedFrom;      // UTF-8, the source the copy was asked for; empty: no copy asked
    bool copyInSystemDir;        // quesvel.dll is in the system directory afterwards
    bool sampleRegistered = false;  // the sample's own registration is there afterwards
};

void PrintTo(const InstallCase& c, std::ostream* os) { *os << c.name; }

class RunInstallTest : public testing::TestWithParam<InstallCase> {};

TEST_P(RunInstallTest, ReportsEachStep) {
    const InstallCase& c = GetParam();
    FakePlatform machine;
    StartInSetup(machine);
    machine.AddModule(kLocalCopy, fake::SampleComponent(kClassId));
    c.setUp(machine);
    RecordingView view;
    view.instMemo.Append("an earlier run");

    engine::RunInstall(machine, view, Cp932(c.systemDir));

    EXPECT_TRUE(LinesAre(view.instMemo.lines, c.lines));
    EXPECT_EQ(view.pages, std::vector<engine::Page>{engine::Page::Execute});
    EXPECT_EQ(view.title, Cp932("インストール状況＆結果"));
    EXPECT_TRUE(view.stateMemo.lines.empty());

    std::vector<Action> copies = machine.ActionsOf(Action::Kind::Copy);
    if (c.copiedFrom.empty()) {
        EXPECT_TRUE(copies.empty());
    } else {
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(copies[0].path, Cp932(c.copiedFrom)) << Readable(copies[0].path);
        EXPECT_EQ(copies[0].argument, kInstalledCopy);
    }
    EXPECT_EQ(machine.HasFile(kInstalledCopy), c.copyInSystemDir);
    // Nothing is ever deleted or undone, and the registry is the DLL's business only.
    EXPECT_TRUE(machine.ActionsOf(Action::Kind::Remove).empty());
    EXPECT_EQ(machine.LoadedModuleCount(), 0);
    EXPECT_TRUE(machine.ActionsOf(Action::Kind::OpenKeyForRead).empty());
    // The sample registers the file it was loaded from: the system directory's
    // copy, never the source.
    std::string registered = "(not registered)";
    engine::FindRegisteredServer(machine, &registered);
    EXPECT_EQ(registered, c.sampleRegistered ? kInstalledCopy : "(not registered)");
}

INSTANTIATE_TEST_SUITE_P(
    Machines, RunInstallTest,
    testing::Values(
        InstallCase{"WellBehaved", [](FakePlatform&) {}, kSystemDir,
                    {kInstalling, kCopied, kRegistered, kSucceeded}, kLocalCopy, true, true},
        InstallCase{"OverwritesAnOlderCopy", [](FakePlatform& m) { m.AddFile(kInstalledCopy, "old"); }, kSystemDir,
                    {kInstalling, kCopied, kRegistered, kSucceeded}, kLocalCopy, true, true},
        InstallCase{"SFalseIsSuccess", [](FakePlatform& m) { m.AddModule(kLocalCopy, Answering(kSFalse)); },
                    kSystemDir, {kInstalling, kCopied, kRegistered, kSucceeded}, kLocalCopy, true},
        InstallCase{"FromDriveRoot",
                    [](FakePlatform& m) {
                        m.SetCurrentDirectory("C:\\");
                        m.EraseFile(kLocalCopy);
                        m.AddModule("C:\\quesvel.dll", Answering(kSOk));
                    },
                    kSystemDir, {kInstalling, kCopied, kRegistered, kSucceeded}, "C:\\quesvel.dll", true},
        // 表 ends in 0x5C: the source is C:\表\quesvel.dll, not C:\表quesvel.dll.
        InstallCase{"FromFolderEndingInTrailByte5C",
                    [](FakePlatform& m) {
                        m.SetCurrentDirectory(Cp932("C:\\表"));
                        m.EraseFile(kLocalCopy);
                        m.AddModule(Cp932("C:\\表\\quesvel.dll"), Answering(kSOk));
                    },
                    kSystemDir, {kInstalling, kCopied, kRegistered, kSucceeded}, "C:\\表\\quesvel.dll", true},
        InstallCase{"SourceMissing", [](FakePlatform& m) { m.EraseFile(kLocalCopy); }, kSystemDir,
                    {kInstalling, "C:\\setup に quesvel.dll がないためインストールできません。"}, "", false},
        InstallCase{"SourceMissingFromShiftJisFolder",
                    [](FakePlatform& m) { m.SetCurrentDirectory(Cp932("C:\\ソフト")); }, kSystemDir,
                    {kInstalling, "C:\\ソフト に quesvel.dll がないためインストールできません。"}, "", false},
        InstallCase{"CopyFails", [](FakePlatform& m) { m.HoldOpen(kInstalledCopy); }, kSystemDir,
                    {kInstalling, "C:\\setup\\quesvel.dll を C:\\WINDOWS\\system32 にコピーできません。"}, kLocalCopy,
                    false},
        InstallCase{"CopyFailsOverAHeldCopy",
                    [](FakePlatform& m) {
                        m.AddFile(kInstalledCopy, "old");
                        m.HoldOpen(kInstalledCopy);
                    },
                    kSystemDir,
                    {kInstalling, "C:\\setup\\quesvel.dll を C:\\WINDOWS\\system32 にコピーできません。"}, kLocalCopy,
                    true},
        InstallCase{"NotADll", [](FakePlatform& m) { m.AddFile(kLocalCopy, "text"); }, kSystemDir,
                    {kInstalling, kCopied, "C:\\WINDOWS\\system32\\quesvel.dll をロードできません。",
                     "C:\\WINDOWS\\system32\\quesvel.dll は Windows のプログラム ファイルではありません。"},
                    kLocalCopy, true},
        InstallCase{"ExportMissing",
                    [](FakePlatform& m) {
                        m.AddModule(kLocalCopy, WithOnly("DllUnregisterServer", fake::Returns(kSOk)));
                    },
                    kSystemDir,
                    {kInstalling, kCopied,
                     "C:\\WINDOWS\\system32\\quesvel.dll に DllRegisterServer 関数が見つかりません。"},
                    kLocalCopy, true},
        // The copy stays in the system directory when its registration fails.
        InstallCase{"EFailKeepsTheCopy", [](FakePlatform& m) { m.AddModule(kLocalCopy, Answering(kEFail)); },
                    kSystemDir,
                    {kInstalling, kCopied,
                     "C:\\WINDOWS\\system32\\quesvel.dll の DllRegisterServer 関数呼び出しでエラーが返されました。"},
                    kLocalCopy, true},
        InstallCase{"EmptyCurrentDirectory", [](FakePlatform& m) { m.SetCurrentDirectory(""); }, kSystemDir,
                    {kInstalling, "カレントディレクトリを取得できないため quesvel.dll を探せません。"}, "", false},
        InstallCase{"EmptySystemDirectory", [](FakePlatform&) {}, "",
                    {kInstalling, "システムディレクトリを取得できないため quesvel.dll をコピーできません。"}, "", false}),
    [](const testing::TestParamInfo<InstallCase>& p) { return std::string(p.param.name); });

TEST(RunInstall, FaultInTheExportEndsTheRunWithTheLinesSoFar) {
    FakePlatform machine;
    StartInSetup(machine);
    machine.AddModule(kLocalCopy, WithOnly("DllRegisterServer", fake::Faults(0xC0000005u, 0x10001000u)));
    RecordingView view;

    EXPECT_THROW(engine::RunInstall(machine, view, kSystemDir), engine::ComponentFault);

    EXPECT_TRUE(LinesAre(view.instMemo.lines, {kInstalling, kCopied}));
    EXPECT_EQ(view.pages, std::vector<engine::Page>{engine::Page::Execute});
    EXPECT_TRUE(machine.HasFile(kInstalledCopy));
    EXPECT_TRUE(machine.ActionsOf(Action::Kind::Remove).empty());
    EXPECT_EQ(machine.LoadedModuleCount(), 0);
}

TEST(RunInstall, ReadsTheCurrentDirectoryAfreshAtEachRun) {
    FakePlatform machine;
    StartInSetup(machine);
    RecordingView view;
    engine::RunInstall(machine, view, kSystemDir);
    ASSERT_TRUE(LinesAre(view.instMemo.lines, {kInstalling, "C:\\setup に quesvel.dll がないためインストールできません。"}));

    machine.SetCurrentDirectory("D:\\dist");
    machine.AddModule("D:\\dist\\quesvel.dll", Answering(kSOk));
    engine::RunInstall(machine, view, kSystemDir);

    EXPECT_TRUE(LinesAre(view.instMemo.lines, {kInstalling, kCopied, kRegistered, kSucceeded}));
}

}  // namespace
