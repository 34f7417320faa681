#include "program_file.h"

#include <cstddef>

namespace engine {

namespace {

// Little-endian reads that answer false instead of reading past the bytes.
class Bytes {
public:
    explicit Bytes(const std::string& bytes) : bytes_(bytes) {}

    bool U16(std::uint64_t offset, std::uint16_t* value) const {
        if (!Has(offset, 2)) return false;
        *value = static_cast<std::uint16_t>(At(offset) | At(offset + 1) << 8);
        return true;
    }
    bool U32(std::uint64_t offset, std::uint32_t* value) const {
        if (!Has(offset, 4)) return false;
        *value = static_cast<std::uint32_t>(At(offset) | At(offset + 1) << 8 | At(offset + 2) << 16) |
                 static_cast<std::uint32_t>(At(offset + 3)) << 24;
        return true;
    }
    // A NUL-terminated name of at most `limit` bytes, all of it inside the bytes.
    bool Name(std::uint64_t offset, std::size_t limit, std::string* name) const {
        name->clear();
        for (std::uint64_t at = offset; Has(at, 1) && name->size() <= limit; ++at) {
            char c = bytes_[static_cast<std::size_t>(at)];
            if (c == '\0') return !name->empty();
            name->push_back(c);
        }
        return false;
    }
    bool Has(std::uint64_t offset, std::uint64_t length) const {
        return offset <= bytes_.size() && length <= bytes_.size() - offset;
    }

private:
    std::uint32_t At(std::uint64_t offset) const {
        return static_cast<unsigned char>(bytes_[static_cast<std::size_t>(offset)]);
    }
    const std::string& bytes_;
};

struct Section {
    std::uint32_t virtualAddress;
    std::uint32_t virtualSize;
    std::uint32_t rawSize;
    std::uint32_t rawOffset;
};

// Where in the file the bytes of an address of the loaded image lie.
bool FileOffsetOf(const std::vector<Section>& sections, std::uint32_t rva, std::uint64_t* offset) {
    for (const Section& section : sections) {
        if (rva < section.virtualAddress) continue;
        std::uint64_t into = rva - section.virtualAddress;
        if (into < section.rawSize) {
            *offset = static_cast<std::uint64_t>(section.rawOffset) + into;
            return true;
        }
    }
    return false;
}

constexpr std::uint16_t kPe32 = 0x10B;
constexpr std::uint16_t kPe32Plus = 0x20B;
constexpr std::uint16_t kFileIsDll = 0x2000;  // IMAGE_FILE_DLL
constexpr std::size_t kMaxSections = 96;      // what the Windows loader accepts
constexpr std::size_t kMaxImports = 4096;
constexpr std::size_t kMaxNameLength = 255;

std::vector<std::string> ReadImports(const Bytes& file, std::uint64_t optionalHeader, std::uint16_t magic,
                                     std::uint64_t sectionTable, std::uint16_t sectionCount) {
    std::vector<std::string> imports;
    // The import table is entry 1 of the data directories, which follow the
    // fixed fields of the optional header.
    const std::uint64_t directories = optionalHeader + (magic == kPe32 ? 96 : 112);
    std::uint32_t directoryCount = 0, importRva = 0;
    if (!file.U32(directories - 4, &directoryCount) || directoryCount < 2 || !file.U32(directories + 8, &importRva) ||
        importRva == 0) {
        return imports;
    }
    std::vector<Section> sections;
    for (std::uint16_t i = 0; i < sectionCount && i < kMaxSections; ++i) {
        const std::uint64_t at = sectionTable + 40u * i;
        Section section{};
        if (!file.U32(at + 8, &section.virtualSize) || !file.U32(at + 12, &section.virtualAddress) ||
            !file.U32(at + 16, &section.rawSize) || !file.U32(at + 20, &section.rawOffset)) {
            break;
        }
        sections.push_back(section);
    }
    std::uint64_t descriptor = 0;
    if (!FileOffsetOf(sections, importRva, &descriptor)) return imports;
    // Descriptors of 20 bytes, up to one whose name and thunks are all zero.
    for (std::size_t i = 0; i < kMaxImports; ++i, descriptor += 20) {
        std::uint32_t lookup = 0, nameRva = 0, thunks = 0;
        if (!file.U32(descriptor, &lookup) || !file.U32(descriptor + 12, &nameRva) ||
            !file.U32(descriptor + 16, &thunks)) {
            break;
        }
        if (nameRva == 0 && thunks == 0 && lookup == 0) break;
        std::uint64_t nameOffset = 0;
        std::string name;
        if (!FileOffsetOf(sections, nameRva, &nameOffset) || !file.Name(nameOffset, kMaxNameLength, &name)) break;
        imports.push_back(name);
    }
    return imports;
}

}  // namespace

ProgramFile ReadProgramFile(const std::string& bytes) {
    ProgramFile program;
    if (bytes.empty()) {
        program.kind = ProgramFile::Kind::Empty;
        return program;
    }
    const Bytes file(bytes);
    std::uint32_t peOffset = 0, signature = 0;
    std::uint16_t optionalSize = 0, characteristics = 0, magic = 0, sectionCount = 0;
    if (bytes.compare(0, 2, "MZ") != 0 || !file.U32(0x3C, &peOffset) || !file.U32(peOffset, &signature) ||
        signature != 0x00004550 /* "PE\0\0" */) {
        return program;
    }
    const std::uint64_t fileHeader = static_cast<std::uint64_t>(peOffset) + 4;
    const std::uint64_t optionalHeader = fileHeader + 20;
    if (!file.U16(fileHeader, &program.machine) || !file.U16(fileHeader + 2, &sectionCount) ||
        !file.U16(fileHeader + 16, &optionalSize) || !file.U16(fileHeader + 18, &characteristics) ||
        !file.U16(optionalHeader, &magic) || (magic != kPe32 && magic != kPe32Plus)) {
        program.machine = 0;
        return program;
    }
    program.kind = (characteristics & kFileIsDll) ? ProgramFile::Kind::Dll : ProgramFile::Kind::Program;
    program.imports = ReadImports(file, optionalHeader, magic, optionalHeader + optionalSize, sectionCount);
    return program;
}

}  // namespace engine
