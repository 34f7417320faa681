#include "staged_files.h"

#include "ascii.h"
#include "lookup.h"
#include "message_format.h"
#include "path.h"
#include "server_identity.h"
#include "texts.h"

namespace engine {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

std::string OwnFileName(std::uint64_t unique, const char* suffix) {
    std::string name = kOwnFilePrefix;
    for (int shift = 60; shift >= 0; shift -= 4) name += kHexDigits[(unique >> shift) & 0xF];
    return name + suffix;
}

}  // namespace

std::string StagedFileName(std::uint64_t unique) { return OwnFileName(unique, ".new"); }
std::string SetAsideFileName(std::uint64_t unique) { return OwnFileName(unique, ".old"); }

bool IsOwnFileName(const std::string& name) {
    // Only ASCII is compared, so lower-casing cannot touch a double-byte character's bytes.
    const std::string lower = LowerAscii(name);
    const std::string prefix = kOwnFilePrefix;
    constexpr std::size_t kDigits = 16;
    if (lower.size() != prefix.size() + kDigits + 4 || lower.compare(0, prefix.size(), prefix) != 0) return false;
    for (std::size_t i = prefix.size(); i < prefix.size() + kDigits; ++i) {
        if (std::string(kHexDigits).find(lower[i]) == std::string::npos) return false;
    }
    const std::string suffix = lower.substr(prefix.size() + kDigits);
    return suffix == ".new" || suffix == ".old";
}

namespace {

bool WorkingFileMayBeSetAside(Platform& platform, const std::string& directory) {
    const std::string installed = JoinPath(directory, ServerFileName, platform.AnsiLeadBytes());
    std::string registered;
    return !platform.FileExists(installed) && FindRegisteredServer(platform, &registered) &&
           LowerAscii(registered) == LowerAscii(installed);
}

}  // namespace

bool RemoveLeftovers(Platform& platform, const std::string& directory) {
    if (directory.empty()) return false;
    const std::vector<std::string> names = platform.ListFiles(directory, kOwnFilePrefix);
    if (names.empty()) return false;
    const bool keepSetAside = WorkingFileMayBeSetAside(platform, directory);
    bool kept = false;
    for (const std::string& name : names) {
        if (!IsOwnFileName(name)) continue;
        if (keepSetAside && LowerAscii(name.substr(name.size() - 4)) == ".old") {
            kept = true;
            continue;
        }
        platform.RemoveFile(JoinPath(directory, name, platform.AnsiLeadBytes()));
    }
    return kept;
}

std::string HolderList(const std::vector<FileHolder>& holders) {
    std::string list;
    for (const FileHolder& holder : holders) {
        if (!list.empty()) list += text::HolderSeparator;
        list += FormatText(text::HolderEntry, {holder.program, std::to_string(holder.processId)});
    }
    return list;
}

}  // namespace engine
