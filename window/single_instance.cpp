/*
 * The mutex's existence is the lock: no one waits on it or owns it, and it lasts until its last
 * handle closes.
 */
#include "single_instance.h"

#include "control_ids.h"
#include "texts.h"

namespace window {

SingleInstance::~SingleInstance() {
    if (mutex_) CloseHandle(mutex_);
}

bool SingleInstance::Acquire() {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, InstallerMutexName);
    if (!mutex) return false;  // made by another account that lets no one else open it
    // Opening an existing mutex also succeeds, so only the last error, read before another call
    // can change it, tells the two apart.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return false;
    }
    mutex_ = mutex;
    return true;
}

void GiveWayToTheRunningInstaller() {
    // Finds windows on this desktop only; an installer in another session leads to the message
    // box.
    if (HWND running = FindWindowA(MainWindowClass, nullptr)) {
        if (IsIconic(running)) ShowWindow(running, SW_RESTORE);
        SetForegroundWindow(running);
        return;
    }
    MessageBoxA(nullptr, text::AnotherInstallerRunning, text::AppTitle, MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
}

}  // namespace window
