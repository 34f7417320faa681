// Does the path the system gives for an open file (after every link,
// junction and folder redirection on the way: GetFinalPathNameByHandle) name
// the file that was asked for? An elevated program that writes where it is
// told must not be led elsewhere by a junction in one of the folders above
// the file. A template, because the Windows side works in UTF-16 and the rule
// is the same; the tests give it bytes.
#pragma once

#include <string>
#include <vector>

#include "path.h"

namespace engine {

// The path without the prefix of the system's final paths:
// \\?\C:\x -> C:\x, \\?\UNC\server\share\x -> \\server\share\x; any other
// path as it is.
template <typename Char>
std::basic_string<Char> WithoutExtendedLengthPrefix(const std::basic_string<Char>& path) {
    if (StartsWithAscii(path, "\\\\?\\UNC\\")) return std::basic_string<Char>(2, Char('\\')) + path.substr(8);
    if (StartsWithAscii(path, "\\\\?\\")) return path.substr(4);
    return path;
}

// A folder whose files a process finds elsewhere. For a 32-bit program on
// 64-bit Windows only (never for a 64-bit one): the system directory
// (C:\Windows\System32) is really C:\Windows\SysWOW64, and
// C:\Windows\Sysnative the real system directory.
template <typename Char>
struct FolderRedirection {
    std::basic_string<Char> folder;  // as the program names it, a full path
    std::basic_string<Char> really;  // where its files are
};

// True when `finalPath` names the file `asked` (a full path): the two are the
// same after their "\\?\" prefixes, with ASCII letters in either case, or
// they are once the redirection of the folder `asked` lies in is applied.
// (Windows compares every letter without its case: the caller gives the
// paths in upper case where they hold others.) A few folders under System32,
// such as LogFiles, are left where they are even for a 32-bit program, so
// `asked` as it is always counts.
template <typename Char>
bool FinalPathNamesTheFile(const std::basic_string<Char>& asked, const std::basic_string<Char>& finalPath,
                           const std::vector<FolderRedirection<Char>>& redirections) {
    // Equal from `at` on, ASCII letters in either case.
    auto sameFrom = [](const std::basic_string<Char>& text, std::size_t at, const std::basic_string<Char>& other) {
        if (text.size() - at != other.size()) return false;
        for (std::size_t i = 0; i < other.size(); ++i) {
            Char a = text[at + i], b = other[i];
            if (a >= 'a' && a <= 'z') a = static_cast<Char>(a - 'a' + 'A');
            if (b >= 'a' && b <= 'z') b = static_cast<Char>(b - 'a' + 'A');
            if (a != b) return false;
        }
        return true;
    };
    const std::basic_string<Char> wanted = WithoutExtendedLengthPrefix(asked);
    const std::basic_string<Char> found = WithoutExtendedLengthPrefix(finalPath);
    if (sameFrom(found, 0, wanted)) return true;
    for (const FolderRedirection<Char>& redirection : redirections) {
        // The folder itself and what lies in it; C:\Windows\System32x is another folder.
        const std::basic_string<Char> folder = WithoutExtendedLengthPrefix(redirection.folder) + Char('\\');
        const std::basic_string<Char> really = WithoutExtendedLengthPrefix(redirection.really) + Char('\\');
        if (wanted.size() < folder.size() || !sameFrom(wanted.substr(0, folder.size()), 0, folder)) continue;
        if (found.size() >= really.size() && sameFrom(found.substr(0, really.size()), 0, really) &&
            sameFrom(found, really.size(), wanted.substr(folder.size()))) {
            return true;
        }
    }
    return false;
}

}  // namespace engine
