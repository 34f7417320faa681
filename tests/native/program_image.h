// Program files made to measure for the tests: the smallest PE image that
// says what a test needs (processor, DLL or program, imported DLLs), laid out
// as the linkers lay theirs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fake {

struct ImageContents {
    std::uint16_t machine = 0x014C;  // x86
    bool dll = true;
    bool pe32Plus = false;  // the 64-bit optional header
    std::vector<std::string> imports;
};

std::string ProgramImage(const ImageContents& contents);

}  // namespace fake
