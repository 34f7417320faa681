/*
 * Joins, splits, classifies and redirects paths by their text alone, without asking the file
 * system. Where a byte 0x5C may be the second half of a double-byte character, the caller's
 * LeadBytes tells whether it separates. The functions share no state.
 */
#include "path.h"

namespace engine {

std::string JoinPath(const std::string& directory, const std::string& name, const LeadBytes& leadBytes) {
    // An empty directory also gets the backslash: "" and a.dll give \a.dll, not a.dll.
    if (!directory.empty() && leadBytes.IsBackslashAt(directory, directory.size() - 1)) return directory + name;
    return directory + "\\" + name;
}

std::string PathAtStartUp(const std::string& path, const std::string& seenSystemDirectory,
                          const std::string& realSystemDirectory, const LeadBytes& leadBytes) {
    const std::size_t length = seenSystemDirectory.size();
    // The length test keeps path[i] in range in the loop below.
    if (length == 0 || realSystemDirectory.empty() || path.size() < length) return path;
    for (std::size_t i = 0; i < length; ++i) {
        char a = path[i], b = seenSystemDirectory[i];
        // Case is folded for ASCII letters only, never for a double-byte character's second byte.
        if (!leadBytes.IsTrailByteAt(path, i)) {
            if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
            if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        }
        if (a != b) return path;
    }
    // C:\Windows\system32x passes the loop too, but is another folder.
    if (path.size() > length && !leadBytes.IsBackslashAt(path, length)) return path;
    // The rest keeps its leading backslash: C:\WINDOWS\System32\a.dll becomes C:\Windows\SysWOW64
    // plus \a.dll.
    return realSystemDirectory + path.substr(length);
}

SplitPathResult SplitPath(const std::string& path, const LeadBytes& leadBytes) {
    std::size_t separator = std::string::npos;
    // Counts down to 1 and looks at i - 1, as an unsigned index cannot go below zero; an empty
    // path skips the loop.
    for (std::size_t i = path.size(); i > 0; --i) {
        std::size_t at = i - 1;
        if (leadBytes.IsBackslashAt(path, at) || (path[at] == ':' && !leadBytes.IsTrailByteAt(path, at))) {
            separator = at;
            break;
        }
    }
    if (separator == std::string::npos) return {std::string(), path};

    SplitPathResult result{path.substr(0, separator + 1), path.substr(separator + 1)};
    if (path[separator] == '\\' && separator > 0) {
        // The backslash stays only after a drive colon or another backslash
        // (C:\, \\); after any other character, a double-byte one included, it goes.
        bool keep = !leadBytes.IsTrailByteAt(path, separator - 1) &&
                    (path[separator - 1] == ':' || path[separator - 1] == '\\');
        if (!keep) result.directory.pop_back();
    }
    return result;
}

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool IsAbsolutePath(const std::string& path) {
    // The size tests come first, so short paths are never indexed past their end.
    bool driveLetter = path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == ':' && IsSeparator(path[2]);
    bool unc = path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
    return driveLetter || unc;
}

bool HoldsWildcard(const std::string& path) {
    // Skips the prefix's own question mark: in \\?\C:\a*b the search starts at C.
    std::size_t start = path.compare(0, 4, "\\\\?\\") == 0 ? 4 : 0;
    return path.find_first_of("*?<>\"", start) != std::string::npos;
}

}  // namespace engine
