// Path helpers for ANSI paths, aware of double-byte characters whose second
// byte is 0x5C (the backslash's value).
#pragma once

#include <string>

#include "lead_bytes.h"

namespace engine {

// The directory, then "\" unless the directory already ends with a backslash
// character, then the name. C:\setup + quesvel.dll -> C:\setup\quesvel.dll;
// C:\ + quesvel.dll -> C:\quesvel.dll; C:\表 + quesvel.dll -> C:\表\quesvel.dll
// (表 ends in 0x5C but is not a backslash).
std::string JoinPath(const std::string& directory, const std::string& name, const LeadBytes& leadBytes);

struct SplitPathResult {
    std::string directory;
    std::string fileName;
};

// Splits a path after its last separator ("\" or ":").
//   fileName: everything after it; the whole path when there is none.
//   directory: everything up to and including it, except that a final "\" is
//   dropped when a character other than ":" or "\" stands before it. So
//   C:\quesvel.dll -> C:\, C:\WINDOWS\system32\quesvel.dll -> C:\WINDOWS\system32,
//   \quesvel.dll -> \, quesvel.dll -> "" (empty).
// Invariant: directory + (dropped "\" if any) + fileName == path.
SplitPathResult SplitPath(const std::string& path, const LeadBytes& leadBytes);

// True for a path that does not depend on the current directory or drive: a
// drive letter, a colon and a separator ("C:\x", "C:/x"), or a UNC path
// ("\\server\share", "//server/share", "\\?\C:\x"). "C:x", "\x" and bare
// names are relative. Both '\' and '/' separate, as in the system's own calls.
// None of the bytes looked at can be the second byte of a double-byte
// character, so no lead-byte table is needed.
bool IsAbsolutePath(const std::string& path);

// A path as the system reads it when Windows starts, for a 32-bit program on
// 64-bit Windows: there the program sees the real 64-bit system directory
// (`seenSystemDirectory`, C:\Windows\system32) redirected to
// `realSystemDirectory` (C:\Windows\SysWOW64), but what it records to be done
// at the next start is carried out without redirection. A path in the system
// directory, or below it, is given in the real folder; every other path stays
// as it is. The system directory is compared without regard to the case of
// ASCII letters, and only where a backslash (or the end) follows it.
std::string PathAtStartUp(const std::string& path, const std::string& seenSystemDirectory,
                          const std::string& realSystemDirectory, const LeadBytes& leadBytes);

// A path that the registry view of the other bitness's programs holds, as
// this process reaches the file it names: those programs see their own
// system directory where this one sees `systemDirectory` (C:\Windows\system32),
// and this process reaches theirs as `otherSystemDirectory` (Sysnative from a
// 32-bit program, SysWOW64 from a 64-bit one). The rule of PathAtStartUp.
inline std::string PathForOtherBitness(const std::string& path, const std::string& systemDirectory,
                                       const std::string& otherSystemDirectory, const LeadBytes& leadBytes) {
    return PathAtStartUp(path, systemDirectory, otherSystemDirectory, leadBytes);
}

// True when the path holds a character that the system's file search takes
// as a wildcard: '*' and '?', and the DOS forms '<', '>' and '"'. None of them
// can stand in a file name (nor be the second byte of a double-byte
// character), so such a path names no file. The "?" of a "\\?\" prefix is
// no wildcard.
bool HoldsWildcard(const std::string& path);

// True when `text` (bytes or UTF-16) begins with the ASCII `prefix`, letter for letter.
template <typename Char>
bool StartsWithAscii(const std::basic_string<Char>& text, const char* prefix) {
    std::size_t i = 0;
    for (; prefix[i] != '\0'; ++i) {
        if (i >= text.size() || text[i] != static_cast<Char>(prefix[i])) return false;
    }
    return true;
}

// The extended-length ("\\?\") form of a full path, for the wide calls that
// reach paths of MAX_PATH characters or more: C:\x -> \\?\C:\x,
// \\server\share\x -> \\?\UNC\server\share\x; a path already in a
// device or extended form ("\\?\", "\\.\") stays as it is. The prefix turns
// off the system's tidying, so `fullPath` must already be full and tidy (the
// system's GetFullPathName gives that). A template, because the Windows side
// works on UTF-16 and the rule is the same.
template <typename Char>
std::basic_string<Char> ExtendedLengthForm(const std::basic_string<Char>& fullPath) {
    auto startsWith = [&](const char* prefix) { return StartsWithAscii(fullPath, prefix); };
    auto widen = [](const char* text) {
        std::basic_string<Char> wide;
        for (; *text; ++text) wide += static_cast<Char>(*text);
        return wide;
    };
    if (startsWith("\\\\?\\") || startsWith("\\\\.\\")) return fullPath;
    if (startsWith("\\\\")) return widen("\\\\?\\UNC\\") + fullPath.substr(2);
    return widen("\\\\?\\") + fullPath;
}

}  // namespace engine
