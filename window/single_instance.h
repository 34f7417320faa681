// One installer at a time: the window and the unattended mode take one named
// mutex, in the global namespace, so that two sessions (an administrator's
// and a deployment tool's under SYSTEM) also exclude each other.
#pragma once

#include <windows.h>

namespace window {

inline constexpr wchar_t InstallerMutexName[] = L"Global\\Quessam.Torvelink.Installer";

class SingleInstance {
public:
    SingleInstance() = default;
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process is now the one installer; false when another
    // holds the mutex (or it exists and this process may not open it).
    bool Acquire();

private:
    HANDLE mutex_ = nullptr;
};

// For a window started while another installer runs: brings that one's window
// to the front where it has one (restored if minimised); else says in a
// message box that an installation is running.
void GiveWayToTheRunningInstaller();

}  // namespace window
