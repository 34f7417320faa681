// Why a DLL could not be loaded: each kind of answer, from the file's own bytes
// and the places the loader looks, on the in-memory machine.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "expected_text.h"
#include "fake_platform.h"
#include "load_failure.h"
#include "machines.h"
#include "program_file.h"
#include "program_image.h"

namespace {

using fake::FakePlatform;
using fake::ImageContents;
using namespace machines;

const std::string kComponent = "C:\\comp\\quesvel.dll";

std::string Dll(std::vector<std::string> imports, std::uint16_t machine = engine::kMachineI386) {
    return fake::ProgramImage({machine, true, machine != engine::kMachineI386, std::move(imports)});
}

// The component as a DLL that the loader refuses with `error`: 126 is
// ERROR_MOD_NOT_FOUND, what Windows says when a DLL it needs is missing.
void Component(FakePlatform& m, const std::string& bytes, std::uint32_t error = 126) {
    fake::ModuleScript refuses;
    refuses.loadFails = true;
    refuses.loadError = error;
    m.AddModule(kComponent, refuses, bytes);
}

struct FailureCase {
    const char* name;
    // On a 32-bit installer's machine (system directory C:\WINDOWS\system32)
    // where kComponent did not load.
    std::function<void(FakePlatform&)> setUp;
    const char* line;  // UTF-8; {dll} stands for kComponent
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ExplainLoadFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(ExplainLoadFailureTest, SaysWhyInTheMostSpecificFormThatHolds) {
    const FailureCase& c = GetParam();
    FakePlatform machine;
    StartInSetup(machine);
    machine.AddLoadedSystemModule("KERNEL32.dll");
    machine.SetSystemErrorText(126, Cp932("指定されたモジュールが見つかりません。\r\n"));
    machine.SetSystemErrorText(193, Cp932("%1 は有効な Win32 アプリケーションではありません。\r\n"));
    machine.SetSystemErrorText(127, Cp932("指定されたプロシージャが見つかりません。\r\n"));
    machine.SetSystemErrorText(1114, Cp932("ダイナミック リンク ライブラリ (DLL) 初期化ルーチンの実行に失敗しました。\r\n"));
    machine.SetSystemErrorText(1260, Cp932("このプログラムはグループ ポリシーによってブロックされています。\r\n"));
    c.setUp(machine);
    ASSERT_FALSE(machine.LoadModule(kComponent));

    std::string expected = c.line;
    if (expected.find("{dll}") != std::string::npos) expected.replace(expected.find("{dll}"), 5, kComponent);
    const std::string line = engine::ExplainLoadFailure(machine, kComponent);
    EXPECT_EQ(line, Cp932(expected)) << Readable(line);
    // It only reads: nothing is loaded, copied or deleted on the way.
    EXPECT_EQ(machine.ActionsOf(fake::Action::Kind::Load).size(), 1u);
    EXPECT_TRUE(machine.ActionsOf(fake::Action::Kind::Copy).empty());
    EXPECT_TRUE(machine.ActionsOf(fake::Action::Kind::Remove).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, ExplainLoadFailureTest,
    testing::Values(
        FailureCase{"Empty", [](FakePlatform& m) { m.AddFile(kComponent, ""); }, "{dll} は空のファイルです。"},
        FailureCase{"Text", [](FakePlatform& m) { m.AddFile(kComponent, "quesvel\r\n"); },
                    "{dll} は Windows のプログラム ファイルではありません。"},
        FailureCase{"SixtyFourBitDll",
                    [](FakePlatform& m) { m.AddFile(kComponent, Dll({"KERNEL32.dll"}, engine::kMachineAmd64)); },
                    "{dll} は 64 ビット (x64) 用の DLL です。このインストーラには 32 ビット (x86) 用の DLL が必要です。"},
        FailureCase{"ThirtyTwoBitDllForTheSixtyFourBitBuild",
                    [](FakePlatform& m) {
                        m.SetProcessMachine(engine::kMachineAmd64);
                        m.AddFile(kComponent, Dll({"KERNEL32.dll"}));
                    },
                    "{dll} は 32 ビット (x86) 用の DLL です。このインストーラには 64 ビット (x64) 用の DLL が必要です。"},
        FailureCase{"UnknownProcessor",
                    [](FakePlatform& m) { m.AddFile(kComponent, Dll({}, 0x5032)); },
                    "{dll} は プロセッサ 0x5032 用の DLL です。このインストーラには 32 ビット (x86) 用の DLL が必要です。"},
        FailureCase{"Program",
                    [](FakePlatform& m) { m.AddFile(kComponent, fake::ProgramImage({engine::kMachineI386, false})); },
                    "{dll} は DLL ではなくプログラム (EXE) です。"},
        FailureCase{"DependencyMissing",
                    [](FakePlatform& m) { Component(m, Dll({"KERNEL32.dll", "torvmark.dll"})); },
                    "{dll} が必要とする torvmark.dll が見つかりません。"},
        // Found beside the component, but what it needs in turn is not: the chain.
        FailureCase{"DependencyOfADependencyMissing",
                    [](FakePlatform& m) {
                        Component(m, Dll({"KERNEL32.dll", "torvlink.dll"}));
                        m.AddFile("C:\\comp\\torvlink.dll", Dll({"torvmark.dll"}));
                    },
                    "{dll} が必要とする torvlink.dll が必要とする torvmark.dll が見つかりません。"},
        // Found in the system directory: followed the same way, in the component's folder and there.
        FailureCase{"ChainThroughTheSystemDirectory",
                    [](FakePlatform& m) {
                        Component(m, Dll({"torvlink.dll"}));
                        m.AddFile(kSystemDir + "\\torvlink.dll", Dll({"torvdeep.dll"}));
                        m.AddFile(kSystemDir + "\\torvdeep.dll", Dll({"torvmark.dll"}));
                    },
                    "{dll} が必要とする torvlink.dll が必要とする torvdeep.dll が必要とする torvmark.dll が見つかりません。"},
        // Every import is found (in its folder, the system directory, among the
        // modules loaded, or as an API set): the system's own word.
        FailureCase{"EveryDependencyFound",
                    [](FakePlatform& m) {
                        Component(m, Dll({"kernel32.DLL", "api-ms-win-crt-runtime-l1-1-0.dll", "torvlink.dll",
                                          "torvmark.dll"}));
                        m.AddFile("C:\\comp\\torvlink.dll", Dll({"torvmark.dll"}));
                        m.AddFile(kSystemDir + "\\torvmark.dll", Dll({}));
                    },
                    "Windows のエラー 126: 指定されたモジュールが見つかりません。"},
        FailureCase{"NoFile", [](FakePlatform&) {}, "Windows のエラー 126: 指定されたモジュールが見つかりません。"},
        // Refused for another reason than a missing module: a DLL it needs
        // that is missing is not why, and is not named.
        FailureCase{"InitialisationFailed",
                    [](FakePlatform& m) { Component(m, Dll({"torvmark.dll"}), 1114); },
                    "Windows のエラー 1114: ダイナミック リンク ライブラリ (DLL) 初期化ルーチンの実行に失敗しました。"},
        FailureCase{"ImportedFunctionMissing",
                    [](FakePlatform& m) {
                        Component(m, Dll({"torvmark.dll"}), 127);
                        m.AddFile("C:\\comp\\torvmark.dll", Dll({}));
                    },
                    "Windows のエラー 127: 指定されたプロシージャが見つかりません。"},
        FailureCase{"RefusedByPolicy",
                    [](FakePlatform& m) { Component(m, Dll({"torvmark.dll"}), 1260); },
                    "Windows のエラー 1260: このプログラムはグループ ポリシーによってブロックされています。"},
        // Built with an older Visual C++: its manifest takes the runtime from
        // the side-by-side store, never from its folder or the system
        // directory. The runtime is there; what is missing is the other DLL.
        FailureCase{"SideBySideRuntimeIsThere",
                    [](FakePlatform& m) {
                        Component(m, Dll({"MSVCR90.dll", "torvmark.dll"}));
                        m.SetManifest(kComponent, {"msvcr90.dll"});
                    },
                    "{dll} が必要とする torvmark.dll が見つかりません。"},
        FailureCase{"OnlyTheSideBySideRuntime",
                    [](FakePlatform& m) {
                        Component(m, Dll({"MSVCR90.dll"}));
                        m.SetManifest(kComponent, {"msvcr90.dll"});
                    },
                    "Windows のエラー 126: 指定されたモジュールが見つかりません。"},
        // A manifest that cannot be read here leaves open whether the runtime
        // is missing: no name is blamed.
        FailureCase{"ManifestUnresolved",
                    [](FakePlatform& m) {
                        Component(m, Dll({"MSVCR90.dll", "torvmark.dll"}));
                        m.SetManifest(kComponent, {}, false);
                    },
                    "Windows のエラー 126: 指定されたモジュールが見つかりません。"},
        // A manifest of a DLL down the chain speaks for that DLL's imports only.
        FailureCase{"SideBySideOfADependency",
                    [](FakePlatform& m) {
                        Component(m, Dll({"torvlink.dll", "MSVCR90.dll"}));
                        m.AddFile("C:\\comp\\torvlink.dll", Dll({"MSVCR90.dll"}));
                        m.SetManifest("C:\\comp\\torvlink.dll", {"msvcr90.dll"});
                    },
                    "{dll} が必要とする MSVCR90.dll が見つかりません。"},
        // Found, but built for the other processor: told as such, not followed.
        FailureCase{"DependencyForTheOtherProcessor",
                    [](FakePlatform& m) {
                        Component(m, Dll({"torvlink.dll"}));
                        m.AddFile("C:\\comp\\torvlink.dll", Dll({"torvmark.dll"}, engine::kMachineAmd64));
                    },
                    "{dll} が必要とする C:\\comp\\torvlink.dll は 64 ビット (x64) 用の DLL です。"
                    "このインストーラには 32 ビット (x86) 用の DLL が必要です。"},
        FailureCase{"DependencyOfADependencyForTheOtherProcessor",
                    [](FakePlatform& m) {
                        Component(m, Dll({"torvlink.dll"}));
                        m.AddFile("C:\\comp\\torvlink.dll", Dll({"torvmark.dll"}));
                        m.AddFile(kSystemDir + "\\torvmark.dll", Dll({}, engine::kMachineAmd64));
                    },
                    "{dll} が必要とする torvlink.dll が必要とする C:\\WINDOWS\\system32\\torvmark.dll は 64 ビット (x64) "
                    "用の DLL です。このインストーラには 32 ビット (x86) 用の DLL が必要です。"},
        // The loader passes a DLL for the other processor by and takes the
        // system directory's: that one's own missing DLL is what is wrong.
        FailureCase{"OtherProcessorsBesideThisProcessorsInTheSystemDirectory",
                    [](FakePlatform& m) {
                        Component(m, Dll({"torvlink.dll"}));
                        m.AddFile("C:\\comp\\torvlink.dll", Dll({}, engine::kMachineAmd64));
                        m.AddFile(kSystemDir + "\\torvlink.dll", Dll({"torvmark.dll"}));
                    },
                    "{dll} が必要とする torvlink.dll が必要とする torvmark.dll が見つかりません。"},
        // A damaged DLL it needs: what the loader makes of that is for its own error to tell.
        FailureCase{"DependencyDamaged",
                    [](FakePlatform& m) {
                        Component(m, Dll({"torvlink.dll", "torvmark.dll"}));
                        m.AddFile("C:\\comp\\torvlink.dll", "");
                    },
                    "Windows のエラー 126: 指定されたモジュールが見つかりません。"},
        // Some loaders report a DLL for the other processor in the chain as a
        // bad image: told all the same; a DLL missing is no bad image.
        FailureCase{"BadImageFromADependencyForTheOtherProcessor",
                    [](FakePlatform& m) {
                        Component(m, Dll({"torvmark.dll", "torvlink.dll"}), 193);
                        m.AddFile(kSystemDir + "\\torvlink.dll", Dll({}, engine::kMachineAmd64));
                    },
                    "{dll} が必要とする C:\\WINDOWS\\system32\\torvlink.dll は 64 ビット (x64) 用の DLL です。"
                    "このインストーラには 32 ビット (x86) 用の DLL が必要です。"},
        FailureCase{"BadImageWithOnlyADllMissing",
                    [](FakePlatform& m) { Component(m, Dll({"torvmark.dll"}), 193); },
                    "Windows のエラー 193: %1 は有効な Win32 アプリケーションではありません。"},
        FailureCase{"ProgramForTheOtherProcessor",
                    [](FakePlatform& m) { m.AddFile(kComponent, fake::ProgramImage({engine::kMachineAmd64, false, true})); },
                    "{dll} は DLL ではなくプログラム (EXE) です。"},
        // Names come from a file that may be hostile: one cannot break the
        // line, and one that is a path does not lead the search elsewhere.
        FailureCase{"NameWithALineBreak",
                    [](FakePlatform& m) { Component(m, Dll({"torv\r\n\x83mark.dll"})); },
                    "{dll} が必要とする torv???mark.dll が見つかりません。"},
        FailureCase{"NameThatIsAPath",
                    [](FakePlatform& m) {
                        Component(m, Dll({"..\\torvmark.dll"}));
                        m.AddFile("C:\\torvmark.dll", Dll({}));
                    },
                    "{dll} が必要とする ..\\torvmark.dll が見つかりません。"}),
    [](const testing::TestParamInfo<FailureCase>& p) { return std::string(p.param.name); });

// A crafted import table naming one present DLL again and again (each naming
// many more) is read once, not once per mention: the answer still comes.
TEST(ExplainLoadFailure, ReadsEachDependencyOnce) {
    FakePlatform machine;
    StartInSetup(machine);
    std::vector<std::string> repeated(2000, "big.dll");
    repeated.push_back("torvmark.dll");
    Component(machine, Dll(repeated));
    machine.AddFile("C:\\comp\\big.dll", Dll(std::vector<std::string>(2000, "present.dll")));
    machine.AddFile(kSystemDir + "\\present.dll", Dll({}));
    ASSERT_FALSE(machine.LoadModule(kComponent));
    EXPECT_EQ(engine::ExplainLoadFailure(machine, kComponent),
              kComponent + Cp932(" が必要とする torvmark.dll が見つかりません。"));
    EXPECT_EQ(machine.FileReads(), 3);  // the component, big.dll and present.dll, once each
}

// A chain that loops or runs deep is followed a few links only.
TEST(ExplainLoadFailure, FollowsAChainAFewLinksOnly) {
    FakePlatform machine;
    StartInSetup(machine);
    Component(machine, Dll({"a.dll"}));
    machine.AddFile("C:\\comp\\a.dll", Dll({"b.dll"}));
    machine.AddFile("C:\\comp\\b.dll", Dll({"a.dll"}));  // back to a.dll
    ASSERT_FALSE(machine.LoadModule(kComponent));
    EXPECT_EQ(engine::ExplainLoadFailure(machine, kComponent), Cp932("Windows のエラー 126: "));
}

// A component of 64 MB (a DLL with large resources, say) is not read whole,
// nor are the DLLs it needs: the headers and import tables are a few pages.
// Reading whole files, several at a time, can exhaust a 32-bit process's
// memory before the line is written.
TEST(ExplainLoadFailure, ReadsOnlyTheHeadersAndImportTables) {
    FakePlatform machine;
    StartInSetup(machine);
    Component(machine, Dll({"torvlink.dll", "torvmark.dll"}));
    machine.PadFile(kComponent, 64u << 20);
    machine.AddFile("C:\\comp\\torvlink.dll", Dll({"present.dll"}));
    machine.PadFile("C:\\comp\\torvlink.dll", 64u << 20);
    machine.AddFile(kSystemDir + "\\present.dll", Dll({}));
    ASSERT_FALSE(machine.LoadModule(kComponent));
    EXPECT_EQ(engine::ExplainLoadFailure(machine, kComponent),
              kComponent + Cp932(" が必要とする torvmark.dll が見つかりません。"));
    EXPECT_LT(machine.BytesRead(), 64u << 10);
}

}  // namespace
