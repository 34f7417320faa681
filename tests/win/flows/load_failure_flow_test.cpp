// A component that cannot be loaded: the install and the uninstall say so, and
// then why, in the most specific form that holds. The install checks its copy
// where it is to be loaded from, the system directory, before the copy takes
// the installed file's place: one that certainly cannot load there (also for
// a DLL it needs that the system directory lacks) never replaces a working
// installation.
#include <ostream>
#include <string>

#include "flow_fixture.h"
#include "test_components.h"

namespace flows {
namespace {

using driver::Installer;
using window::ControlId;

#if defined(__x86_64__)
#define OWN_PROCESSOR "64 ビット (x64)"
#define OTHER_PROCESSOR "32 ビット (x86)"
#else
#define OWN_PROCESSOR "32 ビット (x86)"
#define OTHER_PROCESSOR "64 ビット (x64)"
#endif

struct LoadFailureCase {
    const char* name;
    const char* component;  // put in place as quesvel.dll
    const char* beside;     // a DLL put beside that copy, under its own name; null: none
    const char* reason;     // the line after "… をロードできません。"; {dll}: the path of that copy, {dir} its folder
};

void PrintTo(const LoadFailureCase& c, std::ostream* out) { *out << c.name; }

std::string FileName(const std::string& path) { return path.substr(path.find_last_of('\\') + 1); }

class LoadFailure : public FlowTest, public testing::WithParamInterface<LoadFailureCase> {
protected:
    void TearDown() override {
        if (GetParam().beside) platform_test::DeleteFileIfThere(SystemDirectory() + "\\" + FileName(GetParam().beside));
        FlowTest::TearDown();
    }
};

// Over a working installation of the sample, as an update would run.
TEST_P(LoadFailure, InstallSaysWhyAndKeepsAWorkingInstallation) {
    const LoadFailureCase& run = GetParam();
    std::string folder = scratch_.Path();
    std::string source = PutComponent(run.component, folder);
    if (run.beside) platform_test::CopyFileTo(run.beside, SystemDirectory() + "\\" + FileName(run.beside));
    platform_test::CopyFileTo(test_components::SampleServer, SystemCopy());
    driver::RegisterComponentAt(SystemCopy(), test_components::SampleClassId);

    auto installer = Installer::Start(folder);
    ASSERT_TRUE(installer);
    installer->Click(ControlId::InstallButton);
    installer->Settle();
    // The DLL put beside it lies in the system directory, where the copy is checked.
    ExpectMemo(*installer, ControlId::InstMemo,
               ExpectedLines({"インストールしています...", "{dll} はロードできないため、コピーしません。", run.reason},
                             {{"dll", source}, {"dir", SystemDirectory()}}));
    EXPECT_TRUE(SameBytes(SystemCopy(), test_components::SampleServer)) << "the working copy was replaced";
    EXPECT_TRUE(InstallersOwnFiles().empty());
    EXPECT_EQ(SystemCopy(), RegisteredServer());
}

TEST_P(LoadFailure, UninstallSaysWhyAndKeepsTheRegistration) {
    const LoadFailureCase& run = GetParam();
    std::string folder = scratch_.Path();
    std::string local = PutComponent(run.component, folder);
    if (run.beside) platform_test::CopyFileTo(run.beside, folder + "\\" + FileName(run.beside));
    driver::RegisterComponentAt(local, test_components::SampleClassId);

    auto installer = Installer::Start(folder);
    ASSERT_TRUE(installer);
    installer->Click(ControlId::UninstallButton);
    installer->Settle();
    ExpectMemo(*installer, ControlId::InstMemo,
               ExpectedLines({"アンインストールしています...", "{dll} をロードできません。", run.reason},
                             {{"dll", local}, {"dir", folder}}));
    EXPECT_EQ(local, RegisteredServer());
    EXPECT_TRUE(SameBytes(local, run.component));
}

INSTANTIATE_TEST_SUITE_P(
    Components, LoadFailure,
    testing::Values(
        LoadFailureCase{"ForTheOtherProcessor", test_components::OtherProcessorSample, nullptr,
                        "{dll} は " OTHER_PROCESSOR " 用の DLL です。このインストーラには " OWN_PROCESSOR
                        " 用の DLL が必要です。"},
        LoadFailureCase{"DependencyMissing", test_components::NeedsMarker, nullptr,
                        "{dll} が必要とする torvmark.dll が見つかりません。"},
        // torvlink.dll is there, but what it needs in turn is not.
        LoadFailureCase{"DependencyOfADependencyMissing", test_components::NeedsLink, test_components::Link,
                        "{dll} が必要とする torvlink.dll が必要とする torvmark.dll が見つかりません。"},
        // The DLL it needs is there, but built for the other processor: the
        // loader passes it by, and the line says what it is.
        LoadFailureCase{"DependencyForTheOtherProcessor", test_components::NeedsMarker,
                        test_components::OtherProcessorMarker,
                        "{dll} が必要とする {dir}\\torvmark.dll は " OTHER_PROCESSOR " 用の DLL です。このインストーラには "
                        OWN_PROCESSOR " 用の DLL が必要です。"},
        LoadFailureCase{"NotADll", test_components::NotADll, nullptr,
                        "{dll} は Windows のプログラム ファイルではありません。"}),
    [](const testing::TestParamInfo<LoadFailureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace flows
