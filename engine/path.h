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

}  // namespace engine
