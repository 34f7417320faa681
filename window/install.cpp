// Start-up and shut-down of the installer: the one window and its message loop,
// with OLE running for the whole life of the window.
#include <windows.h>
#include <ole2.h>

#include <cstdlib>

#include "process_setup.h"
#include "main.h"

// What the C++ library calls when an exception is left uncaught (none is: the
// window catches every one). Its own version prints the exception's demangled
// type to the standard error a GUI program lacks, and its demangler alone would
// be a sixth of this program's size.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

namespace {

// Tab and Shift+Tab move through the shown page's controls, as in a dialog box.
void RunMessageLoop(HWND form) {
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (IsDialogMessageA(form, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    engine::SetUpProcess();
    OleInitialize(nullptr);
    bool created;
    {
        TMainForm MainForm(instance);
        created = MainForm.Create();
        if (created) {
            MainForm.Show(showCommand);
            RunMessageLoop(MainForm.Handle());
        }
    }
    OleUninitialize();
    return created ? 0 : 1;
}
