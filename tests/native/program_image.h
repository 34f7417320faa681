// Program files made to measure for the tests: the smallest PE image that
// says what a test needs (processor, DLL or program, imported and delay-loaded
// DLLs, a version resource), laid out as the linkers lay theirs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "file_version.h"

namespace fake {

struct ImageContents {
    std::uint16_t machine = 0x014C;  // x86
    bool dll = true;
    bool pe32Plus = false;  // the 64-bit optional header
    std::vector<std::string> imports;
    // A version resource (RT_VERSION, name 1, Japanese) whose VS_FIXEDFILEINFO
    // holds this file version, and the product version 99.99.99.99, which a
    // reader must not take for it; none: no resources at all.
    std::optional<engine::FileVersion> version;
    // Delay-load descriptors, after the imports' names; by default with
    // addresses relative to the image, as linkers write them now; with
    // `delayByAddress`, as old linkers wrote them: the image base (0x10000000)
    // added, and the descriptors' attributes 0.
    std::vector<std::string> delayImports;
    bool delayByAddress = false;
};

std::string ProgramImage(const ImageContents& contents);

// The version in the form the fixed file info holds it: Version(2, 1, 0, 5).
engine::FileVersion Version(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d);

}  // namespace fake
