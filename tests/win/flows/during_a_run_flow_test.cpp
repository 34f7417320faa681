// While an install or uninstall runs, the component's export may show a box of
// its own or otherwise pump messages; a click reaching the window then must
// not start another run inside the first (which would copy over, load, unload
// or delete what the first is using, and interleave their lines). The
// window's buttons take no clicks, its close box does not close it, and it
// asks Windows to wait with a shutdown, until the run has ended; then they
// all work again.
#include <ostream>

#include "flow_fixture.h"
#include "test_components.h"

namespace flows {
namespace {

using driver::Installer;
using window::ControlId;

struct RunCase {
    const char* name;
    ControlId button;
    std::vector<const char*> linesDuringTheBox;
    std::vector<const char*> linesAfter;
};

void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

class WhileTheExportRuns : public FlowTest, public testing::WithParamInterface<RunCase> {};

TEST_P(WhileTheExportRuns, ClicksStartNothing) {
    const RunCase& run = GetParam();
    std::string folder = scratch_.Path();
    PutComponent(test_components::ShowsABox, folder);
    if (run.button == ControlId::UninstallButton) {
        platform_test::CopyFileTo(test_components::SampleServer, SystemCopy());
        driver::RegisterComponentAt(SystemCopy(), test_components::SampleClassId);
        platform_test::CopyFileTo(test_components::ShowsABox, SystemCopy());
    }
    auto installer = Installer::Start(folder);
    ASSERT_TRUE(installer);

    installer->Click(run.button);
    HWND box = installer->WaitForMessageBox();
    ASSERT_NE(nullptr, box) << "the component showed no box";
    ASSERT_EQ("quesvel", Installer::MessageBoxCaption(box));
    ExpectMemo(*installer, ControlId::InstMemo, ExpectedLines(run.linesDuringTheBox));

    // Everything a user (or a tool) could click while the box is up: the
    // buttons themselves, which are idle, and their clicks as the window
    // hears them, which a disabled button would never send.
    for (ControlId id : {ControlId::InstallButton, ControlId::UninstallButton, ControlId::ExitButton,
                         ControlId::InstBackButton, ControlId::InstCloseButton}) {
        EXPECT_FALSE(IsWindowEnabled(installer->Control(id))) << "button " << static_cast<int>(id) << " is live";
        installer->Click(id);
        installer->PostToWindow(WM_COMMAND, MAKEWPARAM(static_cast<int>(id), BN_CLICKED),
                                reinterpret_cast<LPARAM>(installer->Control(id)));
    }
    installer->PostToWindow(WM_CLOSE);
    installer->PostToWindow(WM_SYSCOMMAND, SC_CLOSE);
    ASSERT_TRUE(installer->WaitForClicks(1)) << "a click was not answered";
    DWORD_PTR ignored;
    SendMessageTimeoutA(installer->Window(), WM_NULL, 0, 0, SMTO_NORMAL, driver::WaitLimitMs, &ignored);

    // Nor may Windows shut down halfway through.
    DWORD_PTR answer = TRUE;
    ASSERT_TRUE(SendMessageTimeoutA(installer->Window(), WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, driver::WaitLimitMs,
                                    &answer));
    EXPECT_EQ(answer, static_cast<DWORD_PTR>(FALSE)) << "a shutdown would end the run halfway";

    EXPECT_EQ(1u, installer->MessageBoxes().size()) << "another run started inside this one";
    ExpectMemo(*installer, ControlId::InstMemo, ExpectedLines(run.linesDuringTheBox));
    ASSERT_TRUE(IsWindow(installer->Window())) << "the window closed during the run";

    Installer::DismissMessageBox(box);
    installer->Settle();
    ExpectMemo(*installer, ControlId::InstMemo, ExpectedLines(run.linesAfter));
    EXPECT_TRUE(installer->MessageBoxes().empty());
    for (ControlId id : {ControlId::InstallButton, ControlId::InstBackButton, ControlId::InstCloseButton}) {
        EXPECT_TRUE(IsWindowEnabled(installer->Control(id))) << "button " << static_cast<int>(id) << " stayed idle";
    }
    ASSERT_TRUE(SendMessageTimeoutA(installer->Window(), WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, driver::WaitLimitMs,
                                    &answer));
    EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE)) << "the shutdown still refused after the run";
    ExpectCloseEndsTheProgram(*installer);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, WhileTheExportRuns,
    testing::Values(RunCase{"Install",
                            ControlId::InstallButton,
                            {"インストールしています...", "quesvel.dll を {sys} にコピーしました。"},
                            {"インストールしています...", "quesvel.dll を {sys} にコピーしました。",
                             "{sys}\\quesvel.dll をレジストリに登録しました。", "正常にインストールできました。"}},
                    RunCase{"Uninstall",
                            ControlId::UninstallButton,
                            {"アンインストールしています..."},
                            {"アンインストールしています...", "{sys}\\quesvel.dll をレジストリから解除しました。",
                             "{sys}\\quesvel.dll を削除しました。", "正常にアンインストールできました。"}}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace flows
