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
#include <windows.h>
#include <ole2.h>

#include "floor.h"
#include "texts.h"

namespace {

LRESULT CALLBACK FloorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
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
    RegisterClassA(&windowClass);

    // The installer's client area, and an edit where its state memo lies.
    RECT frame = {0, 0, 500, 303};
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    AdjustWindowRect(&frame, style, FALSE);
    HWND window = CreateWindowA(floor_program::WindowClass, "floor", style, CW_USEDEFAULT, CW_USEDEFAULT,
                                frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;
    HWND edit = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", text::NotInstalledYet,
                                WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY, 37, 153, 428, 61, window,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(floor_program::EditId)), instance, nullptr);
#ifdef LIKE_FOR_LIKE
    SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
#else
    (void)edit;
#endif
    ShowWindow(window, showCommand);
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
