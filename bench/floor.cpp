// The least a Win32 program with a window can do: one window holding one
// read-only EDIT control that shows one line of text, and a message loop. The
// benchmark times install.exe's start-up against this program's, built with the
// same compiler, flags and static runtime, and timed the same way.
//
// Built twice. floor.exe is the bare window. floor_like.exe (LIKE_FOR_LIKE)
// also does the work the installer cannot leave out: its manifest asks for
// visual styles (Common Controls v6) and DPI awareness, it starts OLE and asks
// for the component's class id, and its EDIT is multi-line and read-only in
// the installer's font. What install.exe takes beyond floor_like.exe is its own.
//
// floor_form.exe (SAME_CONTENT, also like-for-like) goes on to show what the
// installer's page "Menu" shows, made the plain way at its 96-DPI places: the
// banner bitmap, the legal notice, the bevelled panel with the notebook and the
// page, the heading, the memo with the focus and the three buttons, the window
// icon and the installer's title. Between floor_like.exe and floor_form.exe is
// what the system takes to make and draw that window; what install.exe takes
// beyond floor_form.exe is its own code (layout table, DPI handling, the lookup
// behind the report).
#include <windows.h>
#include <imm.h>
#include <ole2.h>

#if defined(SAME_CONTENT) && !defined(LIKE_FOR_LIKE)
#error "floor_form.exe is built on floor_like.exe: SAME_CONTENT needs LIKE_FOR_LIKE"
#endif

#include "floor.h"
#include "texts.h"

namespace {

#ifdef SAME_CONTENT
constexpr char PaneClass[] = "BenchFloorPane";
constexpr char PanelClass[] = "BenchFloorPanel";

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
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND Make(const char* className, const char* text, DWORD style, DWORD exStyle, HWND parent, RECT place, HFONT font,
          int id = 0) {
    HWND control = CreateWindowExA(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, place.left, place.top,
                                   place.right, place.bottom, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    if (font) SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

// The page "Menu" of the installer; returns its memo. Places are left, top, width, height.
HWND MakeInstallerContent(HINSTANCE instance, HWND window, HFONT font) {
    WNDCLASSA paneClass = {};
    paneClass.lpfnWndProc = DefWindowProcA;
    paneClass.hInstance = instance;
    paneClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    paneClass.lpszClassName = PaneClass;
    RegisterClassA(&paneClass);
    paneClass.lpfnWndProc = PanelProc;
    paneClass.lpszClassName = PanelClass;
    RegisterClassA(&paneClass);
    HFONT noticeFont = CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                                   CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, text::FontFace);

    HWND banner = Make("STATIC", "", SS_OWNERDRAW, 0, window, {10, 11, 480, 100}, nullptr);
    HBITMAP picture = static_cast<HBITMAP>(LoadImageA(instance, MAKEINTRESOURCEA(2), IMAGE_BITMAP, 0, 0, 0));
    SetWindowLongPtrA(banner, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(picture));
    Make("STATIC", text::LegalNotice, SS_RIGHT | SS_NOPREFIX, 0, window, {14, 290, 476, 12}, noticeFont);
    HWND panel = Make(PanelClass, "", WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, window, {10, 123, 480, 159}, nullptr);
    HWND notebook = Make(PaneClass, "", WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, panel, {2, 2, 476, 155}, nullptr);
    HWND page = Make(PaneClass, "", WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, notebook, {0, 0, 476, 155}, nullptr);
    Make("STATIC", text::StateHeading, SS_LEFT | SS_NOPREFIX, 0, page, {26, 10, 66, 12}, font);
    HWND memo = Make("EDIT", text::NotInstalledYet, WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL,
                     WS_EX_CLIENTEDGE, page, {25, 28, 428, 61}, font, floor_program::EditId);
    ImmAssociateContext(memo, nullptr);
    Make("BUTTON", text::InstallButtonCaption, WS_TABSTOP | BS_PUSHBUTTON, 0, page, {18, 104, 148, 39}, font);
    Make("BUTTON", text::UninstallButtonCaption, WS_TABSTOP | BS_PUSHBUTTON, 0, page, {174, 104, 148, 39}, font);
    Make("BUTTON", text::ExitButtonCaption, WS_TABSTOP | BS_PUSHBUTTON, 0, page, {346, 104, 112, 39}, font);
    return memo;
}

// The banner as the installer draws it, one to one at 96 DPI.
void DrawBanner(const DRAWITEMSTRUCT& item) {
    HBITMAP picture = reinterpret_cast<HBITMAP>(GetWindowLongPtrA(item.hwndItem, GWLP_USERDATA));
    HDC source = CreateCompatibleDC(item.hDC);
    HGDIOBJ previous = SelectObject(source, picture);
    BitBlt(item.hDC, 0, 0, item.rcItem.right, item.rcItem.bottom, source, 0, 0, SRCCOPY);
    SelectObject(source, previous);
    DeleteDC(source);
}
#endif

LRESULT CALLBACK FloorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
#ifdef SAME_CONTENT
    if (message == WM_DRAWITEM) {
        DrawBanner(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    }
#endif
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
#ifdef LIKE_FOR_LIKE
    OleInitialize(nullptr);
    CLSID classId;
    CLSIDFromProgID(L"Quessam.Torvelink", &classId);
    HFONT font = CreateFontA(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, text::FontFace);
#endif
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = FloorProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = floor_program::WindowClass;
#ifdef SAME_CONTENT
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(1));
#endif
    RegisterClassA(&windowClass);

    // The installer's client area, and an edit where its state memo lies.
    RECT frame = {0, 0, 500, 303};
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    AdjustWindowRect(&frame, style, FALSE);
#ifdef SAME_CONTENT
    const char* caption = text::AppTitle;
    style |= WS_CLIPCHILDREN;
#else
    const char* caption = "floor";
#endif
    HWND window = CreateWindowA(floor_program::WindowClass, caption, style, CW_USEDEFAULT, CW_USEDEFAULT,
                                frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;
#ifdef SAME_CONTENT
    HWND edit = MakeInstallerContent(instance, window, font);
#else
    HWND edit = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", text::NotInstalledYet,
                                WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY, 37, 153, 428, 61, window,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(floor_program::EditId)), instance, nullptr);
#endif
#if defined(LIKE_FOR_LIKE) && !defined(SAME_CONTENT)
    SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
#elif !defined(LIKE_FOR_LIKE)
    (void)edit;
#endif
    ShowWindow(window, showCommand);
#ifdef SAME_CONTENT
    SetFocus(edit);  // the installer's memo has the focus when the window is first shown
#endif
    UpdateWindow(window);

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
#ifdef LIKE_FOR_LIKE
    DeleteObject(font);
    OleUninitialize();
#endif
    return 0;
}
