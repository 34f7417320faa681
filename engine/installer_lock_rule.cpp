#include "installer_lock_rule.h"

namespace engine {

bool IsInstallerOwner(const std::string& ownerSid) { return ownerSid == "S-1-5-32-544" || ownerSid == "S-1-5-18"; }

LockAnswer DecideLock(NamespaceResult space, MutexResult mutex, const std::string& ownerSid) {
    switch (space) {
    case NamespaceResult::Created: return LockAnswer::Acquired;
    case NamespaceResult::AlreadyExists: return LockAnswer::HeldByInstaller;
    case NamespaceResult::Unavailable: break;
    }
    switch (mutex) {
    case MutexResult::Created: return LockAnswer::Acquired;
    case MutexResult::AlreadyExists:
        return IsInstallerOwner(ownerSid) ? LockAnswer::HeldByInstaller : LockAnswer::Squatted;
    case MutexResult::AccessDenied: return LockAnswer::Squatted;
    case MutexResult::Failed: break;
    }
    return LockAnswer::HeldByInstaller;
}

}  // namespace engine
