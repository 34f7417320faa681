/*
 * Decides from a reparse tag or from SID text alone, without calling the system.
 */
#include "outside_files.h"

namespace engine {

bool IsLinkReparseTag(std::uint32_t tag) { return (tag & 0x20000000u) != 0; }

bool IsTrustedOwner(const std::string& ownerSid, const std::string& runningUserSid) {
    static const char* const kAdministratorsSystemTrustedInstaller[] = {
        "S-1-5-32-544",
        "S-1-5-18",
        "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
    };
    // Tested first: an empty owner would otherwise match a running user's SID that is empty too.
    if (ownerSid.empty()) return false;
    for (const char* trusted : kAdministratorsSystemTrustedInstaller) {
        if (ownerSid == trusted) return true;
    }
    return ownerSid == runningUserSid;
}

}  // namespace engine
