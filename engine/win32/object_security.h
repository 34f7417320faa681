// Who owns an object, who this process runs as, and the security
// descriptors the installer gives what it makes, in the string form of SIDs
// that the portable rules read.
#pragma once

#include <windows.h>

#include <accctrl.h>

#include <string>

namespace engine {

// A security descriptor written in SDDL, for the call that makes an object.
class SecurityAttributes {
public:
    explicit SecurityAttributes(const wchar_t* sddl);
    ~SecurityAttributes();
    SecurityAttributes(const SecurityAttributes&) = delete;
    SecurityAttributes& operator=(const SecurityAttributes&) = delete;
    // Null when the descriptor could not be made.
    SECURITY_ATTRIBUTES* Get() { return descriptor_ ? &attributes_ : nullptr; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_ = {};
};

// The owner of what `object` (opened with READ_CONTROL) is; empty when it
// cannot be read.
std::string OwnerOf(HANDLE object, SE_OBJECT_TYPE type);

// The account this process runs as; empty when it cannot be read.
std::string RunningUserSid();

}  // namespace engine
