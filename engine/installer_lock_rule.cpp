#include "installer_lock_rule.h"

namespace engine {

bool IsInstallerOwner(const std::string& ownerSid) { return ownerSid == "S-1-5-32-544" || ownerSid == "S-1-5-18"; }

bool NeedsLockFile(MutexResult mutex, const std::string& ownerSid) {
    switch (mutex) {
    case MutexResult::Created: return false;
    case MutexResult::AlreadyExists: return !IsInstallerOwner(ownerSid);
    case MutexResult::AccessDenied:
    case MutexResult::OtherType:
    case MutexResult::Failed: break;
    }
    return true;
}

LockAnswer DecideLock(NamespaceResult space, MutexResult mutex, const std::string& ownerSid, FileLockResult file) {
    if (space == NamespaceResult::AlreadyExists) return LockAnswer::HeldByInstaller;
    if (!NeedsLockFile(mutex, ownerSid)) {
        return mutex == MutexResult::Created ? LockAnswer::Acquired : LockAnswer::HeldByInstaller;
    }
    // Nothing else keeps two installers apart now: without the file, this
    // one gives way rather than run beside another.
    if (file != FileLockResult::Taken) return LockAnswer::HeldByInstaller;
    return mutex == MutexResult::Failed ? LockAnswer::Acquired : LockAnswer::Squatted;
}

}  // namespace engine
