#include "give_way.h"

#include <windows.h>

#include "control_ids.h"
#include "texts.h"

namespace window {

void GiveWayToTheRunningInstaller() {
    if (HWND running = FindWindowA(MainWindowClass, nullptr)) {
        if (IsIconic(running)) ShowWindow(running, SW_RESTORE);
        SetForegroundWindow(running);
        return;
    }
    MessageBoxA(nullptr, text::AnotherInstallerRunning, text::AppTitle, MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
}

}  // namespace window
