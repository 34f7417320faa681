// What a Windows program file (a DLL or an EXE) says about itself, read from
// its bytes as data: which processor it is built for, whether it is a DLL, and
// the DLLs it imports. The bytes may be anything (a damaged or hostile file):
// every offset and size is checked against them, and nothing is executed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// IMAGE_FILE_MACHINE_* values of the PE file header.
constexpr std::uint16_t kMachineI386 = 0x014C;
constexpr std::uint16_t kMachineAmd64 = 0x8664;
constexpr std::uint16_t kMachineArm = 0x01C4;
constexpr std::uint16_t kMachineArm64 = 0xAA64;

struct ProgramFile {
    enum class Kind {
        Empty,        // no bytes at all
        NotAProgram,  // no MZ and PE headers that hold together
        Program,      // an EXE: a program, not a DLL
        Dll,
    };
    Kind kind = Kind::NotAProgram;
    std::uint16_t machine = 0;  // Program and Dll: the processor it is built for
    // Program and Dll: the DLL names of the import table, in its order, as
    // written (any case); empty when there is none or it cannot be read.
    std::vector<std::string> imports;
};

ProgramFile ReadProgramFile(const std::string& bytes);

}  // namespace engine
