// Which answer the installer's lock gives, from what the system said: the
// rule of engine/win32/installer_lock.h, kept apart from the Win32 calls so
// that it is tested on its own.
#pragma once

#include <string>

namespace engine {

enum class LockAnswer {
    Acquired,          // this process is the one installer
    HeldByInstaller,   // another installer runs: give way
    // This process is the one installer, and the mutex's name was taken by
    // someone who is no installer: told, and passed over.
    Squatted,
};

// What creating the private namespace gave.
enum class NamespaceResult {
    Created,         // this process made it and holds it
    AlreadyExists,   // another elevated installer made it and runs
    // Not made: the system has no private namespaces (Wine), or this process
    // is outside the boundary (not elevated, or below High integrity).
    Unavailable,
};

// What creating the global mutex gave.
enum class MutexResult {
    Created,
    AlreadyExists,   // its owner then decides
    AccessDenied,    // its access list shuts administrators out: no installer made it
    OtherType,       // an event, a semaphore or the like holds the name: no installer made it
    Failed,          // anything else
};

// What opening the lock file, the last resort, gave.
enum class FileLockResult {
    NotTried,
    Taken,   // opened without sharing: this process holds it
    InUse,   // another installer holds it open
    Failed,
};

// Whether the owner of an existing mutex is one an installer gives its
// mutex: the Administrators group (S-1-5-32-544) or SYSTEM (S-1-5-18), in the
// string form of a SID. A standard user can make neither its object's owner.
bool IsInstallerOwner(const std::string& ownerSid);

// Whether the mutex, as created, excludes nobody: a name someone else
// holds, or a mutex that could not be made. The lock file decides then.
bool NeedsLockFile(MutexResult mutex, const std::string& ownerSid);

LockAnswer DecideLock(NamespaceResult space, MutexResult mutex, const std::string& ownerSid, FileLockResult file);

}  // namespace engine
