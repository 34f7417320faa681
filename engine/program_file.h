// What a Windows program file (a DLL or an EXE) says about itself, read from
// its bytes as data: which processor it is built for, whether it is a DLL, the
// DLLs it imports (also those it loads only when first used), and its
// version. The bytes may be anything (a damaged or hostile file): every
// offset and size is checked against them, and nothing is executed. Only the headers, the import tables and the version resource are
// read, a few pages at a time, so a large file costs no more memory than a
// small one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "file_version.h"
#include "platform.h"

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
    // Program and Dll: the file ends before its section table does, or before
    // the data of a section that the table lists (a copy cut short).
    bool truncated = false;
    // Program and Dll: the DLL names of the import table, in its order, as
    // written (any case); empty when there is none or it cannot be read.
    std::vector<std::string> imports;
    // Program and Dll: the DLL names of the delay-load import table, which
    // the program loads only when it first calls one of their functions (and
    // then fails where one is missing, long after it loaded); as above.
    std::vector<std::string> delayImports;
};

ProgramFile ReadProgramFile(DataFile& file);
ProgramFile ReadProgramFile(const std::string& bytes);

// The FileVersion of the file's VS_FIXEDFILEINFO, from its version resource
// (RT_VERSION, name 1), for a program file of any processor. None for a file
// without one, and for one whose headers, resource directory or version
// resource are damaged or cut short: such a file has no version to go by.
std::optional<FileVersion> ReadFileVersion(DataFile& file);
std::optional<FileVersion> ReadFileVersion(const std::string& bytes);
// The same for the file at `path`, opened as data; none where it cannot be opened.
std::optional<FileVersion> ReadFileVersion(Platform& platform, const std::string& path);

// Bytes in memory as a DataFile.
class MemoryFile : public DataFile {
public:
    explicit MemoryFile(std::string bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    bool ReadAt(std::uint64_t offset, std::size_t length, std::string* bytes) override;

private:
    std::string bytes_;
};

}  // namespace engine
