// Who may keep the installers waiting: only another installer; and two
// installers never run at once, whatever holds the mutex's name.
#include <gtest/gtest.h>

#include "installer_lock_rule.h"

namespace {

using engine::DecideLock;
using engine::FileLockResult;
using engine::LockAnswer;
using engine::MutexResult;
using engine::NamespaceResult;

struct LockCase {
    const char* name;
    NamespaceResult space;
    MutexResult mutex;
    const char* owner;
    bool needsFile;       // NeedsLockFile: whether the installer opens the lock file at all
    FileLockResult file;  // what opening it gave, where it does
    LockAnswer answer;
};

constexpr char kUser[] = "S-1-5-21-1004336348-1177238915-682003330-1001";

// The owners a standard user can give an object: their own account, a group
// of theirs, Everyone; none of them is an installer's.
const LockCase kCases[] = {
    // Windows: the namespace, and the mutex beside it.
    {"namespace and mutex made here", NamespaceResult::Created, MutexResult::Created, "", false,
     FileLockResult::NotTried, LockAnswer::Acquired},
    {"namespace made by a running installer", NamespaceResult::AlreadyExists, MutexResult::Created, "", false,
     FileLockResult::NotTried, LockAnswer::HeldByInstaller},
    // An installer that could not take the namespace (an earlier build, a
    // restricted token, an unexpected error) holds the mutex.
    {"namespace made here, mutex held by an elevated installer", NamespaceResult::Created, MutexResult::AlreadyExists,
     "S-1-5-32-544", false, FileLockResult::NotTried, LockAnswer::HeldByInstaller},
    {"namespace made here, mutex held by an installer run as SYSTEM", NamespaceResult::Created,
     MutexResult::AlreadyExists, "S-1-5-18", false, FileLockResult::NotTried, LockAnswer::HeldByInstaller},
    {"namespace made here, mutex squatted, lock file taken", NamespaceResult::Created, MutexResult::AlreadyExists,
     kUser, true, FileLockResult::Taken, LockAnswer::Squatted},
    {"namespace made here, mutex squatted, lock file held by a falling-back installer", NamespaceResult::Created,
     MutexResult::AlreadyExists, kUser, true, FileLockResult::InUse, LockAnswer::HeldByInstaller},
    {"namespace made here, an event of the name, lock file taken", NamespaceResult::Created, MutexResult::OtherType,
     "", true, FileLockResult::Taken, LockAnswer::Squatted},

    // Without namespaces (Wine): the mutex, and the lock file where it is squatted.
    {"mutex made here", NamespaceResult::Unavailable, MutexResult::Created, "", false, FileLockResult::NotTried,
     LockAnswer::Acquired},
    {"mutex of an elevated installer", NamespaceResult::Unavailable, MutexResult::AlreadyExists, "S-1-5-32-544",
     false, FileLockResult::NotTried, LockAnswer::HeldByInstaller},
    {"mutex of an installer run as SYSTEM", NamespaceResult::Unavailable, MutexResult::AlreadyExists, "S-1-5-18",
     false, FileLockResult::NotTried, LockAnswer::HeldByInstaller},
    {"mutex owned by a user's account, lock file taken", NamespaceResult::Unavailable, MutexResult::AlreadyExists,
     kUser, true, FileLockResult::Taken, LockAnswer::Squatted},
    // The second of two installers that met the same squatter.
    {"mutex owned by a user's account, lock file in use", NamespaceResult::Unavailable, MutexResult::AlreadyExists,
     kUser, true, FileLockResult::InUse, LockAnswer::HeldByInstaller},
    {"mutex owned by Users, lock file taken", NamespaceResult::Unavailable, MutexResult::AlreadyExists, "S-1-5-32-545",
     true, FileLockResult::Taken, LockAnswer::Squatted},
    {"mutex owned by Everyone, lock file taken", NamespaceResult::Unavailable, MutexResult::AlreadyExists, "S-1-1-0",
     true, FileLockResult::Taken, LockAnswer::Squatted},
    {"mutex whose owner cannot be read, lock file taken", NamespaceResult::Unavailable, MutexResult::AlreadyExists, "",
     true, FileLockResult::Taken, LockAnswer::Squatted},
    {"Administrators' SID spelt with another digit, lock file taken", NamespaceResult::Unavailable,
     MutexResult::AlreadyExists, "S-1-5-32-5440", true, FileLockResult::Taken, LockAnswer::Squatted},
    {"mutex that shuts administrators out, lock file taken", NamespaceResult::Unavailable, MutexResult::AccessDenied,
     "", true, FileLockResult::Taken, LockAnswer::Squatted},
    {"an event of the name, lock file taken", NamespaceResult::Unavailable, MutexResult::OtherType, "", true,
     FileLockResult::Taken, LockAnswer::Squatted},
    {"a semaphore of the name, lock file in use", NamespaceResult::Unavailable, MutexResult::OtherType, "", true,
     FileLockResult::InUse, LockAnswer::HeldByInstaller},
    // A mutex that cannot be made for another reason is no squatter's: the
    // lock file alone keeps the installers apart, silently.
    {"mutex not made at all, lock file taken", NamespaceResult::Unavailable, MutexResult::Failed, "", true,
     FileLockResult::Taken, LockAnswer::Acquired},
    {"mutex not made at all, lock file in use", NamespaceResult::Unavailable, MutexResult::Failed, "", true,
     FileLockResult::InUse, LockAnswer::HeldByInstaller},
    // Nothing at all keeps another installer out: no reason to run beside one.
    {"mutex squatted, lock file not opened", NamespaceResult::Unavailable, MutexResult::AlreadyExists, kUser, true,
     FileLockResult::Failed, LockAnswer::HeldByInstaller},
    {"namespace made here, mutex not made, lock file not opened", NamespaceResult::Created, MutexResult::Failed, "",
     true, FileLockResult::Failed, LockAnswer::HeldByInstaller},
};

TEST(InstallerLockRule, OnlyAnInstallerKeepsTheNextOneWaiting) {
    for (const LockCase& c : kCases) {
        EXPECT_EQ(engine::NeedsLockFile(c.mutex, c.owner), c.needsFile) << c.name;
        EXPECT_EQ(DecideLock(c.space, c.mutex, c.owner, c.file), c.answer) << c.name;
    }
}

}  // namespace
