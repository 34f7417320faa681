// Versions as the installer shows and compares them: the text of the four
// numbers, and the rule that keeps an older file from replacing a newer one.
#include <gtest/gtest.h>

#include <optional>

#include "file_version.h"
#include "program_image.h"

namespace {

using engine::FileVersion;
using fake::Version;

TEST(FileVersion, ShowsFourDecimalNumbers) {
    EXPECT_EQ(engine::VersionText(Version(2, 1, 0, 5)), "2.1.0.5");
    EXPECT_EQ(engine::VersionText(Version(0, 0, 0, 0)), "0.0.0.0");
    EXPECT_EQ(engine::VersionText(Version(10, 0, 19041, 65535)), "10.0.19041.65535");
    // The words as the fixed file info holds them: MS 0x00020001, LS 0x00000005.
    EXPECT_EQ(engine::VersionText(FileVersion{0x00020001u, 0x00000005u}), "2.1.0.5");
}

TEST(FileVersion, AnOlderFileReplacesANewerOneOnlyWhereBothHaveAVersion) {
    const std::optional<FileVersion> none;
    const struct {
        const char* name;
        std::optional<FileVersion> installed;
        std::optional<FileVersion> source;
        bool downgrade;
    } cases[] = {
        {"installed higher", Version(2, 1, 0, 5), Version(1, 0, 0, 0), true},
        {"higher in the last number only", Version(2, 1, 0, 6), Version(2, 1, 0, 5), true},
        {"higher in the first number, lower in the others", Version(3, 0, 0, 0), Version(2, 9, 9, 9), true},
        // Numbers, not text: 2.10 is after 2.9.
        {"2.10 over 2.9", Version(2, 10, 0, 0), Version(2, 9, 0, 0), true},
        {"2.9 over 2.10", Version(2, 9, 0, 0), Version(2, 10, 0, 0), false},
        {"each number's high bit", Version(0x8000, 0, 0x8000, 0), Version(0x7FFF, 0xFFFF, 0xFFFF, 0xFFFF), true},
        {"equal: a repair", Version(2, 1, 0, 5), Version(2, 1, 0, 5), false},
        {"installed lower: an upgrade", Version(1, 0, 0, 0), Version(2, 1, 0, 5), false},
        {"installed without a version", none, Version(1, 0, 0, 0), false},
        {"source without a version", Version(2, 1, 0, 5), none, false},
        {"neither with a version", none, none, false},
    };
    for (const auto& c : cases) EXPECT_EQ(engine::IsDowngrade(c.installed, c.source), c.downgrade) << c.name;
}

}  // namespace
