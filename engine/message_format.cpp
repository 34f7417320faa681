#include "message_format.h"

namespace engine {

std::string FormatText(const std::string& pattern, std::initializer_list<std::string> arguments) {
    std::string result;
    auto next = arguments.begin();
    std::size_t i = 0;
    while (i < pattern.size()) {
        if (next != arguments.end() && pattern.compare(i, 2, "%s") == 0) {
            result += *next++;
            i += 2;
        } else {
            result += pattern[i++];
        }
    }
    return result;
}

// Written out by hand: the C library's formatted printing would add a fifth to
// the shipped program.
std::string Hex(std::uint64_t value, int digits) {
    std::string hex;
    for (; value != 0 || static_cast<int>(hex.size()) < digits; value >>= 4) {
        hex.insert(hex.begin(), "0123456789ABCDEF"[value & 0xF]);
    }
    return "0x" + hex;
}

}  // namespace engine
