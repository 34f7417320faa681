#include "file_version.h"

namespace engine {

std::string VersionText(const FileVersion& version) {
    return std::to_string(version.high >> 16) + '.' + std::to_string(version.high & 0xFFFF) + '.' +
           std::to_string(version.low >> 16) + '.' + std::to_string(version.low & 0xFFFF);
}

int CompareVersions(const FileVersion& first, const FileVersion& second) {
    // The high words hold the first numbers: as 64-bit values they sort as the numbers do.
    const std::uint64_t a = static_cast<std::uint64_t>(first.high) << 32 | first.low;
    const std::uint64_t b = static_cast<std::uint64_t>(second.high) << 32 | second.low;
    return a < b ? -1 : a > b ? 1 : 0;
}

bool IsDowngrade(const std::optional<FileVersion>& installed, const std::optional<FileVersion>& source) {
    return installed && source && CompareVersions(*installed, *source) > 0;
}

}  // namespace engine
