// One installer at a time, across every session (an administrator's window
// and a deployment tool's run under SYSTEM in session 0), through a lock that
// no unelevated program can take or hold in the installer's place.
//
// The lock is a private namespace whose boundary is the Administrators group
// and whose own access list admits only administrators and SYSTEM: only an
// elevated process may create it, and it lives exactly as long as the process
// that created it. Where the system has no private namespaces (Wine), it falls
// back to the named mutex Global\Quessam.Torvelink.Installer, made with the
// same access list and owned by the Administrators group; an object of that
// name that an installer cannot have made (another owner, or one that shuts
// administrators out) is a squatter's, and is passed over.
#pragma once

#include <windows.h>

#include "installer_lock_rule.h"

namespace engine {

inline constexpr wchar_t InstallerLockName[] = L"Quessam.Torvelink.Installer";
inline constexpr wchar_t InstallerMutexName[] = L"Global\\Quessam.Torvelink.Installer";

class InstallerLock {
public:
    InstallerLock() = default;
    ~InstallerLock();
    InstallerLock(const InstallerLock&) = delete;
    InstallerLock& operator=(const InstallerLock&) = delete;

    // Takes the lock unless another installer holds it. Squatted means the
    // fallback's mutex was made by someone who is no installer: this process
    // goes on (the caller tells it), and is then the one installer for as long
    // as no other installer takes the namespace.
    LockAnswer Acquire();

private:
    HANDLE namespace_ = nullptr;
    HANDLE boundary_ = nullptr;
    HANDLE mutex_ = nullptr;
};

}  // namespace engine
