/*
 * Turns SDDL text into the attributes a creating call takes, and reads an object's owner or the
 * process's own account as a SID string such as S-1-5-18, empty on failure.
 */
#include "object_security.h"

#include <aclapi.h>
#include <sddl.h>

namespace engine {

namespace {

std::string SidText(PSID sid) {
    std::string text;
    char* converted = nullptr;
    if (sid && ConvertSidToStringSidA(sid, &converted)) {
        text = converted;
        LocalFree(converted);
    }
    return text;
}

}  // namespace

SecurityAttributes::SecurityAttributes(const wchar_t* sddl) {
    // A failure shows only as descriptor_ still being null, which Get() tests.
    ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor_, nullptr);
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = descriptor_;
}

// The conversion allocated the descriptor with LocalAlloc; LocalFree accepts null.
SecurityAttributes::~SecurityAttributes() { LocalFree(descriptor_); }

std::string OwnerOf(HANDLE object, SE_OBJECT_TYPE type) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(object, type, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &descriptor) !=
        ERROR_SUCCESS) {
        return {};
    }
    // owner points into descriptor, so its text is copied out before that is freed.
    const std::string text = SidText(owner);
    LocalFree(descriptor);
    return text;
}

std::string RunningUserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    // TOKEN_USER and the SID after it: a SID is at most 68 bytes.
    alignas(TOKEN_USER) BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    const bool read = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) != FALSE;
    CloseHandle(token);
    // User.Sid points into buffer, not the token, so it outlives the closed handle.
    return read ? SidText(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid) : std::string();
}

}  // namespace engine
