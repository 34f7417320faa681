// A file's version: the FileVersion of its VS_FIXEDFILEINFO, four numbers of
// 16 bits each, shown as 2.1.0.5, and the rule that keeps an install from
// putting an older file over a newer one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace engine {

struct FileVersion {
    std::uint32_t high = 0;  // dwFileVersionMS: the first two numbers
    std::uint32_t low = 0;   // dwFileVersionLS: the last two
};

// "2.1.0.5": the four numbers in decimal, joined by full stops.
std::string VersionText(const FileVersion& version);

// -1, 0 or 1 as `first` is lower than, equal to or higher than `second`,
// number by number from the first.
int CompareVersions(const FileVersion& first, const FileVersion& second);

// True where installing `source` over `installed` puts an older file over a
// newer one: both have a version, and the installed one's is higher. A file
// without a version (none, or one that cannot be read) never counts as newer
// or older, so the install goes on as it always has.
bool IsDowngrade(const std::optional<FileVersion>& installed, const std::optional<FileVersion>& source);

}  // namespace engine
