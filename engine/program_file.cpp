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

// What the headers say, read once for each question asked of a file.
struct Headers {
    std::uint16_t machine = 0;
    std::uint16_t characteristics = 0;
    std::uint16_t magic = 0;
    std::uint64_t optionalHeader = 0;
    std::uint64_t imageBase = 0;
    std::vector<Section> sections;
    bool whole = true;
};

// False for a file without MZ and PE headers that hold together.
bool ReadHeaders(Bytes& file, std::uint64_t fileSize, Headers* headers) {
    std::uint32_t peOffset = 0, signature = 0;
    std::uint16_t mz = 0, optionalSize = 0, sectionCount = 0;
    if (!file.U16(0, &mz) || mz != 0x5A4D /* "MZ" */ || !file.U32(0x3C, &peOffset) ||
        !file.U32(peOffset, &signature) || signature != 0x00004550 /* "PE\0\0" */) {
        return false;
    }
    const std::uint64_t fileHeader = static_cast<std::uint64_t>(peOffset) + 4;
    headers->optionalHeader = fileHeader + 20;
    if (!file.U16(fileHeader, &headers->machine) || !file.U16(fileHeader + 2, &sectionCount) ||
        !file.U16(fileHeader + 16, &optionalSize) || !file.U16(fileHeader + 18, &headers->characteristics) ||
        !file.U16(headers->optionalHeader, &headers->magic) ||
        (headers->magic != kPe32 && headers->magic != kPe32Plus)) {
        return false;
    }
    // The image base: 32 bits at 28 in a PE32 header, 64 bits at 24 in a PE32+ one.
    std::uint32_t low = 0, high = 0;
    if (headers->magic == kPe32 ? file.U32(headers->optionalHeader + 28, &low)
                                : file.U32(headers->optionalHeader + 24, &low) &&
                                      file.U32(headers->optionalHeader + 28, &high)) {
        headers->imageBase = static_cast<std::uint64_t>(high) << 32 | low;
    }
    headers->sections =
        ReadSections(file, fileSize, headers->optionalHeader + optionalSize, sectionCount, &headers->whole);
    return true;
}

// Where data directory `index` of the optional header lies in the file, and
// its size; false where the file has no such entry or it lies in no section.
bool DataDirectory(Bytes& file, const Headers& headers, std::uint32_t index, std::uint64_t* offset,
                   std::uint32_t* rva = nullptr, std::uint32_t* size = nullptr) {
    // The data directories follow the fixed fields of the optional header.
    const std::uint64_t directories = headers.optionalHeader + (headers.magic == kPe32 ? 96 : 112);
    std::uint32_t directoryCount = 0, address = 0, length = 0;
    if (!file.U32(directories - 4, &directoryCount) || directoryCount <= index ||
        !file.U32(directories + 8u * index, &address) || !file.U32(directories + 8u * index + 4, &length) ||
        address == 0) {
        return false;
    }
    if (rva) *rva = address;
    if (size) *size = length;
    return FileOffsetOf(headers.sections, address, offset);
}

constexpr std::uint32_t kImportDirectory = 1;
constexpr std::uint32_t kResourceDirectory = 2;

std::vector<std::string> ReadImports(Bytes& file, const Headers& headers) {
    std::vector<std::string> imports;
    std::uint64_t descriptor = 0;
    if (!DataDirectory(file, headers, kImportDirectory, &descriptor)) return imports;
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
        if (!FileOffsetOf(headers.sections, nameRva, &nameOffset) || !file.Name(nameOffset, kMaxNameLength, &name)) break;
        imports.push_back(name);
    }
    return imports;
}

constexpr std::uint32_t kDelayImportDirectory = 13;
constexpr std::uint32_t kDelayRvaBased = 1;  // dlattrRva: the descriptor holds addresses relative to the image

// The delay-load descriptors of 32 bytes: attributes, then the DLL's name;
// as many as the directory's size holds, up to one whose name is zero.
// Linkers of old wrote addresses of the loaded image (the image base added)
// instead of relative ones: those are made relative again.
std::vector<std::string> ReadDelayImports(Bytes& file, const Headers& headers) {
    std::vector<std::string> imports;
    std::uint64_t descriptor = 0;
    std::uint32_t size = 0;
    if (!DataDirectory(file, headers, kDelayImportDirectory, &descriptor, nullptr, &size)) return imports;
    for (std::size_t i = 0; i < kMaxImports && i < size / 32; ++i, descriptor += 32) {
        std::uint32_t attributes = 0, nameAddress = 0;
        if (!file.U32(descriptor, &attributes) || !file.U32(descriptor + 4, &nameAddress) || nameAddress == 0) break;
        std::uint64_t nameRva = nameAddress;
        if ((attributes & kDelayRvaBased) == 0) {
            if (nameRva < headers.imageBase) break;
            nameRva -= headers.imageBase;
        }
        std::uint64_t nameOffset = 0;
        std::string name;
        if (nameRva > 0xFFFFFFFFu || !FileOffsetOf(headers.sections, static_cast<std::uint32_t>(nameRva), &nameOffset) ||
            !file.Name(nameOffset, kMaxNameLength, &name)) {
            break;
        }
        imports.push_back(name);
    }
    return imports;
}

constexpr std::uint32_t kVersionResourceType = 16;  // RT_VERSION
constexpr std::uint32_t kVersionResourceName = 1;   // VS_VERSION_INFO
constexpr std::uint32_t kSubdirectory = 0x80000000u;
constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BDu;
constexpr std::size_t kFixedInfoSize = 52;  // sizeof(VS_FIXEDFILEINFO)

// The entry of the resource directory at `directory` (an offset into the
// resource section, `base` in the file) whose numeric id is `id`, or with
// `id` 0 the first one that has a numeric id; its offset into the section and
// whether it leads to a further directory.
bool ResourceEntry(Bytes& file, std::uint64_t base, std::uint32_t directory, std::uint32_t id, std::uint32_t* target,
                   bool* isDirectory) {
    std::uint16_t named = 0, numbered = 0;
    if (!file.U16(base + directory + 12, &named) || !file.U16(base + directory + 14, &numbered)) return false;
    // Named entries come first; those with ids follow, sorted by id.
    for (std::uint32_t i = named; i < static_cast<std::uint32_t>(named) + numbered; ++i) {
        const std::uint64_t entry = base + directory + 16 + 8u * i;
        std::uint32_t name = 0, offset = 0;
        if (!file.U32(entry, &name) || !file.U32(entry + 4, &offset)) return false;
        if (name & kSubdirectory) continue;  // a name after all: not what is looked for
        if (id != 0 && name != id) continue;
        *target = offset & ~kSubdirectory;
        *isDirectory = (offset & kSubdirectory) != 0;
        return true;
    }
    return false;
}

// The file version of the VS_VERSIONINFO resource, found as the system finds
// it: type RT_VERSION, name 1, the lowest language (the neutral one where it
// is there).
std::optional<FileVersion> ReadVersion(Bytes& file, const Headers& headers) {
    std::uint64_t base = 0;
    if (!DataDirectory(file, headers, kResourceDirectory, &base)) return std::nullopt;
    std::uint32_t names = 0, languages = 0, dataEntry = 0;
    bool isDirectory = false;
    if (!ResourceEntry(file, base, 0, kVersionResourceType, &names, &isDirectory) || !isDirectory ||
        !ResourceEntry(file, base, names, kVersionResourceName, &languages, &isDirectory) || !isDirectory ||
        !ResourceEntry(file, base, languages, 0, &dataEntry, &isDirectory) || isDirectory) {
        return std::nullopt;
    }
    std::uint32_t dataRva = 0, dataSize = 0;
    std::uint64_t data = 0;
    if (!file.U32(base + dataEntry, &dataRva) || !file.U32(base + dataEntry + 4, &dataSize) ||
        !FileOffsetOf(headers.sections, dataRva, &data)) {
        return std::nullopt;
    }
    // VS_VERSIONINFO: its length, the length of its value, its type, the key
    // L"VS_VERSION_INFO" with its NUL, padding to 32 bits, then the value: a
    // VS_FIXEDFILEINFO. Every part of it must lie within the resource.
    static const char16_t kKey[] = u"VS_VERSION_INFO";
    constexpr std::uint32_t kValueOffset = 40;
    std::uint16_t length = 0, valueLength = 0;
    if (dataSize < kValueOffset + kFixedInfoSize || !file.U16(data, &length) || !file.U16(data + 2, &valueLength) ||
        length < kValueOffset + kFixedInfoSize || length > dataSize || valueLength < kFixedInfoSize) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < sizeof kKey / sizeof kKey[0]; ++i) {
        std::uint16_t c = 0;
        if (!file.U16(data + 6 + 2 * i, &c) || c != kKey[i]) return std::nullopt;
    }
    std::uint32_t signature = 0;
    FileVersion version;
    if (!file.U32(data + kValueOffset, &signature) || signature != kFixedInfoSignature ||
        !file.U32(data + kValueOffset + 8, &version.high) || !file.U32(data + kValueOffset + 12, &version.low)) {
        return std::nullopt;
    }
    return version;
}

}  // namespace

ProgramFile ReadProgramFile(DataFile& data) {
    ProgramFile program;
    if (data.Size() == 0) {
        program.kind = ProgramFile::Kind::Empty;
        return program;
    }
    Bytes file(data);
    Headers headers;
    if (!ReadHeaders(file, data.Size(), &headers)) return program;
    program.kind = (headers.characteristics & kFileIsDll) ? ProgramFile::Kind::Dll : ProgramFile::Kind::Program;
    program.machine = headers.machine;
    program.truncated = !headers.whole;
    program.imports = ReadImports(file, headers);
    program.delayImports = ReadDelayImports(file, headers);
    return program;
}

std::optional<FileVersion> ReadFileVersion(DataFile& data) {
    Bytes file(data);
    Headers headers;
    if (data.Size() == 0 || !ReadHeaders(file, data.Size(), &headers)) return std::nullopt;
    return ReadVersion(file, headers);
}

std::optional<FileVersion> ReadFileVersion(const std::string& bytes) {
    MemoryFile file(bytes);
    return ReadFileVersion(file);
}

std::optional<FileVersion> ReadFileVersion(Platform& platform, const std::string& path) {
    std::unique_ptr<DataFile> file = platform.OpenDataFile(path);
    return file ? ReadFileVersion(*file) : std::nullopt;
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
