// The installer lock itself, in this test process: what another program can
// do with the lock's name, and that two installers never hold it at once
// whatever it did. The installer's runs meet the same lock in the flow tests.
#include <windows.h>

#include <sddl.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "installer_lock.h"
#include "own_process.h"

namespace {

using engine::InstallerLock;
using engine::LockAnswer;

bool HasPrivateNamespaces() {
    return GetProcAddress(GetModuleHandleA("kernel32.dll"), "CreatePrivateNamespaceW") != nullptr;
}

std::wstring LockFile() {
    wchar_t windows[MAX_PATH];
    const UINT length = GetSystemWindowsDirectoryW(windows, MAX_PATH);
    return std::wstring(windows, length) + L"\\" + engine::InstallerLockFileName;
}

// Owned by this process's own account, with an access list that admits no
// one: as a standard user can make one (the tests run as an administrator).
struct UsersOwnDescriptor {
    UsersOwnDescriptor() {
        HANDLE token = nullptr;
        OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &size);
        CloseHandle(token);
        InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
        SetSecurityDescriptorOwner(&descriptor, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, FALSE);
        InitializeAcl(&empty, sizeof empty, ACL_REVISION);
        SetSecurityDescriptorDacl(&descriptor, TRUE, &empty, FALSE);
    }
    SECURITY_ATTRIBUTES* Get() { return &attributes; }

    std::vector<BYTE> user = std::vector<BYTE>(256);
    SECURITY_DESCRIPTOR descriptor = {};
    ACL empty = {};
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, &descriptor, FALSE};
};

struct SquatterCase {
    const char* name;
    HANDLE (*make)();
};

const SquatterCase kSquatters[] = {
    // Under Wine an event or a semaphore of the name made every run give way.
    {"an event", [] { return CreateEventW(nullptr, TRUE, FALSE, engine::InstallerMutexName); }},
    {"a semaphore", [] { return CreateSemaphoreW(nullptr, 0, 1, engine::InstallerMutexName); }},
    {"a user's mutex", [] {
         UsersOwnDescriptor users;
         return CreateMutexW(users.Get(), TRUE, engine::InstallerMutexName);
     }},
};

// Whatever holds the mutex's name keeps nobody waiting, and still only one
// installer holds the lock: the lock file keeps the others out.
TEST(InstallerLock, ASquatterOfItsNameNeitherBlocksNorLetsTwoIn) {
    for (const SquatterCase& c : kSquatters) {
        SCOPED_TRACE(c.name);
        HANDLE squatter = c.make();
        ASSERT_NE(squatter, nullptr) << "error " << GetLastError();
        {
            InstallerLock first;
            ASSERT_EQ(first.Acquire(), LockAnswer::Squatted);
            // The same file for the 32-bit and the 64-bit program: in the
            // Windows folder, which neither sees redirected.
            EXPECT_NE(GetFileAttributesW(LockFile().c_str()), INVALID_FILE_ATTRIBUTES);
            InstallerLock second;
            EXPECT_EQ(second.Acquire(), LockAnswer::HeldByInstaller);
        }
        EXPECT_EQ(GetFileAttributesW(LockFile().c_str()), INVALID_FILE_ATTRIBUTES) << "the lock file stayed";
        InstallerLock again;
        EXPECT_EQ(again.Acquire(), LockAnswer::Squatted) << "the lock was not let go";
        CloseHandle(squatter);
    }
}

// An installer that could take only the mutex (an earlier build, a restricted
// token, an unexpected error of the namespace's) and one that holds the
// namespace keep each other out: the namespace's holder takes the mutex too.
TEST(InstallerLock, AnInstallerOfTheMutexAloneAndTheNamespacesHolderExcludeEachOther) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)",
                                                                     SDDL_REVISION_1, &descriptor, nullptr));
    SECURITY_ATTRIBUTES asAnInstaller = {sizeof asAnInstaller, descriptor, FALSE};
    {
        InstallerLock lock;
        ASSERT_EQ(lock.Acquire(), LockAnswer::Acquired);
        HANDLE mutex = CreateMutexW(&asAnInstaller, FALSE, engine::InstallerMutexName);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "the lock's holder has no mutex";
        if (mutex) CloseHandle(mutex);
    }
    HANDLE earlier = CreateMutexW(&asAnInstaller, FALSE, engine::InstallerMutexName);
    ASSERT_NE(earlier, nullptr);
    ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    InstallerLock lock;
    EXPECT_EQ(lock.Acquire(), LockAnswer::HeldByInstaller);
    CloseHandle(earlier);
    EXPECT_EQ(lock.Acquire(), LockAnswer::Acquired);
    LocalFree(descriptor);
}

// An administrator's programs that run without elevation hold the
// Administrators group only to deny access, at Medium integrity: the High
// label on the boundary keeps them from making the namespace first. Here
// the token keeps the group enabled, so that only the label can stop it.
// Wine (8.0) has no private namespaces: only Windows runs this (the Windows
// test bundle, from an administrator's prompt).
TEST(InstallerLock, AMediumIntegrityTokenCannotCreateTheNamespace) {
    if (!HasPrivateNamespaces()) GTEST_SKIP() << "no private namespaces here (Wine); Windows runs this";
    HANDLE own = nullptr, medium = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(),
                                 TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY | TOKEN_ADJUST_DEFAULT, &own));
    ASSERT_TRUE(DuplicateTokenEx(own, 0, nullptr, SecurityImpersonation, TokenPrimary, &medium));
    CloseHandle(own);
    PSID mediumLabel = nullptr;
    ASSERT_TRUE(ConvertStringSidToSidW(L"S-1-16-8192", &mediumLabel));
    TOKEN_MANDATORY_LABEL label = {{mediumLabel, SE_GROUP_INTEGRITY}};
    ASSERT_TRUE(SetTokenInformation(medium, TokenIntegrityLevel, &label, sizeof label + GetLengthSid(mediumLabel)));
    LocalFree(mediumLabel);

    const bool child = win_test::RunsInOwnProcess(medium);
    CloseHandle(medium);
    if (child) {
        engine::InstallerNamespace space;
        EXPECT_EQ(space.Create(), engine::NamespaceResult::Unavailable);
        return;
    }
    // The elevated test process can: the child was refused for its token.
    engine::InstallerNamespace space;
    EXPECT_EQ(space.Create(), engine::NamespaceResult::Created) << "run the Windows tests as an administrator";
}

}  // namespace
