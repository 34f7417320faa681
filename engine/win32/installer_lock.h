// One installer at a time, across every session (an administrator's window
// and a deployment tool's run under SYSTEM in session 0), every build (the
// 32-bit and the 64-bit program, earlier builds of the same version) and
// every token, through locks that no program without elevation can take or
// hold in the installer's place. Each of the three does what the one before
// it cannot:
//
// 1. The private namespace Quessam.Torvelink.Installer. Its boundary holds
//    the Administrators group and, where Windows can add one (7 and later),
//    the High integrity label: only an elevated process may create it, not an
//    administrator's programs that run without elevation (their token holds
//    the group only to deny access, at Medium integrity). It lives exactly as
//    long as the process that made it. An installer that finds it gives way.
// 2. The global mutex Global\Quessam.Torvelink.Installer, which every
//    installer takes, also the one that holds the namespace: installers that
//    could not make the namespace (Wine has no namespaces; a restricted
//    token; an unexpected error; a build that knew only the mutex) are kept
//    apart from it and from each other by the mutex. It is made owned by
//    Administrators and admits Administrators and SYSTEM only; one that
//    exists and is owned by either was made by an installer that runs, since
//    no standard user can give an object either owner: give way.
// 3. Where the mutex's name is someone else's (another owner, an access list
//    that shuts administrators out, an event or a semaphore of that name) or
//    the mutex cannot be made, the lock file
//    %SystemRoot%\Quessam.Torvelink.Installer.lock, in a folder only
//    administrators can write, the same file for the 32-bit and the 64-bit
//    program, opened without sharing and deleted when closed. An installer
//    that cannot open it gives way: two installers that met the same squatter
//    still exclude each other, and the squatter keeps nobody waiting.
//
// Held only while an install or uninstall runs (the window takes it at the
// click, the unattended run around its procedure), never for the state
// report, and let go before the window or a run shows anything that waits
// for a person.
#pragma once

#include <windows.h>

#include "installer_lock_rule.h"
#include "win32_handles.h"

namespace engine {

inline constexpr wchar_t InstallerLockName[] = L"Quessam.Torvelink.Installer";
inline constexpr wchar_t InstallerMutexName[] = L"Global\\Quessam.Torvelink.Installer";
// In the folder GetSystemWindowsDirectory names.
inline constexpr wchar_t InstallerLockFileName[] = L"Quessam.Torvelink.Installer.lock";

// The first of the three locks alone, held while the object lives.
class InstallerNamespace {
public:
    InstallerNamespace() = default;
    ~InstallerNamespace() { Release(); }
    InstallerNamespace(const InstallerNamespace&) = delete;
    InstallerNamespace& operator=(const InstallerNamespace&) = delete;

    NamespaceResult Create();
    void Release();

private:
    HANDLE boundary_ = nullptr;
    HANDLE namespace_ = nullptr;
};

class InstallerLock {
public:
    InstallerLock() = default;
    ~InstallerLock() { Release(); }
    InstallerLock(const InstallerLock&) = delete;
    InstallerLock& operator=(const InstallerLock&) = delete;

    // Takes the lock unless another installer holds it; HeldByInstaller
    // leaves nothing held. Squatted: taken, and the mutex's name was
    // someone else's (the caller tells it).
    LockAnswer Acquire();
    void Release();

private:
    InstallerNamespace namespace_;
    HANDLE mutex_ = nullptr;
    UniqueFile file_;
};

}  // namespace engine
