// Which answer the installer's lock gives, from what the system said: the
// rule of engine/win32/installer_lock.h, kept apart from the Win32 calls so
// that it is tested on its own.
#pragma once

#include <string>

namespace engine {

enum class LockAnswer {
    Acquired,          // this process is the one installer
    HeldByInstaller,   // another installer runs: give way
    Squatted,          // the fallback's mutex is someone else's: passed over
};

// What creating the private namespace gave.
enum class NamespaceResult {
    Created,         // this process made it and holds the lock
    AlreadyExists,   // another elevated installer made it and runs
    // Not made: the system has no private namespaces (Wine), or this process
    // is outside the boundary (not elevated). The fallback decides: a process
    // that cannot install anyway is told its own failure, not sent to retry.
    Unavailable,
};

// What creating the fallback's mutex gave.
enum class MutexResult {
    Created,
    AlreadyExists,   // its owner then decides
    AccessDenied,    // its access list shuts administrators out: no installer made it
    Failed,
};

// Whether the owner of an existing mutex is one an installer gives its
// mutex: the Administrators group (S-1-5-32-544) or SYSTEM (S-1-5-18), in the
// string form of a SID. A standard user can make neither its object's owner.
bool IsInstallerOwner(const std::string& ownerSid);

LockAnswer DecideLock(NamespaceResult space, MutexResult mutex, const std::string& ownerSid);

}  // namespace engine
