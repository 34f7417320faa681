#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace engine {

// Replaces each "%s" in `pattern`, in order, with the next argument; nothing else
// in the text changes. A "%s" without an argument left stays as it is, and
// arguments without a "%s" are ignored. Arguments are inserted as they are: a
// "%s" inside an argument is never expanded.
std::string FormatText(const std::string& pattern, std::initializer_list<std::string> arguments);

// "0x" and upper-case hexadecimal digits, at least `digits` of them:
// Hex(0xC0000005, 8) is "0xC0000005", Hex(0x14C, 4) is "0x014C".
std::string Hex(std::uint64_t value, int digits);

}  // namespace engine
