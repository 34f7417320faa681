#include "program_file.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace engine {

namespace {

constexpr std::size_t kPageSize = 4096;
constexpr std::size_t kPagesKept = 8;
// What one file may cost in reads: the headers and an import table of
// kMaxImports descriptors with their names take far less; a crafted table
// that scatters its names over a huge file stops here.
constexpr std::uint64_t kReadBudget = 1u << 20;

// Little-endian reads that answer false instead of reading past the bytes,
// through a few pages kept in memory.
class Bytes {
public:
    explicit Bytes(DataFile& file) : file_(file), size_(file.Size()) {}

    bool U16(std::uint64_t offset, std::uint16_t* value) {
        unsigned char b[2];
        if (!Read(offset, b, 2)) return false;
        *value = static_cast<std::uint16_t>(b[0] | b[1] << 8);
        return true;
    }
    bool U32(std::uint64_t offset, std::uint32_t* value) {
        unsigned char b[4];
        if (!Read(offset, b, 4)) return false;
        *value = static_cast<std::uint32_t>(b[0] | b[1] << 8 | b[2] << 16) | static_cast<std::uint32_t>(b[3]) << 24;
        return true;
    }
    // A NUL-terminated name of at most `limit` bytes, all of it inside the bytes.
    bool Name(std::uint64_t offset, std::size_t limit, std::string* name) {
        name->clear();
        unsigned char c = 0;
        for (std::uint64_t at = offset; name->size() <= limit && Read(at, &c, 1); ++at) {
            if (c == '\0') return !name->empty();
            name->push_back(static_cast<char>(c));
        }
        return false;
    }
    bool Has(std::uint64_t offset, std::uint64_t length) const {
        return offset <= size_ && length <= size_ - offset;
    }

private:
    struct Page {
        std::uint64_t index = ~std::uint64_t{0};
        std::string bytes;
    };

    bool Read(std::uint64_t offset, unsigned char* out, std::size_t length) {
        if (!Has(offset, length)) return false;
        for (std::size_t i = 0; i < length; ++i) {
            const Page* page = PageOf((offset + i) / kPageSize);
            const std::size_t at = static_cast<std::size_t>((offset + i) % kPageSize);
            if (!page || at >= page->bytes.size()) return false;
            out[i] = static_cast<unsigned char>(page->bytes[at]);
        }
        return true;
    }

    const Page* PageOf(std::uint64_t index) {
        for (const Page& page : pages_) {
            if (page.index == index) return &page;
        }
        const std::uint64_t offset = index * kPageSize;
        const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(kPageSize, size_ - offset));
        if (read_ + length > kReadBudget) return nullptr;
        read_ += length;
        Page& page = pages_[next_];
        next_ = (next_ + 1) % kPagesKept;
        page.index = ~std::uint64_t{0};
        if (!file_.ReadAt(offset, length, &page.bytes) || page.bytes.size() != length) return nullptr;
        page.index = index;
        return &page;
    }

    DataFile& file_;
    const std::uint64_t size_;
    std::array<Page, kPagesKept> pages_;
    std::size_t next_ = 0;
    std::uint64_t read_ = 0;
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

// The section table; *whole false when the file ends before the table does
// or before the data of a section it lists: a file cut short, which the
// loader cannot map.
std::vector<Section> ReadSections(Bytes& file, std::uint64_t fileSize, std::uint64_t sectionTable,
                                  std::uint16_t sectionCount, bool* whole) {
    *whole = true;
    std::vector<Section> sections;
    for (std::uint16_t i = 0; i < sectionCount && i < kMaxSections; ++i) {
        const std::uint64_t at = sectionTable + 40u * i;
        Section section{};
        if (!file.U32(at + 8, &section.virtualSize) || !file.U32(at + 12, &section.virtualAddress) ||
            !file.U32(at + 16, &section.rawSize) || !file.U32(at + 20, &section.rawOffset)) {
            *whole = false;
            break;
        }
        if (section.rawSize != 0 && static_cast<std::uint64_t>(section.rawOffset) + section.rawSize > fileSize) {
            *whole = false;
        }
        sections.push_back(section);
    }
    return sections;
}

std::vector<std::string> ReadImports(Bytes& file, std::uint64_t optionalHeader, std::uint16_t magic,
                                     const std::vector<Section>& sections) {
    std::vector<std::string> imports;
    // The import table is entry 1 of the data directories, which follow the
    // fixed fields of the optional header.
    const std::uint64_t directories = optionalHeader + (magic == kPe32 ? 96 : 112);
    std::uint32_t directoryCount = 0, importRva = 0;
    if (!file.U32(directories - 4, &directoryCount) || directoryCount < 2 || !file.U32(directories + 8, &importRva) ||
        importRva == 0) {
        return imports;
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

ProgramFile ReadProgramFile(DataFile& data) {
    ProgramFile program;
    if (data.Size() == 0) {
        program.kind = ProgramFile::Kind::Empty;
        return program;
    }
    Bytes file(data);
    std::uint32_t peOffset = 0, signature = 0;
    std::uint16_t mz = 0, optionalSize = 0, characteristics = 0, magic = 0, sectionCount = 0;
    if (!file.U16(0, &mz) || mz != 0x5A4D /* "MZ" */ || !file.U32(0x3C, &peOffset) ||
        !file.U32(peOffset, &signature) || signature != 0x00004550 /* "PE\0\0" */) {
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
    bool whole = true;
    const std::vector<Section> sections =
        ReadSections(file, data.Size(), optionalHeader + optionalSize, sectionCount, &whole);
    program.truncated = !whole;
    program.imports = ReadImports(file, optionalHeader, magic, sections);
    return program;
}

ProgramFile ReadProgramFile(const std::string& bytes) {
    MemoryFile file(bytes);
    return ReadProgramFile(file);
}

bool MemoryFile::ReadAt(std::uint64_t offset, std::size_t length, std::string* bytes) {
    if (offset > bytes_.size() || length > bytes_.size() - offset) return false;
    bytes->assign(bytes_, static_cast<std::size_t>(offset), length);
    return true;
}

}  // namespace engine
