// Who may keep the installers waiting: only another installer.
#include <gtest/gtest.h>

#include "installer_lock_rule.h"

namespace {

using engine::DecideLock;
using engine::LockAnswer;
using engine::MutexResult;
using engine::NamespaceResult;

struct LockCase {
    const char* name;
    NamespaceResult space;
    MutexResult mutex;
    const char* owner;
    LockAnswer answer;
};

// The owners a standard user can give an object: their own account, a group
// of theirs, Everyone; none of them is an installer's.
const LockCase kCases[] = {
    {"namespace made here", NamespaceResult::Created, MutexResult::Failed, "", LockAnswer::Acquired},
    {"namespace made by a running installer", NamespaceResult::AlreadyExists, MutexResult::Failed, "",
     LockAnswer::HeldByInstaller},
    {"no namespaces, mutex made here", NamespaceResult::Unavailable, MutexResult::Created, "", LockAnswer::Acquired},
    {"mutex of an elevated installer", NamespaceResult::Unavailable, MutexResult::AlreadyExists, "S-1-5-32-544",
     LockAnswer::HeldByInstaller},
    {"mutex of an installer run as SYSTEM", NamespaceResult::Unavailable, MutexResult::AlreadyExists, "S-1-5-18",
     LockAnswer::HeldByInstaller},
    {"mutex owned by a user's account", NamespaceResult::Unavailable, MutexResult::AlreadyExists,
     "S-1-5-21-1004336348-1177238915-682003330-1001", LockAnswer::Squatted},
    {"mutex owned by Users", NamespaceResult::Unavailable, MutexResult::AlreadyExists, "S-1-5-32-545",
     LockAnswer::Squatted},
    {"mutex owned by Everyone", NamespaceResult::Unavailable, MutexResult::AlreadyExists, "S-1-1-0",
     LockAnswer::Squatted},
    {"mutex whose owner cannot be read", NamespaceResult::Unavailable, MutexResult::AlreadyExists, "",
     LockAnswer::Squatted},
    {"mutex that shuts administrators out", NamespaceResult::Unavailable, MutexResult::AccessDenied, "",
     LockAnswer::Squatted},
    // A squatter's namespace cannot exist: only an elevated process is within
    // the boundary. A mutex that cannot be made for another reason is no
    // reason to run two installers at once.
    {"mutex not made at all", NamespaceResult::Unavailable, MutexResult::Failed, "", LockAnswer::HeldByInstaller},
    {"Administrators' SID spelt with another prefix", NamespaceResult::Unavailable, MutexResult::AlreadyExists,
     "S-1-5-32-5440", LockAnswer::Squatted},
};

TEST(InstallerLockRule, OnlyAnInstallerKeepsTheNextOneWaiting) {
    for (const LockCase& c : kCases) {
        EXPECT_EQ(DecideLock(c.space, c.mutex, c.owner), c.answer) << c.name;
    }
}

}  // namespace
