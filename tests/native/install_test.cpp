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
#include "program_image.h"
#include "staged_files.h"

namespace {

using fake::Action;
using fake::FakePlatform;
using fake::RecordingView;
using namespace machines;

const char kInstalling[] = "インストールしています...";
const char kCopied[] = "quesvel.dll を C:\\WINDOWS\\system32 にコピーしました。";
const char kRegistered[] = "C:\\WINDOWS\\system32\\quesvel.dll をレジストリに登録しました。";
const char kSucceeded[] = "正常にインストールできました。";

// The source passes every check of its headers and imports, and the loader
// refuses it with `error`; a working copy is installed.
void RefusedByTheLoader(FakePlatform& machine, std::uint32_t error) {
    fake::ModuleScript refused = Answering(kSOk);
    refused.loadFails = true;
    refused.loadError = error;
    machine.AddModule(kLocalCopy, refused);
    machine.AddFile(kInstalledCopy, "working");
    machine.SetSystemErrorText(127, Cp932("指定されたプロシージャが見つかりません。\r\n"));
    machine.SetSystemErrorText(1114, Cp932("ダイナミック リンク ライブラリ (DLL) 初期化ルーチンの実行に失敗しました。\r\n"));
}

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
    engine::RunResult result = engine::RunResult::Failed;
};

void PrintTo(const InstallCase& c, std::ostream* os) { *os << c.name; }

class RunInstallTest : public testing::TestWithParam<InstallCase> {};

TEST_P(RunInstallTest, ReportsEachStep) {
    const InstallCase& c = GetParam();
    FakePlatform machine;
    StartInSetup(machine);
    machine.AddModule(kLocalCopy, fake::SampleComponent(kClassId));
    c.setUp(machine);
    const std::optional<std::string> before = machine.FileBytes(kInstalledCopy);
    RecordingView view;
    view.instMemo.Append("an earlier run");

    EXPECT_EQ(engine::RunInstall(machine, view, Cp932(c.systemDir)), c.result);

    EXPECT_TRUE(LinesAre(view.instMemo.lines, c.lines));
    EXPECT_EQ(view.pages, std::vector<engine::Page>{engine::Page::Execute});
    EXPECT_EQ(view.title, Cp932("インストール状況＆結果"));
    EXPECT_TRUE(view.stateMemo.lines.empty());

    // The copy is staged beside the installed file, from the source.
    std::vector<Action> staged = machine.ActionsOf(Action::Kind::Stage);
    EXPECT_TRUE(machine.ActionsOf(Action::Kind::Copy).empty());
    if (c.copiedFrom.empty()) {
        EXPECT_TRUE(staged.empty());
    } else {
        ASSERT_EQ(staged.size(), 1u);
        EXPECT_EQ(staged[0].path, Cp932(c.copiedFrom)) << Readable(staged[0].path);
        EXPECT_EQ(staged[0].argument.compare(0, kSystemDir.size() + 1, kSystemDir + "\\"), 0) << staged[0].argument;
    }
    EXPECT_EQ(machine.HasFile(kInstalledCopy), c.copyInSystemDir);
    // What is installed is the source byte for byte; what is refused leaves
    // the installed file as it was.
    if (c.copyInSystemDir && c.result == engine::RunResult::Succeeded) {
        EXPECT_EQ(machine.FileBytes(kInstalledCopy), machine.FileBytes(Cp932(c.copiedFrom)));
    }
    if (before == std::optional<std::string>("working")) EXPECT_EQ(machine.FileBytes(kInstalledCopy), before);
    // Nothing of the installer's own is left beside it, nothing else is ever
    // deleted or undone, and writing the registry is the DLL's business only
    // (the installer reads it afterwards; the machine offers no write).
    EXPECT_TRUE(machine.ListFiles(kSystemDir, "~").empty());
    for (const Action& removed : machine.ActionsOf(Action::Kind::Remove)) {
        EXPECT_TRUE(engine::IsOwnFileName(removed.fullPath.substr(kSystemDir.size() + 1))) << removed.fullPath;
    }
    EXPECT_EQ(machine.LoadedModuleCount(), 0);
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
                    {kInstalling, kCopied, kRegistered, kSucceeded}, kLocalCopy, true, true, engine::RunResult::Succeeded},
        InstallCase{"OverwritesAnOlderCopy", [](FakePlatform& m) { m.AddFile(kInstalledCopy, "old"); }, kSystemDir,
                    {kInstalling, kCopied, kRegistered, kSucceeded}, kLocalCopy, true, true, engine::RunResult::Succeeded},
        InstallCase{"SFalseIsSuccess", [](FakePlatform& m) { m.AddModule(kLocalCopy, Answering(kSFalse)); },
                    kSystemDir, {kInstalling, kCopied, kRegistered, kSucceeded}, kLocalCopy, true, true, engine::RunResult::Succeeded},
        InstallCase{"FromDriveRoot",
                    [](FakePlatform& m) {
                        m.SetCurrentDirectory("C:\\");
                        m.EraseFile(kLocalCopy);
                        m.AddModule("C:\\quesvel.dll", Answering(kSOk));
                    },
                    kSystemDir, {kInstalling, kCopied, kRegistered, kSucceeded}, "C:\\quesvel.dll", true, true, engine::RunResult::Succeeded},
        // 表 ends in 0x5C: the source is C:\表\quesvel.dll, not C:\表quesvel.dll.
        InstallCase{"FromFolderEndingInTrailByte5C",
                    [](FakePlatform& m) {
                        m.SetCurrentDirectory(Cp932("C:\\表"));
                        m.EraseFile(kLocalCopy);
                        m.AddModule(Cp932("C:\\表\\quesvel.dll"), Answering(kSOk));
                    },
                    kSystemDir, {kInstalling, kCopied, kRegistered, kSucceeded}, "C:\\表\\quesvel.dll", true, true, engine::RunResult::Succeeded},
        InstallCase{"SourceMissing", [](FakePlatform& m) { m.EraseFile(kLocalCopy); }, kSystemDir,
                    {kInstalling, "C:\\setup に quesvel.dll がないためインストールできません。"}, "", false, false,
                    engine::RunResult::SourceMissing},
        InstallCase{"SourceMissingFromShiftJisFolder",
                    [](FakePlatform& m) { m.SetCurrentDirectory(Cp932("C:\\ソフト")); }, kSystemDir,
                    {kInstalling, "C:\\ソフト に quesvel.dll がないためインストールできません。"}, "", false, false,
                    engine::RunResult::SourceMissing},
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
        // A file that certainly cannot load is not copied: the working copy
        // already installed stays as it was.
        InstallCase{"NotADllLeavesTheInstalledCopy",
                    [](FakePlatform& m) {
                        m.AddFile(kLocalCopy, "<html>404</html>");
                        m.AddFile(kInstalledCopy, "working");
                    },
                    kSystemDir,
                    {kInstalling, "C:\\setup\\quesvel.dll はロードできないため、コピーしません。",
                     "C:\\setup\\quesvel.dll は Windows のプログラム ファイルではありません。"},
                    kLocalCopy, true},
        InstallCase{"EmptySource", [](FakePlatform& m) { m.AddFile(kLocalCopy, ""); }, kSystemDir,
                    {kInstalling, "C:\\setup\\quesvel.dll はロードできないため、コピーしません。",
                     "C:\\setup\\quesvel.dll は空のファイルです。"},
                    kLocalCopy, false},
        InstallCase{"ProgramInsteadOfADll",
                    [](FakePlatform& m) { m.AddFile(kLocalCopy, fake::ProgramImage({0x014C, false})); }, kSystemDir,
                    {kInstalling, "C:\\setup\\quesvel.dll はロードできないため、コピーしません。",
                     "C:\\setup\\quesvel.dll は DLL ではなくプログラム (EXE) です。"},
                    kLocalCopy, false},
        InstallCase{"DllForTheOtherProcessor",
                    [](FakePlatform& m) {
                        m.AddModule(kLocalCopy, Answering(kSOk), fake::ProgramImage({0x8664, true, true}));
                    },
                    kSystemDir,
                    {kInstalling, "C:\\setup\\quesvel.dll はロードできないため、コピーしません。",
                     "C:\\setup\\quesvel.dll は 64 ビット (x64) 用の DLL です。このインストーラには 32 ビット (x86) "
                     "用の DLL が必要です。"},
                    kLocalCopy, false},
        // A copy cut short: its headers are whole, its sections are not.
        InstallCase{"TruncatedSourceLeavesTheInstalledCopy",
                    [](FakePlatform& m) {
                        const std::string image = fake::ProgramImage({0x014C, true, false, {"kernel32.dll"}});
                        m.AddModule(kLocalCopy, Answering(kSOk), image.substr(0, image.size() - 64));
                        m.AddFile(kInstalledCopy, "working");
                    },
                    kSystemDir,
                    {kInstalling, "C:\\setup\\quesvel.dll はロードできないため、コピーしません。",
                     "C:\\setup\\quesvel.dll は途中までしかありません (ファイルが壊れているか、コピーが途中で終わっています)。"},
                    kLocalCopy, true},
        // The copy is loaded from the system directory: a DLL it needs must be
        // there (or among the system's), not merely beside the source.
        InstallCase{"DependencyInTheSystemDirectory",
                    [](FakePlatform& m) {
                        m.AddModule(kLocalCopy, Answering(kSOk), fake::ProgramImage({0x014C, true, false, {"torvmark.dll"}}));
                        m.AddFile(kSystemDir + "\\torvmark.dll", fake::ProgramImage({0x014C, true}));
                    },
                    kSystemDir, {kInstalling, kCopied, kRegistered, kSucceeded}, kLocalCopy, true, true,
                    engine::RunResult::Succeeded},
        InstallCase{"DependencyOnlyBesideTheSourceLeavesTheInstalledCopy",
                    [](FakePlatform& m) {
                        m.AddModule(kLocalCopy, Answering(kSOk), fake::ProgramImage({0x014C, true, false, {"torvmark.dll"}}));
                        m.AddFile(kSetupDir + "\\torvmark.dll", fake::ProgramImage({0x014C, true}));
                        m.AddFile(kInstalledCopy, "working");
                    },
                    kSystemDir,
                    {kInstalling, "C:\\setup\\quesvel.dll はロードできないため、コピーしません。",
                     "C:\\setup\\quesvel.dll が必要とする torvmark.dll が見つかりません。"},
                    kLocalCopy, true},
        // What its headers let through, loading it where it lies tells: its
        // initialisation fails (1114), or a function it imports is missing
        // from its DLL (127), as for a component built for a newer Windows.
        InstallCase{"InitialisationFailsLeavesTheInstalledCopy",
                    [](FakePlatform& m) { RefusedByTheLoader(m, 1114); }, kSystemDir,
                    {kInstalling, "C:\\setup\\quesvel.dll はロードできないため、コピーしません。",
                     "Windows のエラー 1114: ダイナミック リンク ライブラリ (DLL) 初期化ルーチンの実行に失敗しました。"},
                    kLocalCopy, true},
        InstallCase{"ImportedFunctionMissingLeavesTheInstalledCopy",
                    [](FakePlatform& m) { RefusedByTheLoader(m, 127); }, kSystemDir,
                    {kInstalling, "C:\\setup\\quesvel.dll はロードできないため、コピーしません。",
                     "Windows のエラー 127: 指定されたプロシージャが見つかりません。"},
                    kLocalCopy, true},
        // A link planted in the source's place is never followed.
        InstallCase{"SourceIsALink",
                    [](FakePlatform& m) {
                        m.MakeLink(kLocalCopy);
                        m.AddFile(kInstalledCopy, "working");
                    },
                    kSystemDir, {kInstalling, "C:\\setup\\quesvel.dll はリンクのため、コピーしません。"}, kLocalCopy, true},
        // The current directory's ANSI spelling names another folder (C:\rf\a¥b
        // reads as C:\rf\a\b), where a quesvel.dll also lies: nothing is
        // looked for there, copied or registered.
        InstallCase{"CurrentDirectoryOutsideTheCodePage",
                    [](FakePlatform& m) {
                        m.SetCurrentDirectoryOutsideCodePage("C:\\rf\\a\x01" "b", "C:\\rf\\a\\b");
                        m.AddModule("C:\\rf\\a\x01" "b\\quesvel.dll", Answering(kSOk));
                        m.AddModule("C:\\rf\\a\\b\\quesvel.dll", Answering(kSOk));
                    },
                    kSystemDir,
                    {kInstalling, "カレントディレクトリ C:\\rf\\a\\b にはシステムの文字コードで表せない文字が含まれているため、"
                                  "インストールできません。"},
                    "", false},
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
        // The user's own classes hold the component's keys: its writes through
        // HKEY_CLASSES_ROOT go there, and the machine is not registered.
        InstallCase{"WritesCaughtByTheUsersOwnClasses",
                    [](FakePlatform& m) {
                        m.RegisterProgId("Quessam.Torvelink", kClassId, fake::Hive::User);
                        m.SetDefaultValue(kServerKey, kRegSz, "C:\\Users\\u\\old.dll" + std::string(1, '\0'),
                                          fake::Hive::User);
                    },
                    kSystemDir,
                    {kInstalling, kCopied,
                     "C:\\WINDOWS\\system32\\quesvel.dll の DllRegisterServer 関数は成功しましたが、"
                     "コンピュータ全体のレジストリには登録されていません。"},
                    kLocalCopy, true},
        // The machine's registration reads as the copy's path only through
        // the code page's stand-ins (stored as C:\WINDOWS¥system32\quesvel.dll,
        // read back with '\' for '¥'): it names another file.
        InstallCase{"RegisteredOnlyThroughTheCodePagesStandIns",
                    [](FakePlatform& m) {
                        fake::ModuleScript script = Answering(kSOk);
                        auto registers = script.exports["DllRegisterServer"].sideEffect;
                        script.exports["DllRegisterServer"].sideEffect = [registers](FakePlatform& machine,
                                                                                     const std::string& path) {
                            registers(machine, path);
                            fake::ValueQuirks lossy;
                            lossy.storedOutsideCodePage = true;
                            machine.SetValueQuirks(kServerKey, lossy);
                        };
                        m.AddModule(kLocalCopy, script);
                    },
                    kSystemDir,
                    {kInstalling, kCopied,
                     "C:\\WINDOWS\\system32\\quesvel.dll の DllRegisterServer 関数は成功しましたが、"
                     "コンピュータ全体のレジストリには登録されていません。"},
                    kLocalCopy, true, true},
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

// Versions: an older file replaces a newer one only as the view answers;
// every other pair installs as ever, and the version installed is named.
struct VersionCase {
    const char* name;
    std::string installed;  // the bytes of the system directory's quesvel.dll; empty: none there
    std::string source;     // the bytes of C:\setup\quesvel.dll
    engine::DowngradeAnswer answer;
    bool asked;
    std::vector<std::string> lines;  // UTF-8
    bool replaced;                   // the installed file holds the source's bytes afterwards
    engine::RunResult result;
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class RunInstallVersionTest : public testing::TestWithParam<VersionCase> {};

TEST_P(RunInstallVersionTest, ReplacesANewerFileOnlyAsTheViewAnswers) {
    const VersionCase& c = GetParam();
    FakePlatform machine;
    StartInSetup(machine);
    machine.AddModule(kLocalCopy, fake::SampleComponent(kClassId), c.source);
    if (!c.installed.empty()) {
        machine.AddModule(kInstalledCopy, fake::SampleComponent(kClassId), c.installed);
        RegisterServerAs(machine, kInstalledCopy + '\0');
    }
    const std::vector<std::string> registryBefore = machine.DumpRegistry();
    RecordingView view;
    view.downgradeAnswer = c.answer;

    EXPECT_EQ(engine::RunInstall(machine, view, kSystemDir), c.result);

    EXPECT_TRUE(LinesAre(view.instMemo.lines, c.lines));
    if (c.asked) {
        EXPECT_TRUE(LinesAre(view.questions, {"インストール済みの C:\\WINDOWS\\system32\\quesvel.dll (バージョン 2.1.0.5) は、"
                                              "C:\\setup\\quesvel.dll (バージョン 1.0.0.0) より新しいバージョンです。"
                                              "古いバージョンで置き換えますか?"}));
    } else {
        EXPECT_TRUE(view.questions.empty());
    }
    EXPECT_EQ(machine.FileBytes(kInstalledCopy), c.replaced ? c.source : c.installed);
    EXPECT_TRUE(machine.ListFiles(kSystemDir, "~").empty());
    EXPECT_EQ(machine.LoadedModuleCount(), 0);
    if (c.answer == engine::DowngradeAnswer::ChangeNothing && c.asked) {
        // Asked before anything changed: nothing moved, loaded or registered.
        EXPECT_TRUE(machine.ActionsOf(Action::Kind::Replace).empty());
        EXPECT_TRUE(machine.ActionsOf(Action::Kind::Load).empty());
        EXPECT_EQ(machine.DumpRegistry(), registryBefore);
    }
    if (c.result == engine::RunResult::Succeeded) {
        // Registered again, also where the newer file stayed: the file there
        // now, after the copy that replaced it was tried where it was staged.
        const std::vector<Action> loads = machine.ActionsOf(Action::Kind::Load);
        ASSERT_EQ(loads.size(), c.replaced ? 2u : 1u);
        EXPECT_EQ(loads.back().fullPath, kInstalledCopy);
        std::string registered;
        EXPECT_TRUE(engine::FindRegisteredServer(machine, &registered));
        EXPECT_EQ(registered, kInstalledCopy);
    }
}

const std::string kVersion1 = DllOfVersion(1, 0, 0, 0);
const std::string kVersion2 = DllOfVersion(2, 1, 0, 5);
const std::string kNoVersion = fake::ProgramImage({});
const char kVersionIs1[] = "インストールされている quesvel.dll のバージョンは 1.0.0.0 です。";
const char kVersionIs2[] = "インストールされている quesvel.dll のバージョンは 2.1.0.5 です。";
using engine::DowngradeAnswer;
using engine::RunResult;

INSTANTIATE_TEST_SUITE_P(
    Versions, RunInstallVersionTest,
    testing::Values(
        // Older over newer: the window's No, its Yes, and an unattended run's answers.
        VersionCase{"OlderOverNewerChangesNothing", kVersion2, kVersion1, DowngradeAnswer::ChangeNothing, true,
                    {kInstalling, "インストール済みの C:\\WINDOWS\\system32\\quesvel.dll (バージョン 2.1.0.5) のほうが新しいため、"
                                  "何も変更せずにインストールを中止しました。"},
                    false, RunResult::Failed},
        VersionCase{"OlderOverNewerReplaced", kVersion2, kVersion1, DowngradeAnswer::Replace, true,
                    {kInstalling, kCopied, kRegistered, kVersionIs1, kSucceeded}, true, RunResult::Succeeded},
        VersionCase{"OlderOverNewerKeepsTheNewerAndRegistersIt", kVersion2, kVersion1, DowngradeAnswer::KeepInstalled,
                    true,
                    {kInstalling,
                     "インストール済みの C:\\WINDOWS\\system32\\quesvel.dll (バージョン 2.1.0.5) は C:\\setup\\quesvel.dll "
                     "(バージョン 1.0.0.0) より新しいため、置き換えずに登録し直します。",
                     kRegistered, kVersionIs2, kSucceeded},
                    false, RunResult::Succeeded},
        // Every other pair installs as ever, whatever the view would answer.
        VersionCase{"EqualIsARepair", kVersion2, kVersion2, DowngradeAnswer::ChangeNothing, false,
                    {kInstalling, kCopied, kRegistered, kVersionIs2, kSucceeded}, true, RunResult::Succeeded},
        VersionCase{"NewerOverOlder", kVersion1, kVersion2, DowngradeAnswer::ChangeNothing, false,
                    {kInstalling, kCopied, kRegistered, kVersionIs2, kSucceeded}, true, RunResult::Succeeded},
        VersionCase{"InstalledWithoutAVersion", kNoVersion, kVersion1, DowngradeAnswer::ChangeNothing, false,
                    {kInstalling, kCopied, kRegistered, kVersionIs1, kSucceeded}, true, RunResult::Succeeded},
        VersionCase{"InstalledWithADamagedVersion", kVersion2.substr(0, kVersion2.size() - 0x1A0), kVersion1,
                    DowngradeAnswer::ChangeNothing, false,
                    {kInstalling, kCopied, kRegistered, kVersionIs1, kSucceeded}, true, RunResult::Succeeded},
        VersionCase{"SourceWithoutAVersion", kVersion2, kNoVersion, DowngradeAnswer::ChangeNothing, false,
                    {kInstalling, kCopied, kRegistered, kSucceeded}, true, RunResult::Succeeded},
        VersionCase{"NothingInstalled", "", kVersion1, DowngradeAnswer::ChangeNothing, false,
                    {kInstalling, kCopied, kRegistered, kVersionIs1, kSucceeded}, true, RunResult::Succeeded}),
    [](const testing::TestParamInfo<VersionCase>& p) { return std::string(p.param.name); });

// The window's question before an older file is settled before the run
// (before the installer lock is taken), from the versions of the two files
// then; the run holds the answer to those versions. A deployment that ran
// in between and changed either stops the run with nothing changed.
struct SettledCase {
    const char* name;
    std::string installed;  // the versions when the question is settled
    std::string source;
    DowngradeAnswer answer;  // the window's answer, where it asks
    std::function<void(FakePlatform&)> inBetween;
    std::vector<std::string> lines;  // UTF-8
    RunResult result;
    bool replaced;  // the installed file holds the source's bytes afterwards
};

void PrintTo(const SettledCase& c, std::ostream* os) { *os << c.name; }

class SettledDowngradeTest : public testing::TestWithParam<SettledCase> {};

TEST_P(SettledDowngradeTest, TheAnswerHoldsOnlyForTheVersionsItWasGivenFor) {
    const SettledCase& c = GetParam();
    FakePlatform machine;
    StartInSetup(machine);
    machine.AddModule(kLocalCopy, fake::SampleComponent(kClassId), c.source);
    machine.AddModule(kInstalledCopy, fake::SampleComponent(kClassId), c.installed);
    RegisterServerAs(machine, kInstalledCopy + '\0');
    RecordingView view;
    view.downgradeAnswer = c.answer;

    engine::InstallOptions options;
    options.settledDowngrade = engine::SettleDowngrade(machine, view, kSystemDir);
    // Asked with nothing changed, or run, and nothing of either file run.
    EXPECT_TRUE(view.instMemo.lines.empty());
    EXPECT_TRUE(machine.ActionsOf(Action::Kind::Load).empty());
    c.inBetween(machine);
    const std::optional<std::string> installedBefore = machine.FileBytes(kInstalledCopy);
    const std::vector<std::string> registryBefore = machine.DumpRegistry();
    const std::size_t actionsBefore = machine.Actions().size();

    EXPECT_EQ(engine::RunInstall(machine, view, kSystemDir, options), c.result);

    EXPECT_TRUE(LinesAre(view.instMemo.lines, c.lines));
    // Asked where the installed file was the newer one then.
    EXPECT_EQ(view.questions.size(), c.installed == kVersion2 ? 1u : 0u);
    // Declined: the run only writes its lines.
    if (c.answer == DowngradeAnswer::ChangeNothing) EXPECT_EQ(machine.Actions().size(), actionsBefore);
    EXPECT_EQ(machine.FileBytes(kInstalledCopy), c.replaced ? machine.FileBytes(kLocalCopy) : installedBefore);
    EXPECT_TRUE(machine.ListFiles(kSystemDir, "~").empty());
    if (!c.replaced) EXPECT_EQ(machine.DumpRegistry(), registryBefore);
}

const char kVersionsChanged[] = "C:\\WINDOWS\\system32\\quesvel.dll と C:\\setup\\quesvel.dll のバージョンが確認したあとで"
                                "変わったため、何も変更せずにインストールを中止しました。もう一度インストールしてください。";
void NothingInBetween(FakePlatform&) {}
// Another installer put a file of this version in place meanwhile.
std::function<void(FakePlatform&)> InstalledBecomes(const std::string& bytes) {
    return [bytes](FakePlatform& m) { m.AddModule(kInstalledCopy, fake::SampleComponent(kClassId), bytes); };
}

INSTANTIATE_TEST_SUITE_P(
    Window, SettledDowngradeTest,
    testing::Values(
        SettledCase{"NoChangesNothingAndTouchesNothing", kVersion2, kVersion1, DowngradeAnswer::ChangeNothing,
                    NothingInBetween,
                    {kInstalling, "インストール済みの C:\\WINDOWS\\system32\\quesvel.dll (バージョン 2.1.0.5) のほうが新しいため、"
                                  "何も変更せずにインストールを中止しました。"},
                    RunResult::Failed, false},
        SettledCase{"YesReplacesTheNewerFile", kVersion2, kVersion1, DowngradeAnswer::Replace, NothingInBetween,
                    {kInstalling, kCopied, kRegistered, kVersionIs1, kSucceeded}, RunResult::Succeeded, true},
        SettledCase{"YesAfterTheInstalledFileChanged", kVersion2, kVersion1, DowngradeAnswer::Replace,
                    InstalledBecomes(DllOfVersion(3, 0, 0, 0)), {kInstalling, kVersionsChanged}, RunResult::Failed,
                    false},
        SettledCase{"YesAfterTheInstalledFileLostItsVersion", kVersion2, kVersion1, DowngradeAnswer::Replace,
                    InstalledBecomes(kNoVersion), {kInstalling, kVersionsChanged}, RunResult::Failed, false},
        SettledCase{"YesAfterTheSourceChanged", kVersion2, kVersion1, DowngradeAnswer::Replace,
                    [](FakePlatform& m) {
                        m.AddModule(kLocalCopy, fake::SampleComponent(kClassId), DllOfVersion(1, 5, 0, 0));
                    },
                    {kInstalling, kVersionsChanged}, RunResult::Failed, false},
        // No question: the run goes on unless it would now put an older file over a newer one.
        SettledCase{"NoQuestionThenANewerFileCame", kVersion1, kVersion2, DowngradeAnswer::Replace,
                    InstalledBecomes(DllOfVersion(3, 0, 0, 0)), {kInstalling, kVersionsChanged}, RunResult::Failed,
                    false},
        SettledCase{"NoQuestionThenAnotherOlderFileCame", kVersion1, kVersion2, DowngradeAnswer::Replace,
                    InstalledBecomes(DllOfVersion(1, 5, 0, 0)), {kInstalling, kCopied, kRegistered, kVersionIs2, kSucceeded},
                    RunResult::Succeeded, true}),
    [](const testing::TestParamInfo<SettledCase>& p) { return std::string(p.param.name); });

}  // namespace
