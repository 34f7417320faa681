#include "installer_lock.h"

#include <string>

#include "kernel32_function.h"
#include "object_security.h"

namespace engine {

namespace {

// Administrators and SYSTEM only, and nothing inherited. The owner is the
// Administrators group, which no standard user can give an object.
constexpr wchar_t kInstallersOnly[] = L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)";
constexpr wchar_t kInstallersOnlyAnyOwner[] = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)";
constexpr wchar_t kLockFileInstallersOnly[] = L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)";
constexpr wchar_t kLockFileInstallersOnlyAnyOwner[] = L"D:P(A;;FA;;;SY)(A;;FA;;;BA)";

MutexResult CreateInstallersMutex(HANDLE* mutex, std::string* owner) {
    SecurityAttributes installersOnly(kInstallersOnly);
    HANDLE handle = CreateMutexW(installersOnly.Get(), FALSE, InstallerMutexName);
    if (!handle && GetLastError() == ERROR_INVALID_OWNER) {
        // A process whose token may not name the group as owner (not elevated).
        SecurityAttributes anyOwner(kInstallersOnlyAnyOwner);
        handle = CreateMutexW(anyOwner.Get(), FALSE, InstallerMutexName);
    }
    if (!handle) {
        switch (GetLastError()) {
        case ERROR_ACCESS_DENIED: return MutexResult::AccessDenied;
        // The name belongs to an object of another type (an event, a semaphore).
        case ERROR_INVALID_HANDLE: return MutexResult::OtherType;
        default: return MutexResult::Failed;
        }
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        *owner = OwnerOf(handle, SE_KERNEL_OBJECT);
        CloseHandle(handle);
        return MutexResult::AlreadyExists;
    }
    *mutex = handle;
    return MutexResult::Created;
}

FileLockResult TakeLockFile(UniqueFile* file) {
    wchar_t windows[MAX_PATH];
    const UINT length = GetSystemWindowsDirectoryW(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return FileLockResult::Failed;
    std::wstring path(windows, length);
    if (path.back() != L'\\') path += L'\\';
    path += InstallerLockFileName;
    // Deletion is the access that makes the missing sharing count: every
    // other open of the file for deletion (another installer's) is refused.
    constexpr DWORD kAccess = DELETE | SYNCHRONIZE;
    constexpr DWORD kFlags = FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE;
    SecurityAttributes installersOnly(kLockFileInstallersOnly);
    file->Reset(CreateFileW(path.c_str(), kAccess, 0, installersOnly.Get(), OPEN_ALWAYS, kFlags, nullptr));
    if (!*file && GetLastError() == ERROR_INVALID_OWNER) {
        SecurityAttributes anyOwner(kLockFileInstallersOnlyAnyOwner);
        file->Reset(CreateFileW(path.c_str(), kAccess, 0, anyOwner.Get(), OPEN_ALWAYS, kFlags, nullptr));
    }
    if (*file) return FileLockResult::Taken;
    return GetLastError() == ERROR_SHARING_VIOLATION ? FileLockResult::InUse : FileLockResult::Failed;
}

}  // namespace

NamespaceResult InstallerNamespace::Create() {
    Release();
    // Looked up: Windows has them since Vista (the label since 7), Wine (8.0) none.
    using CreateBoundary = HANDLE(WINAPI*)(LPCWSTR, ULONG);
    using AddSid = BOOL(WINAPI*)(HANDLE*, PSID);
    using CreateNamespace = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LPVOID, LPCWSTR);
    auto createBoundary = Kernel32Function<CreateBoundary>("CreateBoundaryDescriptorW");
    auto addSid = Kernel32Function<AddSid>("AddSIDToBoundaryDescriptor");
    auto addLabel = Kernel32Function<AddSid>("AddIntegrityLabelToBoundaryDescriptor");
    auto createNamespace = Kernel32Function<CreateNamespace>("CreatePrivateNamespaceW");
    if (!createBoundary || !addSid || !createNamespace) return NamespaceResult::Unavailable;

    BYTE administrators[SECURITY_MAX_SID_SIZE], high[SECURITY_MAX_SID_SIZE];
    DWORD administratorsSize = sizeof administrators, highSize = sizeof high;
    if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &administratorsSize) ||
        !CreateWellKnownSid(WinHighLabelSid, nullptr, high, &highSize)) {
        return NamespaceResult::Unavailable;
    }
    boundary_ = createBoundary(InstallerLockName, 0);
    if (!boundary_ || !addSid(&boundary_, administrators) || (addLabel && !addLabel(&boundary_, high))) {
        return NamespaceResult::Unavailable;
    }
    // The namespace itself is the lock: it exists exactly while the process
    // that made it runs, and only that process holds it.
    SecurityAttributes installersOnly(kInstallersOnlyAnyOwner);
    namespace_ = createNamespace(installersOnly.Get(), boundary_, InstallerLockName);
    if (namespace_) return NamespaceResult::Created;
    return GetLastError() == ERROR_ALREADY_EXISTS ? NamespaceResult::AlreadyExists : NamespaceResult::Unavailable;
}

void InstallerNamespace::Release() {
    using Close = BOOLEAN(WINAPI*)(HANDLE, ULONG);
    if (namespace_) {
        if (auto close = Kernel32Function<Close>("ClosePrivateNamespace")) close(namespace_, PRIVATE_NAMESPACE_FLAG_DESTROY);
        namespace_ = nullptr;
    }
    using DeleteBoundary = VOID(WINAPI*)(HANDLE);
    if (boundary_) {
        if (auto remove = Kernel32Function<DeleteBoundary>("DeleteBoundaryDescriptor")) remove(boundary_);
        boundary_ = nullptr;
    }
}

LockAnswer InstallerLock::Acquire() {
    Release();
    const NamespaceResult space = namespace_.Create();
    if (space == NamespaceResult::AlreadyExists) return LockAnswer::HeldByInstaller;
    std::string owner;
    const MutexResult mutex = CreateInstallersMutex(&mutex_, &owner);
    FileLockResult file = FileLockResult::NotTried;
    if (NeedsLockFile(mutex, owner)) file = TakeLockFile(&file_);
    const LockAnswer answer = DecideLock(space, mutex, owner, file);
    if (answer == LockAnswer::HeldByInstaller) Release();
    return answer;
}

void InstallerLock::Release() {
    file_.Reset();
    if (mutex_) {
        CloseHandle(mutex_);
        mutex_ = nullptr;
    }
    namespace_.Release();
}

}  // namespace engine
