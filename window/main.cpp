#include "main.h"

#include <exception>

#include <imm.h>

#include "banner_pictures.h"
#include "code_pages.h"
#include "component_fault.h"
#include "install.h"
#include "installer_lock.h"
#include "layout.h"
#include "message_format.h"
#include "resource_ids.h"
#include "state_report.h"
#include "texts.h"
#include "uninstall.h"

using engine::WideFromAnsi;
using window::ControlId;
using window::ControlKind;
using window::ControlEntry;
using window::TextStyle;

namespace {

constexpr wchar_t PanelClass[] = L"TPanel";
// Posted to the window: start the full state report, once the quick one shows;
// the full report is made (its wParam: the report's ticket).
constexpr UINT StartFullReportMessage = WM_APP + 1;
constexpr UINT FullReportMadeMessage = WM_APP + 2;
constexpr wchar_t ContainerClass[] = L"TNotebookPage";
constexpr DWORD FormStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

// Newer user32 functions, looked up so that the program still starts on the
// Windows versions that lack them.
template <typename Function>
Function User32Function(const char* name) {
    HMODULE user32 = GetModuleHandleA("user32.dll");
    if (!user32) return nullptr;
    // Through void(*)(): the one function-pointer type every other converts to silently.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(user32, name)));
}

UINT SystemDpi() {
    if (auto getDpiForSystem = User32Function<UINT(WINAPI*)()>("GetDpiForSystem")) return getDpiForSystem();
    HDC screen = GetDC(nullptr);
    UINT dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);
    return dpi;
}

// The outer size of a window of this style whose client area is width x height.
SIZE FrameSize(int width, int height, UINT dpi) {
    RECT frame = {0, 0, width, height};
    using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    if (auto adjust = User32Function<AdjustForDpi>("AdjustWindowRectExForDpi")) {
        adjust(&frame, FormStyle, FALSE, 0, dpi);
    } else {
        AdjustWindowRectEx(&frame, FormStyle, FALSE, 0);
    }
    return {frame.right - frame.left, frame.bottom - frame.top};
}

// Notebook, pages and panel: plain holders of controls. What their controls tell
// their parent (clicks, colours, "move to the next control") goes on to the form.
LRESULT CALLBACK ContainerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
    case WM_CTLCOLORSTATIC:
    case WM_NEXTDLGCTL:
        return SendMessageW(GetAncestor(window, GA_ROOT), message, wParam, lParam);
    case WM_CLOSE:
        // A multi-line edit posts WM_CLOSE to its parent on Esc, as it would to
        // close a dialog box; a page is not to be destroyed by that.
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT client;
        GetClientRect(window, &client);
        DrawEdge(dc, &client, BDR_SUNKENOUTER | BDR_RAISEDINNER, BF_RECT);
        EndPaint(window, &paint);
        return 0;
    }
    return ContainerProc(window, message, wParam, lParam);
}

// Unicode windows, every one: they take the installer's texts as UTF-16,
// converted from code page 932, and show them whatever the system's code page.
void RegisterWindowClasses(HINSTANCE instance, WNDPROC formProc) {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);

    windowClass.lpfnWndProc = ContainerProc;
    windowClass.lpszClassName = ContainerClass;
    RegisterClassExW(&windowClass);

    windowClass.lpfnWndProc = PanelProc;
    windowClass.lpszClassName = PanelClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;  // the bevel follows the edges
    RegisterClassExW(&windowClass);

    windowClass.lpfnWndProc = formProc;
    windowClass.lpszClassName = window::MainWindowClassWide;
    windowClass.style = 0;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(APP_ICON_ID));
    RegisterClassExW(&windowClass);
}

struct KindClass {
    const wchar_t* className;
    DWORD style;
    DWORD exStyle;
};

// How each kind of control is made from a standard Win32 class, so that
// automation and assistive tools can read it.
KindClass ClassOf(const ControlEntry& entry) {
    switch (entry.kind) {
    case ControlKind::Image:
        return {L"STATIC", WS_VISIBLE | SS_OWNERDRAW, 0};  // the form draws the banner for its DPI
    case ControlKind::Label: {
        DWORD alignment = entry.style == TextStyle::Notice ? SS_RIGHT : SS_LEFT;
        return {L"STATIC", WS_VISIBLE | SS_NOPREFIX | alignment, 0};
    }
    case ControlKind::Panel:
        return {PanelClass, WS_VISIBLE | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT};
    case ControlKind::Notebook:
        return {ContainerClass, WS_VISIBLE | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT};
    case ControlKind::Page:
        return {ContainerClass, WS_CLIPCHILDREN, WS_EX_CONTROLPARENT};  // shown by SelectPage
    case ControlKind::Memo:
        return {L"EDIT", WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, WS_EX_CLIENTEDGE};
    case ControlKind::Button:
        return {L"BUTTON", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0};
    }
    return {L"STATIC", 0, 0};
}

// The exception being handled, as the one line the message box shows.
std::string FaultText() {
    try {
        throw;
    } catch (const engine::ComponentFault& fault) {
        return fault.what();
    } catch (const std::exception& error) {
        return engine::FormatText(text::UnexpectedError, {error.what()});
    } catch (...) {
        return engine::FormatText(text::UnexpectedError, {text::UnknownErrorDetail});
    }
}

std::size_t RowOf(ControlId id) {
    return static_cast<std::size_t>(window::FindControl(id) - window::Controls.begin());
}

// The page "Execute" and its controls: made at the first run, not at start-up,
// where they would only be hidden.
bool OnExecutePage(const ControlEntry& entry) {
    return entry.id == ControlId::ExecutePage || entry.parent == ControlId::ExecutePage;
}

}  // namespace

void TMainForm::MemoLog::Clear() {
    text_.clear();
    lines_.clear();
    SetWindowTextW(edit_, L"");
}

void TMainForm::MemoLog::Append(const std::string& line) {
    if (!lines_.empty()) text_ += L"\r\n";
    lines_.push_back(line);
    text_ += WideFromAnsi(line);
    SetWindowTextW(edit_, text_.c_str());
    // The line is seen while the procedure goes on, also during a slow registration.
    RedrawWindow(page_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

TMainForm::TMainForm(HINSTANCE instance)
    : instance_(instance), controls_(window::Controls.size(), nullptr) {}

TMainForm::~TMainForm() {
    // The fonts and the banner go with the members, after the window.
    if (handle_) DestroyWindow(handle_);
}

bool TMainForm::Create() {
    RegisterWindowClasses(instance_, WindowProc);
    // The window opens on the primary screen, whose DPI is the system's.
    dpi_ = SystemDpi();
    MakeFonts();
    LoadBanner();

    SIZE frame = FrameSize(Scale(window::Form.clientWidth), Scale(window::Form.clientHeight), dpi_);
    int left = (GetSystemMetrics(SM_CXSCREEN) - frame.cx) / 2;
    int top = (GetSystemMetrics(SM_CYSCREEN) - frame.cy) / 2;
    CreateWindowExW(0, window::MainWindowClassWide, WideFromAnsi(window::Form.caption).c_str(), FormStyle, left, top,
                    frame.cx, frame.cy, nullptr, nullptr, instance_, this);
    return handle_ != nullptr;
}

// The frame computed for a DPI is what the system's metrics for that DPI give;
// where the window's real frame differs (a system that does not scale the
// caption with the window's DPI), the client area is made exact.
void TMainForm::FitClientArea() {
    RECT client;
    if (!GetClientRect(handle_, &client)) return;
    int missingWidth = Scale(window::Form.clientWidth) - client.right;
    int missingHeight = Scale(window::Form.clientHeight) - client.bottom;
    if (missingWidth == 0 && missingHeight == 0) return;
    RECT frame;
    GetWindowRect(handle_, &frame);
    SetWindowPos(handle_, nullptr, 0, 0, frame.right - frame.left + missingWidth,
                 frame.bottom - frame.top + missingHeight, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
}

void TMainForm::Show(int showCommand) {
    ShowWindow(handle_, showCommand);
    UpdateWindow(handle_);
}

LRESULT CALLBACK TMainForm::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    TMainForm* form;
    if (message == WM_NCCREATE) {
        form = static_cast<TMainForm*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        form->handle_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    } else {
        form = reinterpret_cast<TMainForm*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    }
    if (!form) return DefWindowProcW(window, message, wParam, lParam);

    // No C++ exception may unwind through the system's code that called us. What
    // escapes a handler is shown the way an application shows an unhandled error,
    // and the program carries on with the page as it stands.
    try {
        return form->HandleMessage(message, wParam, lParam);
    } catch (...) {
        try {
            form->ShowFault(FaultText());
        } catch (...) {
            // Not even the text could be made (memory ran out).
            wchar_t detail[128], title[128];
            MessageBoxW(window, engine::WideInto(text::UnknownErrorDetail, detail), engine::WideInto(text::AppTitle, title),
                        MB_OK | MB_ICONERROR);
        }
    }
    return 0;
}

LRESULT TMainForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        CreateControls(false);
        FormCreate();
        return 0;

    case WM_COMMAND:
        // The dialog manager's Enter on a focused button: click it, as Space does.
        if (LOWORD(wParam) == IDOK && lParam == 0) {
            ClickFocusedButton();
            return 0;
        }
        if (HIWORD(wParam) == BN_CLICKED) {
            // A click that reached a button while a run went on, or while the
            // question before one waits (its box leaves the window's own
            // messages running).
            if (running_ || asking_) return 0;
            const ControlEntry* entry = window::FindControl(static_cast<ControlId>(LOWORD(wParam)));
            if (entry && entry->onClick) (this->*entry->onClick)();
            return 0;
        }
        break;

    case WM_NEXTDLGCTL:
        if (LOWORD(lParam)) {
            MoveFocus(reinterpret_cast<HWND>(wParam));
        } else {
            MoveToNextTabStop(wParam != 0);
        }
        return 0;

    case WM_CTLCOLORSTATIC:
        return ColorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));

    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item->CtlType != ODT_STATIC || item->CtlID != static_cast<UINT>(ControlId::Image1)) break;
        DrawBanner(item->hDC, item->rcItem);
        return TRUE;
    }

    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus && IsChild(handle_, focus)) lastFocus_ = focus;
        } else if (!HIWORD(wParam) && lastFocus_) {
            // Back from a message box or another program: the control that had the
            // focus gets it again, not the bare window.
            SetFocus(lastFocus_);
            return 0;
        }
        break;

    case WM_SETFOCUS:
        if (lastFocus_) SetFocus(lastFocus_);
        return 0;

    case WM_DPICHANGED: {
        // The controls keep using the old fonts until they have the new ones.
        UniqueFont oldFont = std::move(font_);
        UniqueFont oldNoticeFont = std::move(noticeFont_);
        dpi_ = HIWORD(wParam);
        MakeFonts();
        LoadBanner();
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        SIZE frame = FrameSize(Scale(window::Form.clientWidth), Scale(window::Form.clientHeight), dpi_);
        SetWindowPos(handle_, nullptr, suggested->left, suggested->top, frame.cx, frame.cy,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        FitClientArea();
        PlaceControls();
        ApplyFonts();
        // The banner's box may keep its size while its picture changed.
        InvalidateRect(Control(ControlId::Image1), nullptr, FALSE);
        return 0;
    }

    case StartFullReportMessage:
        // Not over a run, nor over its page: the lines are the state page's.
        if (page_ == engine::Page::Menu && !running_) fullReport_.Start(handle_, FullReportMadeMessage);
        return 0;

    case FullReportMadeMessage:
        ShowFullReport(wParam);
        return 0;

    case WM_QUERYENDSESSION:
        // Windows is shutting down or the user signs out: not halfway through
        // an install or uninstall, which would leave the component half done.
        return running_ ? FALSE : TRUE;

    case WM_CLOSE:
        // Not in the middle of a run, whose lines would go to a window gone,
        // nor under the question before one, whose answer would start it.
        if (!running_ && !asking_) DestroyWindow(handle_);
        return 0;

    case WM_DESTROY:
        // Its check's process ends with it.
        fullReport_.Stop();
        PostQuitMessage(0);
        return 0;

    case WM_NCDESTROY: {
        HWND window = handle_;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        handle_ = nullptr;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    }
    return DefWindowProcW(handle_, message, wParam, lParam);
}

void TMainForm::ShowFault(const std::string& message) {
    MessageBoxW(handle_, WideFromAnsi(message).c_str(), WideFromAnsi(text::AppTitle).c_str(), MB_OK | MB_ICONERROR);
}

void TMainForm::FormCreate() {
    SystemDir = platform_.ReadSystemDirectory();
    ShowState();
}

void TMainForm::InstallButtonClick() { RunInstall(); }
void TMainForm::UninstallButtonClick() { RunUninstall(); }
void TMainForm::ExitButtonClick() { Close(); }
void TMainForm::InstCloseButtonClick() { Close(); }
void TMainForm::InstBackButtonClick() { ShowState(); }

void TMainForm::ShowState() {
    fullReport_.Stop();
    engine::ShowState(platform_, *this);
    PostMessageW(handle_, StartFullReportMessage, 0, 0);
}

void TMainForm::ShowFullReport(WPARAM ticket) {
    std::vector<std::string> lines;
    if (!fullReport_.Take(ticket, &lines) || page_ != engine::Page::Menu || running_) return;
    // The quick report's lines stay where they begin the full one's, so the
    // memo only grows; otherwise (a class only the full report finds) it is
    // written anew.
    const std::vector<std::string>& shown = stateMemo_.Lines();
    std::size_t same = 0;
    while (same < shown.size() && same < lines.size() && shown[same] == lines[same]) ++same;
    if (same < shown.size()) {
        stateMemo_.Clear();
        same = 0;
    }
    for (std::size_t i = same; i < lines.size(); ++i) stateMemo_.Append(lines[i]);
}
void TMainForm::RunInstall() {
    // The question before an older file waits for a person: it is asked
    // before the installer lock is taken, with shutdown allowed, so that
    // nobody who walks away from it holds back a deployment. The install
    // checks, under the lock, that the versions are still those it named.
    struct Asking {
        bool& flag;
        explicit Asking(bool& asking) : flag(asking) { flag = true; }
        ~Asking() { flag = false; }
    };
    engine::InstallOptions options;
    {
        const Asking asking(asking_);
        options.settledDowngrade = engine::SettleDowngrade(platform_, *this, SystemDir);
    }
    // Declined: its lines only, with nothing to lock.
    if (options.settledDowngrade->answer == engine::DowngradeAnswer::ChangeNothing) {
        engine::RunInstall(platform_, *this, SystemDir, options);
        return;
    }
    RunWithButtonsIdle(text::InstallTitle, [this, &options] { engine::RunInstall(platform_, *this, SystemDir, options); });
}
void TMainForm::RunUninstall() {
    RunWithButtonsIdle(text::UninstallTitle, [this] { engine::RunUninstall(platform_, *this); });
}

template <typename Procedure>
void TMainForm::RunWithButtonsIdle(const char* title, Procedure procedure) {
    // A check of the state page's may have the component loaded: it ends
    // first, so that the procedure finds the file free.
    fullReport_.Stop();
    // One installer at a time, and only while one changes the machine: the
    // window holds the lock from the click to the run's end, never while it
    // waits on its pages for someone to click.
    engine::InstallerLock lock;
    if (lock.Acquire() == engine::LockAnswer::HeldByInstaller) {
        TellAnotherInstallerRuns(title);
        return;
    }
    // Given back on every way out, also when a fault inside the component's
    // export leaves the procedure (the window then shows it).
    struct Idle {
        TMainForm& form;
        explicit Idle(TMainForm& owner) : form(owner) {
            form.running_ = true;
            form.EnableButtons(false);
            form.BlockShutdown(true);
        }
        ~Idle() {
            form.running_ = false;
            form.EnableButtons(true);
            form.BlockShutdown(false);
        }
    } idle(*this);
    procedure();
}

void TMainForm::TellAnotherInstallerRuns(const char* title) {
    SelectPage(engine::Page::Execute);
    SetInstTitle(title);
    engine::ReportLog& memo = InstMemo();
    memo.Clear();
    memo.Append(text::AnotherInstallerBusy);
}

void TMainForm::BlockShutdown(bool block) {
    // The reason Windows shows beside the program when a shutdown waits for it
    // (Windows Vista and later; looked up, as Windows XP lacks it).
    using Create = BOOL(WINAPI*)(HWND, LPCWSTR);
    using Destroy = BOOL(WINAPI*)(HWND);
    if (!block) {
        if (auto destroy = User32Function<Destroy>("ShutdownBlockReasonDestroy")) destroy(handle_);
        return;
    }
    if (auto create = User32Function<Create>("ShutdownBlockReasonCreate")) {
        create(handle_, engine::WideFromAnsi(text::ShutdownBlocked).c_str());
    }
}

void TMainForm::EnableButtons(bool enable) {
    for (std::size_t row = 0; row < window::Controls.size(); ++row) {
        if (window::Controls[row].kind == ControlKind::Button && controls_[row]) EnableWindow(controls_[row], enable);
    }
}

void TMainForm::Close() {
    // Posted: the clicked button is still inside its own click when this runs.
    PostMessageW(handle_, WM_CLOSE, 0, 0);
}

void TMainForm::SelectPage(engine::Page page) {
    if (pageShown_ && page == page_) return;
    if (page == engine::Page::Execute) MakeExecutePage();
    ControlId next = page == engine::Page::Menu ? ControlId::MenuPage : ControlId::ExecutePage;
    HWND previous = pageShown_ ? Control(page_ == engine::Page::Menu ? ControlId::MenuPage : ControlId::ExecutePage)
                               : nullptr;
    ShowWindow(Control(next), SW_SHOW);
    // Focus first, then hide: a hidden window would take the focus with it.
    MoveFocus(FirstTabStop(next));
    if (previous) ShowWindow(previous, SW_HIDE);
    page_ = page;
    pageShown_ = true;
    // Not painted here: it still shows the previous run's title and lines
    // until the procedure has set them (see MemoLog).
}

void TMainForm::SetInstTitle(const std::string& caption) {
    MakeExecutePage();
    HWND label = Control(ControlId::InstTitleLabel);
    SetWindowTextW(label, WideFromAnsi(caption).c_str());
    FitLabelToText(label);
}

// Yes or No, with No the default: Enter alone never puts an older file over a
// newer one.
engine::DowngradeAnswer TMainForm::AskDowngrade(const std::string& question) {
    const int answer = MessageBoxW(handle_, WideFromAnsi(question).c_str(), WideFromAnsi(text::AppTitle).c_str(),
                                   MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
    return answer == IDYES ? engine::DowngradeAnswer::Replace : engine::DowngradeAnswer::ChangeNothing;
}

// A heading is as wide as its text, whatever the font the system substitutes
// and however long the caption a procedure gives it.
void TMainForm::FitLabelToText(HWND label) {
    int length = GetWindowTextLengthW(label);
    std::wstring caption(static_cast<std::size_t>(length) + 1, L'\0');
    length = GetWindowTextW(label, &caption[0], length + 1);
    HDC dc = GetDC(label);
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
    SIZE extent = {};
    GetTextExtentPoint32W(dc, caption.c_str(), length, &extent);
    SelectObject(dc, previous);
    ReleaseDC(label, dc);
    RECT place;
    GetWindowRect(label, &place);
    SetWindowPos(label, nullptr, 0, 0, extent.cx, place.bottom - place.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The banner's picture for this DPI: the one drawn for the banner's size, or
// the next larger one, made smaller when drawn.
void TMainForm::LoadBanner() {
    RECT box = PlaceOf(*window::FindControl(ControlId::Image1));
    const window::BannerPicture& picture = window::ChooseBanner(box.right - box.left, box.bottom - box.top);
    banner_.Reset(static_cast<HBITMAP>(
        LoadImageA(instance_, MAKEINTRESOURCEA(picture.resourceId), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR)));
}

void TMainForm::DrawBanner(HDC dc, const RECT& box) {
    BITMAP picture;
    if (!banner_.Get() || !GetObjectA(banner_.Get(), sizeof picture, &picture)) return;
    HDC source = CreateCompatibleDC(dc);
    if (!source) return;
    HGDIOBJ previous = SelectObject(source, banner_.Get());
    int width = box.right - box.left;
    int height = box.bottom - box.top;
    if (picture.bmWidth == width && picture.bmHeight == height) {
        BitBlt(dc, box.left, box.top, width, height, source, 0, 0, SRCCOPY);
    } else {
        // Averaged, so that no row or column of a letter is simply dropped. The
        // control's DC goes back as it came.
        int previousMode = SetStretchBltMode(dc, HALFTONE);
        POINT previousOrigin;
        SetBrushOrgEx(dc, 0, 0, &previousOrigin);
        StretchBlt(dc, box.left, box.top, width, height, source, 0, 0, picture.bmWidth, picture.bmHeight, SRCCOPY);
        SetBrushOrgEx(dc, previousOrigin.x, previousOrigin.y, nullptr);
        SetStretchBltMode(dc, previousMode);
    }
    SelectObject(source, previous);
    DeleteDC(source);
}

void TMainForm::MakeFonts() {
    // The face's name in UTF-16: the ANSI call would read it in the system's code page.
    const std::wstring face = WideFromAnsi(window::Form.fontFace);
    auto make = [this, &face](int designHeight) {
        // A negative height asks for the character height, as the font was designed.
        return CreateFontW(-Scale(designHeight), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                           face.c_str());
    };
    font_.Reset(make(window::Form.fontHeight));
    noticeFont_.Reset(make(window::Form.noticeFontHeight));
}

// Sizes follow the text: the font's height at this DPI against its design
// height, as the form was laid out for 12-pixel text at 96 DPI.
int TMainForm::Scale(int designPixels) const {
    int textHeight = MulDiv(window::Form.fontHeight, static_cast<int>(dpi_), window::Form.designDpi);
    return MulDiv(designPixels, textHeight, window::Form.fontHeight);
}

// The controls of the page "Execute", or all the others: each made once, in
// its place for this DPI, wired to its memo, given its font and ordered for Tab.
void TMainForm::CreateControls(bool executePage) {
    for (std::size_t row = 0; row < window::Controls.size(); ++row) {
        const ControlEntry& entry = window::Controls[row];
        if (OnExecutePage(entry) != executePage) continue;
        HWND parent = entry.parent == ControlId::Form ? handle_ : Control(entry.parent);
        KindClass kind = ClassOf(entry);
        HMENU id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(entry.id));
        RECT place = PlaceOf(entry);
        controls_[row] = CreateWindowExW(kind.exStyle, kind.className,
                                         entry.caption ? WideFromAnsi(entry.caption).c_str() : L"",
                                         WS_CHILD | kind.style, place.left, place.top, place.right - place.left,
                                         place.bottom - place.top, parent, id, instance_, nullptr);
        // The page "Execute" is made by the first run: its buttons are idle until that run ends.
        if (entry.kind == ControlKind::Button && running_) EnableWindow(controls_[row], FALSE);
        if (entry.kind == ControlKind::Memo) {
            (entry.id == ControlId::StateMemo ? stateMemo_ : instMemo_)
                .Attach(controls_[row], controls_[RowOf(entry.parent)]);
            // A read-only memo takes no typing, so it has no input context: the
            // focus reaching it does not switch the input method on and off.
            ImmAssociateContext(controls_[row], nullptr);
        }
        ApplyFont(row);
    }
    OrderTabStops(executePage);
}

void TMainForm::MakeExecutePage() {
    if (!Control(ControlId::ExecutePage)) CreateControls(true);
}

// Tab and Shift+Tab follow the order of the windows among their siblings:
// sinking each tab stop to the bottom, lowest tab order first, puts them in
// tab order within every parent; the page "Execute" is ordered when it is made.
void TMainForm::OrderTabStops(bool executePage) {
    int lastTabOrder = 0;
    for (const ControlEntry& entry : window::Controls) {
        if (entry.tabOrder > lastTabOrder) lastTabOrder = entry.tabOrder;
    }
    for (int order = 0; order <= lastTabOrder; ++order) {
        for (std::size_t row = 0; row < window::Controls.size(); ++row) {
            const ControlEntry& entry = window::Controls[row];
            if (entry.tabOrder != order || OnExecutePage(entry) != executePage) continue;
            SetWindowPos(controls_[row], HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
    }
}

// Edges rather than sizes are scaled, so neighbours stay neighbours.
RECT TMainForm::PlaceOf(const ControlEntry& entry) const {
    return {Scale(entry.left), Scale(entry.top), Scale(entry.left + entry.width), Scale(entry.top + entry.height)};
}

void TMainForm::PlaceControls() {
    for (std::size_t row = 0; row < window::Controls.size(); ++row) {
        if (!controls_[row]) continue;
        RECT place = PlaceOf(window::Controls[row]);
        MoveWindow(controls_[row], place.left, place.top, place.right - place.left, place.bottom - place.top, TRUE);
    }
}

void TMainForm::ApplyFonts() {
    for (std::size_t row = 0; row < window::Controls.size(); ++row) {
        if (controls_[row]) ApplyFont(row);
    }
}

// After the control is placed: a heading's width then follows its text in the new font.
void TMainForm::ApplyFont(std::size_t row) {
    const ControlEntry& entry = window::Controls[row];
    HFONT font = entry.style == TextStyle::Notice ? noticeFont_.Get() : font_.Get();
    SendMessageW(controls_[row], WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    if (entry.kind == ControlKind::Label && entry.style == TextStyle::Normal) FitLabelToText(controls_[row]);
}

HWND TMainForm::Control(ControlId id) const { return controls_[RowOf(id)]; }

HWND TMainForm::FirstTabStop(ControlId page) const {
    const ControlEntry* first = nullptr;
    for (const ControlEntry& entry : window::Controls) {
        if (entry.parent != page || entry.tabOrder == window::NoTabStop) continue;
        if (!first || entry.tabOrder < first->tabOrder) first = &entry;
    }
    return first ? Control(first->id) : nullptr;
}

// Focus moves at once when the window is active; otherwise it is kept until the
// window is activated (at start, the window is still hidden when the first page
// is chosen).
void TMainForm::MoveFocus(HWND target) {
    if (!target) return;
    lastFocus_ = target;
    if (GetActiveWindow() == handle_) SetFocus(target);
}

void TMainForm::MoveToNextTabStop(bool backwards) {
    MoveFocus(GetNextDlgTabItem(handle_, GetFocus(), backwards));
}

void TMainForm::ClickFocusedButton() {
    HWND focus = GetFocus();
    if (!focus || !IsChild(handle_, focus)) return;
    const ControlEntry* entry = window::FindControl(static_cast<ControlId>(GetDlgCtrlID(focus)));
    if (entry && entry->kind == ControlKind::Button) SendMessageW(focus, BM_CLICK, 0, 0);
}

LRESULT TMainForm::ColorStatic(HDC dc, HWND control) {
    const ControlEntry* entry = window::FindControl(static_cast<ControlId>(GetDlgCtrlID(control)));
    // A read-only edit asks for static colours; a memo stays white, as the VCL draws it.
    int background = entry && entry->kind == ControlKind::Memo ? COLOR_WINDOW : COLOR_BTNFACE;
    int foreground = entry && entry->style == TextStyle::Notice ? COLOR_BTNSHADOW : COLOR_WINDOWTEXT;
    SetTextColor(dc, GetSysColor(foreground));
    SetBkColor(dc, GetSysColor(background));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(background));
}
