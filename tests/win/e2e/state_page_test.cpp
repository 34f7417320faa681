// install.exe run as its own process under Wine: its window, the state report on
// page Menu for each registration state, the keyboard, and the ways it ends.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "code_pages.h"
#include "installer_driver.h"

namespace {

using driver::Ansi;
using driver::Installer;
using driver::Utf8;
using window::ControlId;

class InstallerWindow : public testing::Test {
protected:
    void SetUp() override { driver::RemoveComponentRegistration(); }
    void TearDown() override { driver::RemoveComponentRegistration(); }

    driver::ScratchFolder scratch_;
};

TEST_F(InstallerWindow, OpensCentredWithAFixedBorderAndTheDesignedClientArea) {
    auto installer = Installer::Start(scratch_.Path());
    ASSERT_TRUE(installer);
    HWND window = installer->Window();

    LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);

    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(500, client.right);
    EXPECT_EQ(303, client.bottom);

    RECT frame;
    GetWindowRect(window, &frame);
    EXPECT_NEAR(GetSystemMetrics(SM_CXSCREEN) / 2, (frame.left + frame.right) / 2, 1);
    EXPECT_NEAR(GetSystemMetrics(SM_CYSCREEN) / 2, (frame.top + frame.bottom) / 2, 1);

    EXPECT_EQ(Ansi("Torvelink インストーラ"), installer->Text(ControlId::Form));
}

TEST_F(InstallerWindow, StartsOnPageMenuWithTheFocusOnTheStateMemo) {
    auto installer = Installer::Start(scratch_.Path());
    ASSERT_TRUE(installer);

    EXPECT_TRUE(installer->IsShown(ControlId::StateMemo));
    EXPECT_TRUE(installer->IsShown(ControlId::ExitButton));
    EXPECT_FALSE(installer->IsShown(ControlId::InstMemo));
    EXPECT_FALSE(installer->IsShown(ControlId::InstBackButton));
    EXPECT_TRUE(installer->WaitForFocus(ControlId::StateMemo));
}

// The report as the user reads it, for each state of the machine the program
// starts on.
TEST_F(InstallerWindow, ReportsThatTheComponentIsNotInstalledYet) {
    auto installer = Installer::Start(scratch_.Path());
    ASSERT_TRUE(installer);

    EXPECT_EQ(std::vector<std::string>{Ansi("まだインストールされていません。")},
              installer->Lines(ControlId::StateMemo));
}

TEST_F(InstallerWindow, ReportsTheFolderAndFileOfAnInstalledComponent) {
    // ソ ends in a 0x5C byte: the folder must not be split inside it.
    std::string folder = scratch_.MakeFolder(Ansi("ソフト"));
    driver::RegisterComponentAt(scratch_.MakeFile(folder, "quesvel.dll"));

    auto installer = Installer::Start(scratch_.Path());
    ASSERT_TRUE(installer);

    // When its check has ended, also which programs can create it.
    std::vector<std::string> expected = {folder + Ansi(" に ") + "quesvel.dll" + Ansi(" がインストールされています。")};
    for (const std::string& line : driver::CreationLines(Utf8(folder) + "\\quesvel.dll は Windows のプログラム ファイルではありません。")) {
        expected.push_back(line);
    }
    EXPECT_TRUE(installer->WaitForLines(ControlId::StateMemo, expected)) << Utf8(installer->Text(ControlId::StateMemo));
}

TEST_F(InstallerWindow, ReportsARegistrationWhoseFileIsGone) {
    driver::RegisterComponentAt("C:\\gone\\quesvel.dll");

    auto installer = Installer::Start(scratch_.Path());
    ASSERT_TRUE(installer);

    std::vector<std::string> expected = {
        Ansi("C:\\gone にインストールされていますが、quesvel.dll が削除されています。"),
        Ansi("再インストールが必要です。"),
    };
    for (const std::string& line : driver::CreationLines("登録されている C:\\gone\\quesvel.dll がありません。")) {
        expected.push_back(line);
    }
    EXPECT_TRUE(installer->WaitForLines(ControlId::StateMemo, expected)) << Utf8(installer->Text(ControlId::StateMemo));
}

// Every text of both pages as the window holds it (WM_GETTEXT in UTF-16): the
// Japanese lines, whatever the system's code page. Also run as on an English
// Windows (the tests labelled cp1252), where an ANSI window would hold the
// code-page-932 bytes read as code page 1252's letters.
TEST_F(InstallerWindow, EveryControlHoldsItsJapaneseTextWhateverTheCodePage) {
    auto installer = Installer::Start(scratch_.Path());
    ASSERT_TRUE(installer);
    auto shown = [&](ControlId id) {
        return engine::NarrowFrom(driver::WideWindowText(installer->Control(id)), CP_UTF8);
    };
    struct Text {
        ControlId id;
        std::string utf8;
    };
    const Text menu[] = {
        {ControlId::Form, "Torvelink インストーラ"},
        {ControlId::Label1, "現在の状態："},
        {ControlId::StateMemo, "まだインストールされていません。"},
        {ControlId::InstallButton, "インストールする"},
        {ControlId::UninstallButton, "アンインストールする"},
        {ControlId::ExitButton, "インストーラの終了"},
        {ControlId::Label2, "Copyright (C) 2026 Quessam Co., Ltd. All rights reserved."},
    };
    for (const Text& text : menu) EXPECT_EQ(shown(text.id), text.utf8) << static_cast<int>(text.id);

    // No quesvel.dll in the current directory: the run stops at once.
    installer->Click(ControlId::InstallButton);
    installer->Settle();
    const Text execute[] = {
        {ControlId::InstTitleLabel, "インストール状況＆結果"},
        {ControlId::InstMemo, "インストールしています...\r\n" + Utf8(scratch_.Path()) +
                                  " に quesvel.dll がないためインストールできません。"},
        {ControlId::InstCloseButton, "閉じる"},
        {ControlId::InstBackButton, "戻る"},
    };
    for (const Text& text : execute) EXPECT_EQ(shown(text.id), text.utf8) << static_cast<int>(text.id);
}

// Each heading is as wide as its text in the font the layout names (ＭＳ Ｐゴシック,
// in its Japanese character set), measured here the same way. A program that
// named the font in the system's code page would get a font of that
// character set the system chose instead (under Wine the fixed-width IPA
// Gothic, not the IPA P Gothic that stands in for it), and another width.
TEST_F(InstallerWindow, HeadingsAreAsWideAsTheirTextInTheNamedFont) {
    auto installer = Installer::Start(scratch_.Path());
    ASSERT_TRUE(installer);
    installer->Click(ControlId::InstallButton);
    installer->Settle();

    // The installer's DPI: the system's, as this test program sees it.
    HDC screen = GetDC(nullptr);
    const int height = MulDiv(12, GetDeviceCaps(screen, LOGPIXELSY), 96);
    HFONT font = CreateFontW(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"ＭＳ Ｐゴシック");
    HGDIOBJ previous = SelectObject(screen, font);
    for (ControlId heading : {ControlId::Label1, ControlId::InstTitleLabel}) {
        const std::wstring text = driver::WideWindowText(installer->Control(heading));
        SIZE extent = {};
        GetTextExtentPoint32W(screen, text.c_str(), static_cast<int>(text.size()), &extent);
        RECT box = {};
        GetWindowRect(installer->Control(heading), &box);
        EXPECT_EQ(box.right - box.left, extent.cx) << engine::NarrowFrom(text, CP_UTF8);
    }
    SelectObject(screen, previous);
    DeleteObject(font);
    ReleaseDC(nullptr, screen);
}

// Tab and Shift+Tab stay within the shown page, in its tab order.
struct TabCase {
    const char* name;
    std::vector<std::pair<WORD, bool>> keys;  // virtual key, with Shift
    ControlId focus;
};

void PrintTo(const TabCase& tabCase, std::ostream* out) { *out << tabCase.name; }

class TabOrderOnMenu : public InstallerWindow, public testing::WithParamInterface<TabCase> {};

TEST_P(TabOrderOnMenu, MovesTheFocus) {
    auto installer = Installer::Start(scratch_.Path());
    ASSERT_TRUE(installer);
    ASSERT_TRUE(installer->WaitForFocus(ControlId::StateMemo));

    for (auto [key, shift] : GetParam().keys) installer->PressKey(key, shift);
    EXPECT_TRUE(installer->WaitForFocus(GetParam().focus));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TabOrderOnMenu,
    testing::Values(TabCase{"TabFromTheMemoToInstall", {{VK_TAB, false}}, ControlId::InstallButton},
                    TabCase{"ThreeTabsToExit",
                            {{VK_TAB, false}, {VK_TAB, false}, {VK_TAB, false}},
                            ControlId::ExitButton},
                    TabCase{"FourTabsBackToTheMemo",
                            {{VK_TAB, false}, {VK_TAB, false}, {VK_TAB, false}, {VK_TAB, false}},
                            ControlId::StateMemo},
                    TabCase{"ShiftTabFromTheMemoToExit", {{VK_TAB, true}}, ControlId::ExitButton},
                    // Esc in a multi-line edit asks its parent to close, as in a dialog box.
                    TabCase{"EscapeLeavesThePageAsItIs", {{VK_ESCAPE, false}, {VK_TAB, false}},
                            ControlId::InstallButton}),
    [](const testing::TestParamInfo<TabCase>& info) { return std::string(info.param.name); });

TEST_F(InstallerWindow, PageExecuteTakesTheFocusToItsMemoAndTabsCloseBeforeBack) {
    // No quesvel.dll in the current directory: the run stops before anything is copied.
    auto installer = Installer::Start(scratch_.Path());
    ASSERT_TRUE(installer);

    installer->Click(ControlId::InstallButton);
    installer->Settle();
    EXPECT_TRUE(installer->IsShown(ControlId::InstMemo));
    EXPECT_FALSE(installer->IsShown(ControlId::StateMemo));
    EXPECT_TRUE(installer->WaitForFocus(ControlId::InstMemo));

    installer->PressKey(VK_TAB);
    EXPECT_TRUE(installer->WaitForFocus(ControlId::InstCloseButton));
    installer->PressKey(VK_TAB);
    EXPECT_TRUE(installer->WaitForFocus(ControlId::InstBackButton));

    installer->Click(ControlId::InstBackButton);
    installer->Settle();
    EXPECT_TRUE(installer->IsShown(ControlId::StateMemo));
    EXPECT_FALSE(installer->IsShown(ControlId::InstMemo));
    EXPECT_TRUE(installer->WaitForFocus(ControlId::StateMemo));
    EXPECT_EQ(std::vector<std::string>{Ansi("まだインストールされていません。")},
              installer->Lines(ControlId::StateMemo));
}

// Every way of closing ends the program normally.
struct CloseCase {
    const char* name;
    std::function<void(Installer&)> close;
};

void PrintTo(const CloseCase& closeCase, std::ostream* out) { *out << closeCase.name; }

class ClosingTheInstaller : public InstallerWindow, public testing::WithParamInterface<CloseCase> {};

TEST_P(ClosingTheInstaller, EndsItWithExitCodeZero) {
    auto installer = Installer::Start(scratch_.Path());
    ASSERT_TRUE(installer);

    GetParam().close(*installer);
    DWORD exitCode = 1;
    ASSERT_TRUE(installer->WaitForExit(&exitCode));
    EXPECT_EQ(0u, exitCode);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ClosingTheInstaller,
    testing::Values(
        CloseCase{"ExitButton", [](Installer& installer) { installer.Click(ControlId::ExitButton); }},
        CloseCase{"CloseBox", [](Installer& installer) { installer.PostToWindow(WM_CLOSE); }},
        CloseCase{"SystemMenuClose", [](Installer& installer) { installer.PostToWindow(WM_SYSCOMMAND, SC_CLOSE); }},
        CloseCase{"EnterOnTheFocusedExitButton",
                  [](Installer& installer) {
                      installer.PressKey(VK_TAB, true);
                      installer.PressKey(VK_RETURN);
                  }},
        CloseCase{"CloseButtonOnPageExecute",
                  [](Installer& installer) {
                      installer.Click(ControlId::UninstallButton);
                      installer.Settle();
                      installer.Click(ControlId::InstCloseButton);
                  }}),
    [](const testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

}  // namespace
