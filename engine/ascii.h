// Case rules of the ASCII letters alone, as the system applies them to the
// names it compares without case (switches, environment variable names).
#pragma once

#include <string>

namespace engine {

// `text` with A-Z made a-z; every other byte, also of a double-byte
// character, stays as it is.
inline std::string LowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace engine
