// The installer's one window: the banner, the bevelled frame with the two pages
// "Menu" and "Execute", and the legal notice. It is the view the engine's
// procedures write to; its handlers run them on the real machine.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "control_ids.h"
#include "full_report.h"
#include "installer_view.h"
#include "win32_handles.h"
#include "win32_platform.h"

namespace window {
struct ControlEntry;
}

class TMainForm : private engine::InstallerView {
public:
    explicit TMainForm(HINSTANCE instance);
    ~TMainForm() override;
    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;

    // Creates the window, centred on the screen, and its controls; FormCreate runs
    // during creation. False when the window cannot be created.
    bool Create();
    void Show(int showCommand);
    HWND Handle() const { return handle_; }

    // Handlers, as the layout table names them.
    void FormCreate();
    void InstallButtonClick();
    void UninstallButtonClick();
    void ExitButtonClick();
    void InstCloseButtonClick();
    void InstBackButtonClick();

private:
    // A read-only memo as the engine's report log: one line per Append. Each
    // line is painted at once, with the rest of the memo's page: the page is
    // first painted when its procedure writes its first line, after it set
    // the page's title and cleared the memo, so no run shows another's lines.
    class MemoLog : public engine::ReportLog {
    public:
        void Attach(HWND edit, HWND page) {
            edit_ = edit;
            page_ = page;
        }
        void Clear() override;
        void Append(const std::string& line) override;
        const std::vector<std::string>& Lines() const { return lines_; }

    private:
        HWND edit_ = nullptr;
        HWND page_ = nullptr;
        std::wstring text_;  // shown as it is: the lines converted from code page 932
        std::vector<std::string> lines_;
    };

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void ShowFault(const std::string& message);

    // engine::InstallerView
    void SelectPage(engine::Page page) override;
    void SetInstTitle(const std::string& caption) override;
    engine::ReportLog& StateMemo() override { return stateMemo_; }
    engine::ReportLog& InstMemo() override {
        MakeExecutePage();
        return instMemo_;
    }
    engine::DowngradeAnswer AskDowngrade(const std::string& question) override;

    // The quick report at once; the full one (which programs can create the
    // component) when it has been made, after the page shows.
    void ShowState();
    void ShowFullReport(WPARAM ticket);
    void RunInstall();
    void RunUninstall();
    void Close();
    // Runs an install or uninstall (whose page has `title`) with the
    // installer lock held and the buttons taking no clicks: the component's
    // export may show a box of its own or pump messages, and a click then
    // would start another run inside this one. Where another installer holds
    // the lock, the page says so and nothing runs.
    template <typename Procedure>
    void RunWithButtonsIdle(const char* title, Procedure procedure);
    void TellAnotherInstallerRuns(const char* title);
    void EnableButtons(bool enable);
    // While a run goes on, Windows is asked to wait with a shutdown, and told why.
    void BlockShutdown(bool block);

    // The layout table made real: each control created once, wired to its
    // memo and ordered for Tab; placed, and given its font, at every DPI. The
    // page "Execute" is made when a run first needs it.
    void CreateControls(bool executePage);
    void MakeExecutePage();
    void OrderTabStops(bool executePage);
    RECT PlaceOf(const window::ControlEntry& entry) const;
    void PlaceControls();
    void ApplyFonts();
    void ApplyFont(std::size_t row);
    void FitClientArea();
    void MakeFonts();
    void LoadBanner();
    void DrawBanner(HDC dc, const RECT& box);
    void FitLabelToText(HWND label);
    int Scale(int designPixels) const;
    HWND Control(window::ControlId id) const;
    HWND FirstTabStop(window::ControlId page) const;
    void MoveFocus(HWND target);
    void MoveToNextTabStop(bool backwards);
    void ClickFocusedButton();
    LRESULT ColorStatic(HDC dc, HWND control);

    HINSTANCE instance_;
    HWND handle_ = nullptr;
    engine::Win32Platform platform_;
    std::string SystemDir;

    using UniqueFont = engine::UniqueHandle<engine::GdiObjectTraits<HFONT>>;
    using UniqueBitmap = engine::UniqueHandle<engine::GdiObjectTraits<HBITMAP>>;

    UINT dpi_ = 0;
    // Declared before the window's own state: freed after the window that uses them.
    UniqueFont font_;
    UniqueFont noticeFont_;
    UniqueBitmap banner_;
    std::vector<HWND> controls_;  // by row of the layout table
    engine::Page page_ = engine::Page::Menu;
    bool pageShown_ = false;
    HWND lastFocus_ = nullptr;  // restored when the window is activated again
    bool running_ = false;      // an install or uninstall is under way
    bool asking_ = false;       // the question before an install waits for an answer
    MemoLog stateMemo_;
    MemoLog instMemo_;
    window::FullReport fullReport_;  // last: ended first, before the window's state it reports to
};
