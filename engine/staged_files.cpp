/*
 * Makes and recognises the names of the installer's own files, deletes such files from a
 * directory, and formats the list of programs that hold a file. Building and checking a name both
 * depend on the same prefix, digits and length, so a change to the pattern has to be made on both
 * sides. The two public clean-ups share one loop and differ in whether files set aside may be
 * deleted too.
 */
#include "staged_files.h"

#include "ascii.h"
#include "message_format.h"
#include "path.h"
#include "texts.h"

namespace engine {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

std::string OwnFileName(std::uint64_t unique, const char* suffix) {
    std::string name = kOwnFilePrefix;
    // Takes four bits at a time from the top and keeps leading zeros: 0x1F becomes fourteen zeros
    // and "1f". IsOwnFileName relies on this fixed width.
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

bool IsSetAsideFileName(const std::string& name) {
    // The pattern test has to come first: it also proves the name long enough for size() - 4 not
    // to wrap.
    return IsOwnFileName(name) && LowerAscii(name.substr(name.size() - 4)) == ".old";
}

namespace {

// Deletes the own files in `directory` that nothing holds; with `setAside`,
// the files set aside too. True where a file set aside stays.
bool RemoveOwnFiles(Platform& platform, const std::string& directory, bool setAside) {
    if (directory.empty()) return false;
    bool setAsideStays = false;
    for (const std::string& name : platform.ListFiles(directory, kOwnFilePrefix)) {
        // The listing was asked for by prefix alone, so the full pattern must match before
        // anything is deleted.
        if (!IsOwnFileName(name)) continue;
        const bool isSetAside = IsSetAsideFileName(name);
        if ((!isSetAside || setAside) && platform.RemoveFile(JoinPath(directory, name, platform.AnsiLeadBytes()))) {
            continue;
        }
        // Reached when a deletion failed or, without `setAside`, was not tried for an ".old" file.
        // A ".new" file that stays does not change the result.
        setAsideStays = setAsideStays || isSetAside;
    }
    return setAsideStays;
}

}  // namespace

bool RemoveLeftovers(Platform& platform, const std::string& directory) {
    return RemoveOwnFiles(platform, directory, false);
}

void RemoveOwnFilesOnceDone(Platform& platform, const std::string& directory) {
    RemoveOwnFiles(platform, directory, true);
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
