#include "installer_lock.h"

#include <aclapi.h>
#include <sddl.h>

#include <string>

namespace engine {

namespace {

// Administrators and SYSTEM only, and nothing inherited. The owner is the
// Administrators group, which no standard user can give an object.
constexpr wchar_t kInstallersOnly[] = L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)";
constexpr wchar_t kInstallersOnlyAnyOwner[] = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)";

class SecurityAttributes {
public:
    explicit SecurityAttributes(const wchar_t* descriptor) {
        ConvertStringSecurityDescriptorToSecurityDescriptorW(descriptor, SDDL_REVISION_1, &descriptor_, nullptr);
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = descriptor_;
    }
    ~SecurityAttributes() { LocalFree(descriptor_); }
    SecurityAttributes(const SecurityAttributes&) = delete;
    SecurityAttributes& operator=(const SecurityAttributes&) = delete;
    SECURITY_ATTRIBUTES* Get() { return descriptor_ ? &attributes_ : nullptr; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_ = {};
};

template <typename Function>
Function Kernel32Function(const char* name) {
    HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
    // Through void(*)(): the one function-pointer type every other converts to silently.
    return kernel32 ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(kernel32, name)))
                    : nullptr;
}

std::string OwnerOf(HANDLE object) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS) {
        return {};
    }
    std::string text;
    char* sid = nullptr;
    if (owner && ConvertSidToStringSidA(owner, &sid)) {
        text = sid;
        LocalFree(sid);
    }
    LocalFree(descriptor);
    return text;
}

}  // namespace

InstallerLock::~InstallerLock() {
    if (mutex_) CloseHandle(mutex_);
    using Close = BOOLEAN(WINAPI*)(HANDLE, ULONG);
    if (namespace_) {
        if (auto close = Kernel32Function<Close>("ClosePrivateNamespace")) close(namespace_, PRIVATE_NAMESPACE_FLAG_DESTROY);
    }
    using DeleteBoundary = VOID(WINAPI*)(HANDLE);
    if (boundary_) {
        if (auto remove = Kernel32Function<DeleteBoundary>("DeleteBoundaryDescriptor")) remove(boundary_);
    }
}

LockAnswer InstallerLock::Acquire() {
    // Looked up: Windows has them since Vista, Wine (8.0) not at all.
    using CreateBoundary = HANDLE(WINAPI*)(LPCWSTR, ULONG);
    using AddSid = BOOL(WINAPI*)(HANDLE*, PSID);
    using CreateNamespace = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LPVOID, LPCWSTR);
    auto createBoundary = Kernel32Function<CreateBoundary>("CreateBoundaryDescriptorW");
    auto addSid = Kernel32Function<AddSid>("AddSIDToBoundaryDescriptor");
    auto createNamespace = Kernel32Function<CreateNamespace>("CreatePrivateNamespaceW");

    NamespaceResult space = NamespaceResult::Unavailable;
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof administrators;
    if (createBoundary && addSid && createNamespace &&
        CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &sidSize)) {
        boundary_ = createBoundary(InstallerLockName, 0);
        if (boundary_ && addSid(&boundary_, administrators)) {
            // The namespace itself is the lock: it exists exactly while the
            // process that made it runs, and only that process holds it.
            SecurityAttributes installersOnly(kInstallersOnlyAnyOwner);
            namespace_ = createNamespace(installersOnly.Get(), boundary_, InstallerLockName);
            if (namespace_) {
                space = NamespaceResult::Created;
            } else if (GetLastError() == ERROR_ALREADY_EXISTS) {
                space = NamespaceResult::AlreadyExists;
            }
        }
    }
    if (space != NamespaceResult::Unavailable) return DecideLock(space, MutexResult::Failed, {});

    MutexResult mutex = MutexResult::Failed;
    std::string owner;
    SecurityAttributes installersOnly(kInstallersOnly);
    HANDLE handle = CreateMutexW(installersOnly.Get(), FALSE, InstallerMutexName);
    if (!handle && GetLastError() == ERROR_INVALID_OWNER) {
        // A process whose token may not name the group as owner (not elevated).
        SecurityAttributes anyOwner(kInstallersOnlyAnyOwner);
        handle = CreateMutexW(anyOwner.Get(), FALSE, InstallerMutexName);
    }
    if (!handle) {
        mutex = GetLastError() == ERROR_ACCESS_DENIED ? MutexResult::AccessDenied : MutexResult::Failed;
    } else if (GetLastError() == ERROR_ALREADY_EXISTS) {
        mutex = MutexResult::AlreadyExists;
        owner = OwnerOf(handle);
    } else {
        mutex = MutexResult::Created;
    }
    const LockAnswer answer = DecideLock(space, mutex, owner);
    if (answer == LockAnswer::Acquired) {
        mutex_ = handle;
    } else if (handle) {
        CloseHandle(handle);
    }
    return answer;
}

}  // namespace engine
