// "インストールする" clicked in the running installer: the lines of the run, what
// is left in the system directory and the registry, and the state "戻る" shows.
#include <functional>
#include <memory>
#include <ostream>

#include "flow_fixture.h"
#include "test_components.h"

namespace flows {
namespace {

using driver::Installer;
using window::ControlId;

struct InstallCase {
    const char* name;
    const char* component;          // put in the current directory as quesvel.dll; null: none there
    const char* heldDestination;    // already at the destination, held open without sharing; null: none
    std::vector<const char*> lines;  // {cwd}: the current directory
    const char* fault;              // the message box's text, when the export faults; null: none
    const char* systemCopyAfter;    // whose bytes quesvel.dll holds in the system directory; null: absent
    bool registered;                // registered at that copy afterwards
};

void PrintTo(const InstallCase& installCase, std::ostream* out) { *out << installCase.name; }

class InstallRun : public FlowTest, public testing::WithParamInterface<InstallCase> {};

TEST_P(InstallRun, ReportsEachStepAndBackShowsTheNewState) {
    const InstallCase& run = GetParam();
    std::string folder = scratch_.Path();
    if (run.component) PutComponent(run.component, folder);
    std::unique_ptr<HeldFile> held;
    if (run.heldDestination) {
        platform_test::CopyFileTo(run.heldDestination, SystemCopy());
        held = std::make_unique<HeldFile>(SystemCopy(), 0);
        ASSERT_TRUE(held->IsHeld());
    }

    auto installer = Installer::Start(folder);
    ASSERT_TRUE(installer);
    installer->Click(ControlId::InstallButton);
    installer->Settle();
    if (run.fault) ExpectFaultBox(*installer, run.fault);

    EXPECT_TRUE(installer->IsShown(ControlId::InstMemo));
    EXPECT_EQ(driver::Ansi("インストール状況＆結果"), installer->Text(ControlId::InstTitleLabel));
    ExpectMemo(*installer, ControlId::InstMemo, ExpectedLines(run.lines, {{"cwd", folder}}));
    if (held) held->Release();

    if (run.systemCopyAfter) {
        EXPECT_TRUE(SameBytes(SystemCopy(), run.systemCopyAfter));
    } else {
        EXPECT_FALSE(platform_test::IsFile(SystemCopy()));
    }
    EXPECT_EQ(run.registered ? SystemCopy() : "", RegisteredServer());
    if (run.component) {
        EXPECT_TRUE(SameBytes(folder + "\\quesvel.dll", run.component)) << "the local copy changed";
    }

    installer->Click(ControlId::InstBackButton);
    installer->Settle();
    EXPECT_TRUE(installer->IsShown(ControlId::StateMemo));
    ExpectMemo(*installer, ControlId::StateMemo, ExpectedLines(run.registered ? InstalledState() : NotInstalledState()));
}

const char* const Copied = "quesvel.dll を {sys} にコピーしました。";

INSTANTIATE_TEST_SUITE_P(
    Components, InstallRun,
    testing::Values(
        InstallCase{"WellBehaved",
                    test_components::SampleServer,
                    nullptr,
                    {"インストールしています...", Copied, "{sys}\\quesvel.dll をレジストリに登録しました。",
                     "正常にインストールできました。"},
                    nullptr,
                    test_components::SampleServer,
                    true},
        InstallCase{"DllMissingFromTheCurrentDirectory",
                    nullptr,
                    nullptr,
                    {"インストールしています...", "{cwd} に quesvel.dll がないためインストールできません。"},
                    nullptr,
                    nullptr,
                    false},
        // Another program has the old quesvel.dll open without sharing: the copy
        // fails and that file stays as it was.
        InstallCase{"DestinationHeldOpenByAnotherProcess",
                    test_components::SampleServer,
                    test_components::NotADll,
                    {"インストールしています...", "{cwd}\\quesvel.dll を {sys} にコピーできません。"},
                    nullptr,
                    test_components::NotADll,
                    false},
        InstallCase{"RegisterReturnsSFalse",
                    test_components::RegisterSFalse,
                    nullptr,
                    {"インストールしています...", Copied, "{sys}\\quesvel.dll をレジストリに登録しました。",
                     "正常にインストールできました。"},
                    nullptr,
                    test_components::RegisterSFalse,
                    true},
        InstallCase{"RegisterReturnsEFailAndTheCopyStays",
                    test_components::RegisterEFail,
                    nullptr,
                    {"インストールしています...", Copied,
                     "{sys}\\quesvel.dll の DllRegisterServer 関数呼び出しでエラーが返されました。"},
                    nullptr,
                    test_components::RegisterEFail,
                    false},
        InstallCase{"RegisterExportMissing",
                    test_components::WithoutRegister,
                    nullptr,
                    {"インストールしています...", Copied, "{sys}\\quesvel.dll に DllRegisterServer 関数が見つかりません。"},
                    nullptr,
                    test_components::WithoutRegister,
                    false},
        // A saved error page, say: not copied at all.
        InstallCase{"NotADll",
                    test_components::NotADll,
                    nullptr,
                    {"インストールしています...", "{cwd}\\quesvel.dll はロードできないため、コピーしません。",
                     "{cwd}\\quesvel.dll は Windows のプログラム ファイルではありません。"},
                    nullptr,
                    nullptr,
                    false},
        // Registers only in a process whose error mode keeps the system's own
        // error boxes away (a damaged DLL, a drive without a medium): the
        // installer sets that mode up itself, as it ships; it is started with
        // the mode a program started from Explorer has.
        InstallCase{"InTheProcessAsItShipsTheSystemsErrorBoxesAreOff",
                    test_components::NeedsErrorMode,
                    nullptr,
                    {"インストールしています...", Copied, "{sys}\\quesvel.dll をレジストリに登録しました。",
                     "正常にインストールできました。"},
                    nullptr,
                    test_components::NeedsErrorMode,
                    true},
        // The lines written before the fault stay; no line follows them.
        InstallCase{"RegisterFaults",
                    test_components::RegisterFaults,
                    nullptr,
                    {"インストールしています...", Copied},
                    "{sys}\\quesvel.dll の DllRegisterServer 関数の実行中に例外 0xC0000005 がアドレス {address} "
                    "で発生しました。",
                    test_components::RegisterFaults,
                    false}),
    [](const testing::TestParamInfo<InstallCase>& info) { return std::string(info.param.name); });

// Folders whose path is easy to get wrong: each line that names the current
// directory or the source must name it whole and exactly.
struct Folder {
    std::string path;
    std::string source;  // where the installer must look for quesvel.dll
};

struct FolderCase {
    const char* name;
    std::function<Folder(const platform_test::ScratchDirectory&)> make;
};

void PrintTo(const FolderCase& folderCase, std::ostream* out) { *out << folderCase.name; }

// Wine starts no process in a current directory of 259 characters or more
// (CreateProcess fails with ERROR_INVALID_NAME, whatever the caller's own is),
// so the long folders stop at 255: their source path still passes the 260
// characters of the ANSI file calls.
constexpr std::size_t LongFolderCharacters = 255;

class InstallFromFolder : public FlowTest, public testing::WithParamInterface<FolderCase> {};

// The user first runs the installer where quesvel.dll is missing, then puts it
// there while another program holds the old copy open, then tries once more
// after that program let go.
TEST_P(InstallFromFolder, NamesTheFolderAndTheSourceExactlyAndInstalls) {
    Folder folder = GetParam().make(scratch_);
    // The drive root's copy lies outside the scratch directory.
    platform_test::FileRemovedAtEnd source{folder.source};
    auto installer = Installer::Start(folder.path);
    ASSERT_TRUE(installer);

    installer->Click(ControlId::InstallButton);
    installer->Settle();
    ExpectMemo(*installer, ControlId::InstMemo,
               ExpectedLines({"インストールしています...", "{cwd} に quesvel.dll がないためインストールできません。"},
                             {{"cwd", folder.path}}));

    platform_test::CopyFileTo(test_components::SampleServer, folder.source);
    platform_test::CopyFileTo(test_components::NotADll, SystemCopy());
    auto held = std::make_unique<HeldFile>(SystemCopy(), 0);
    ASSERT_TRUE(held->IsHeld());
    installer->Click(ControlId::InstBackButton);
    installer->Click(ControlId::InstallButton);
    installer->Settle();
    ExpectMemo(*installer, ControlId::InstMemo,
               ExpectedLines({"インストールしています...", "{source} を {sys} にコピーできません。"},
                             {{"source", folder.source}}));

    held.reset();
    installer->Click(ControlId::InstBackButton);
    installer->Click(ControlId::InstallButton);
    installer->Settle();
    ExpectMemo(*installer, ControlId::InstMemo,
               ExpectedLines({"インストールしています...", Copied, "{sys}\\quesvel.dll をレジストリに登録しました。",
                              "正常にインストールできました。"}));
    EXPECT_TRUE(SameBytes(SystemCopy(), test_components::SampleServer));

    installer->Click(ControlId::InstBackButton);
    installer->Settle();
    ExpectMemo(*installer, ControlId::StateMemo, ExpectedLines(InstalledState()));
}

// Wine finds drive letters only in its prefix's dosdevices folder, which no
// Windows program can add to (DefineDosDevice is accepted and then not used for
// files; CreateSymbolicLink does nothing): the root is that of drive C:.
INSTANTIATE_TEST_SUITE_P(
    Folders, InstallFromFolder,
    testing::Values(
        FolderCase{"DriveRoot", [](const platform_test::ScratchDirectory&) { return Folder{"C:\\", "C:\\quesvel.dll"}; }},
        // 表 is 0x95 0x5C: its second byte is no backslash.
        FolderCase{"NameEndsInA5CTrailByte",
                   [](const platform_test::ScratchDirectory& scratch) {
                       std::string path = scratch / driver::Ansi("一覧表");
                       platform_test::CreateDirectories(path);
                       return Folder{path, path + "\\quesvel.dll"};
                   }},
        FolderCase{"LongPath",
                   [](const platform_test::ScratchDirectory& scratch) {
                       std::string path = platform_test::DirectoryOfLength(scratch.Path(), LongFolderCharacters);
                       return Folder{path, path + "\\quesvel.dll"};
                   }},
        // ソ (0x83 0x5C): twice as long in bytes as in characters, and ending in a 0x5C trail byte.
        FolderCase{"LongPathOfDoubleByteNames",
                   [](const platform_test::ScratchDirectory& scratch) {
                       std::string path = platform_test::DirectoryOfLength(scratch.Path(), LongFolderCharacters,
                                                                           driver::Ansi("ソ"));
                       return Folder{path, path + "\\quesvel.dll"};
                   }}),
    [](const testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

// A source on a CD or a read-only share is read-only, and a copy takes its
// attributes. The copy installed is plain, so the uninstall can delete it and
// a reinstall replace it; an installed copy made read-only by hand (or by an
// older installer) is replaced and deleted as well. Windows' own CopyFile and
// DeleteFile refuse read-only files; Wine lets the copy through, so that part
// can fail only on Windows (the test bundle).
TEST_F(FlowTest, AReadOnlySourceLeavesACopyBothButtonsCanReplaceAndRemove) {
    std::string folder = scratch_.Path();
    std::string local = PutComponent(test_components::SampleServer, folder);
    ASSERT_TRUE(SetFileAttributesA(local.c_str(), FILE_ATTRIBUTE_READONLY));
    const std::vector<std::string> installed =
        ExpectedLines({"インストールしています...", Copied, "{sys}\\quesvel.dll をレジストリに登録しました。",
                       "正常にインストールできました。"});
    const std::vector<std::string> uninstalled =
        ExpectedLines({"アンインストールしています...", "{sys}\\quesvel.dll をレジストリから解除しました。",
                       "{sys}\\quesvel.dll を削除しました。", "正常にアンインストールできました。"});
    constexpr DWORD kKept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

    auto installer = Installer::Start(folder);
    ASSERT_TRUE(installer);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "from the read-only source" : "over a copy made read-only and hidden");
        installer->Click(ControlId::InstallButton);
        installer->Settle();
        ExpectMemo(*installer, ControlId::InstMemo, installed);
        EXPECT_EQ(GetFileAttributesA(SystemCopy().c_str()) & kKept, 0u);
        installer->Click(ControlId::InstBackButton);
        if (round == 1) {
            ASSERT_TRUE(SetFileAttributesA(SystemCopy().c_str(), FILE_ATTRIBUTE_READONLY));
            installer->Click(ControlId::UninstallButton);
            installer->Settle();
            ExpectMemo(*installer, ControlId::InstMemo, uninstalled);
            EXPECT_FALSE(platform_test::IsFile(SystemCopy()));
            break;
        }
        installer->Click(ControlId::UninstallButton);
        installer->Settle();
        ExpectMemo(*installer, ControlId::InstMemo, uninstalled);
        installer->Click(ControlId::InstBackButton);
        installer->Click(ControlId::InstallButton);
        installer->Settle();
        ExpectMemo(*installer, ControlId::InstMemo, installed);
        installer->Click(ControlId::InstBackButton);
        ASSERT_TRUE(SetFileAttributesA(SystemCopy().c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
    }
    EXPECT_EQ(GetFileAttributesA(local.c_str()) & FILE_ATTRIBUTE_READONLY, DWORD(FILE_ATTRIBUTE_READONLY))
        << "the source was changed";
}

}  // namespace
}  // namespace flows
