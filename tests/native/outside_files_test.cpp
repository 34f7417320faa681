// Which reparse points are links, and whose existing file an elevated
// installer may write.
#include <gtest/gtest.h>

#include <cstdint>

#include "outside_files.h"

namespace {

// One tag and the answer expected for it; the name is printed when the check fails, to tell the
// row.
struct TagCase {
    const char* name;
    std::uint32_t tag;
    bool link;
};

// The tags as Windows' headers number them.
const TagCase kTags[] = {
    {"symbolic link", 0xA000000Cu, true},
    {"junction (mount point)", 0xA0000003u, true},
    {"WSL symbolic link", 0xA000001Du, true},
    {"container's link (WCI_LINK)", 0xA0000027u, true},
    {"global reparse (silo's link)", 0xA0000019u, true},
    {"deduplicated file", 0x80000013u, false},
    {"system-compressed file (WOF)", 0x80000017u, false},
    {"OneDrive placeholder (CLOUD)", 0x9000001Au, false},
    {"OneDrive placeholder of another kind (CLOUD_6)", 0x9000601Au, false},
    {"Projected File System", 0x9000001Cu, false},
    {"HSM", 0xC0000004u, false},
    {"HSM2", 0x80000006u, false},
    {"app execution alias", 0x8000001Bu, false},
    {"AF_UNIX socket", 0x80000023u, false},
    {"DFS", 0x8000000Au, false},
    {"no tag", 0x00000000u, false},
    {"only the surrogate bit", 0x20000000u, true},
    {"every bit but the surrogate bit", 0xDFFFFFFFu, false},
};

// Bit 0x20000000 alone decides: 0xA000000C holds it, since A is 1010 in binary, and 0x9000001A
// does not, since 9 is 1001. The last two rows would catch a list of known tags or a test of
// another bit.
TEST(OutsideFiles, OnlyNameSurrogatesAreLinks) {
    for (const TagCase& c : kTags) {
        EXPECT_EQ(engine::IsLinkReparseTag(c.tag), c.link) << c.name;
    }
}

// Both accounts are SID strings; an empty one stands for an account that could not be read.
struct OwnerCase {
    const char* name;
    const char* owner;
    const char* runningAs;
    bool trusted;
};

// These two differ only in the last number, 500 against 1001, so comparing the machine's part
// alone would confuse them.
constexpr char kAdministrator[] = "S-1-5-21-1004336348-1177238915-682003330-500";
constexpr char kUser[] = "S-1-5-21-1004336348-1177238915-682003330-1001";

// An owner equal to the running account passes, but two empty strings must not, so equality alone
// is not enough. The last two rows extend an accepted SID, so a prefix match fails.
const OwnerCase kOwners[] = {
    {"Administrators", "S-1-5-32-544", "S-1-5-18", true},
    {"SYSTEM", "S-1-5-18", kAdministrator, true},
    {"TrustedInstaller", "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", "S-1-5-18", true},
    {"the administrator who runs the installer", kAdministrator, kAdministrator, true},
    {"a user, under SYSTEM", kUser, "S-1-5-18", false},
    {"a user, under an administrator", kUser, kAdministrator, false},
    {"Users", "S-1-5-32-545", "S-1-5-18", false},
    {"Everyone", "S-1-1-0", "S-1-5-18", false},
    {"Authenticated Users", "S-1-5-11", "S-1-5-18", false},
    {"another service's account", "S-1-5-80-123-456", "S-1-5-18", false},
    {"an owner that could not be read", "", "S-1-5-18", false},
    {"unread owner, unread running account", "", "", false},
    {"Administrators' SID with more digits", "S-1-5-32-5440", "S-1-5-18", false},
    {"SYSTEM's SID as a prefix", "S-1-5-18-1", "S-1-5-18", false},
};

TEST(OutsideFiles, OnlyAnInstallersOwnerIsTrusted) {
    for (const OwnerCase& c : kOwners) {
        // EXPECT lets the remaining rows run after a wrong one.
        EXPECT_EQ(engine::IsTrustedOwner(c.owner, c.runningAs), c.trusted) << c.name;
    }
}

}  // namespace
