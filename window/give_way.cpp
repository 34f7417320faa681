#include "give_way.h"

#include <windows.h>

#include "code_pages.h"
#include "control_ids.h"
#include "texts.h"

namespace window {

void GiveWayToTheRunningInstaller() {
    if (HWND running = FindWindowW(MainWindowClassWide, nullptr)) {
        if (IsIconic(running)) ShowWindow(running, SW_RESTORE);
        SetForegroundWindow(running);
        return;
    }
    MessageBoxW(nullptr, engine::WideFromAnsi(text::AnotherInstallerRunning).c_str(),
                engine::WideFromAnsi(text::AppTitle).c_str(), MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
}

}  // namespace window
