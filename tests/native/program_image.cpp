/*
 * Builds small PE files in memory, so that a reader of program files can be tested without a
 * linker. All sizes and addresses are worked out first, then a zero-filled string is patched at
 * fixed offsets, so a field that is not written reads as zero. The version resource is made before
 * the headers, because its section's address must go into it and its size into them. The tests in
 * program_file_test.cpp damage these images at offsets of their own, so a change of layout here
 * must be matched there.
 */
#include "program_image.h"

namespace fake {

namespace {

// Writes the low 16 bits of the value, low byte first, over existing bytes; the string never
// grows, so both positions must lie inside it.
void Put16(std::string& image, std::size_t at, std::uint32_t value) {
    image[at] = static_cast<char>(value & 0xFF);
    image[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

// Low half first: 0xFEEF04BD becomes BD 04 EF FE.
void Put32(std::string& image, std::size_t at, std::uint32_t value) {
    Put16(image, at, value & 0xFFFF);
    Put16(image, at + 2, value >> 16);
}

// A multiple of the unit stays as it is, zero included: 0x200 gives 0x200, 0x201 gives 0x400.
std::size_t RoundUp(std::size_t value, std::size_t unit) { return (value + unit - 1) / unit * unit; }

// The .rsrc section's bytes, for the section at address `rva`: three levels
// of directories (type, name, language) down to one data entry, then the
// VS_VERSIONINFO with its VS_FIXEDFILEINFO and no children.
std::string VersionResource(std::uint32_t rva, const engine::FileVersion& version) {
    std::string section(0x200, '\0');
    // A directory is a 16-byte header and one 8-byte entry, 0x18 bytes in all, which is why the
    // three stand at 0x00, 0x18 and 0x30 and the data entry follows at 0x48.
    auto directory = [&](std::size_t at, std::uint32_t id, std::uint32_t target) {
        Put16(section, at + 14, 1);  // one entry with an id
        Put32(section, at + 16, id);
        Put32(section, at + 20, target);
    };
    // The high bit of a target says that it leads to another directory; the language level leaves
    // it clear and so ends at the data entry.
    directory(0x00, 16, 0x80000000u | 0x18);    // RT_VERSION
    directory(0x18, 1, 0x80000000u | 0x30);     // VS_VERSION_INFO
    directory(0x30, 0x0411, 0x48);              // Japanese: the data entry
    // The 40 bytes before the fixed info are three 16-bit fields (6), the key in UTF-16 with its
    // terminator (32) and 2 of padding, to align it to 4 bytes.
    constexpr std::uint32_t kInfo = 0x58, kInfoSize = 40 + 52;
    // Unlike the directories' targets, which count from the section's start, this is an address
    // relative to the image.
    Put32(section, 0x48, rva + kInfo);
    Put32(section, 0x4C, kInfoSize);
    Put16(section, kInfo, kInfoSize);
    Put16(section, kInfo + 2, 52);
    const char key[] = "VS_VERSION_INFO";
    for (std::size_t i = 0; key[i] != '\0'; ++i) Put16(section, kInfo + 6 + 2 * i, static_cast<unsigned char>(key[i]));
    Put32(section, kInfo + 40, 0xFEEF04BDu);
    Put32(section, kInfo + 44, 0x00010000u);
    Put32(section, kInfo + 48, version.high);
    Put32(section, kInfo + 52, version.low);
    // A reader that took these fields for the file's version would show 99.99.99.99.
    Put32(section, kInfo + 56, 0x00630063u);  // product version 99.99.99.99
    Put32(section, kInfo + 60, 0x00630063u);
    return section;
}

}  // namespace

engine::FileVersion Version(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
    // Widened before the shift, as 65535 << 16 would overflow an int. Version(2, 1, 0, 5) gives
    // 0x00020001 and 0x00000005.
    return {static_cast<std::uint32_t>(a) << 16 | b, static_cast<std::uint32_t>(c) << 16 | d};
}

std::string ProgramImage(const ImageContents& contents) {
    // DOS header, PE header at 0x40, one section (.idata) at file offset 0x200
    // and address 0x1000: the import descriptors, then the DLL names; with a
    // version, a second section (.rsrc) after it.
    constexpr std::size_t kPe = 0x40, kRaw = 0x200;
    constexpr std::uint32_t kRva = 0x1000;
    // Sixteen directory entries of 8 bytes after 112 or 96 bytes of other fields.
    const std::size_t optionalSize = contents.pe32Plus ? 240 : 224;
    const std::size_t optional = kPe + 24;
    const std::size_t sectionTable = optional + optionalSize;
    // One descriptor more than there are imports: the zero one that ends the table.
    const std::size_t descriptors = (contents.imports.size() + 1) * 20;

    std::string names;
    std::vector<std::uint32_t> nameRvas;
    for (const std::string& name : contents.imports) {
        // Taken before the name is appended. With two imports the descriptors fill 60 bytes, so
        // the first name is at 0x103C; if that is KERNEL32.dll, 13 bytes with its zero, the second
        // is at 0x1049.
        nameRvas.push_back(static_cast<std::uint32_t>(kRva + descriptors + names.size()));
        names += name + '\0';
    }
    // The delay-load descriptors (32 bytes each, a zero one last) and their
    // names follow, after the zero bytes the import tables point at.
    constexpr std::uint64_t kImageBase = 0x10000000;
    const std::size_t delayDescriptors = descriptors + names.size() + 8;
    const std::size_t delayTable = contents.delayImports.empty() ? 0 : (contents.delayImports.size() + 1) * 32;
    std::string delayNames;
    std::vector<std::uint32_t> delayNameRvas;
    for (const std::string& name : contents.delayImports) {
        delayNameRvas.push_back(static_cast<std::uint32_t>(kRva + delayDescriptors + delayTable + delayNames.size()));
        delayNames += name + '\0';
    }
    const std::size_t rawSize = RoundUp(delayDescriptors + delayTable + delayNames.size(), 0x200);
    // Addresses advance by whole pages but the file does not: with a rawSize of 0x200 the
    // resources are at address 0x2000 and file offset 0x400.
    const std::uint32_t resourceRva = static_cast<std::uint32_t>(kRva + RoundUp(rawSize, 0x1000));
    const std::string resources = contents.version ? VersionResource(resourceRva, *contents.version) : std::string();
    std::string image(kRaw + rawSize, '\0');
    image += resources;

    image[0] = 'M';
    image[1] = 'Z';
    Put32(image, 0x3C, kPe);
    // The explicit length keeps the two zero bytes, at which a plain literal would end.
    image.replace(kPe, 4, std::string("PE\0\0", 4));
    Put16(image, kPe + 4, contents.machine);
    Put16(image, kPe + 6, contents.version ? 2 : 1);  // sections
    Put16(image, kPe + 20, static_cast<std::uint32_t>(optionalSize));
    Put16(image, kPe + 22, 0x0002 | (contents.dll ? 0x2000 : 0));  // executable image, DLL
    Put16(image, optional, contents.pe32Plus ? 0x20B : 0x10B);
    const std::size_t directories = optional + (contents.pe32Plus ? 112 : 96);
    Put32(image, directories - 4, 16);
    // Without imports the directory entry stays zero, although the empty descriptor still takes up
    // its 20 bytes.
    if (!contents.imports.empty()) {
        Put32(image, directories + 8, kRva);
        Put32(image, directories + 12, static_cast<std::uint32_t>(descriptors));
    }
    image.replace(sectionTable, 6, ".idata");
    Put32(image, sectionTable + 8, static_cast<std::uint32_t>(rawSize));
    Put32(image, sectionTable + 12, kRva);
    Put32(image, sectionTable + 16, static_cast<std::uint32_t>(rawSize));
    Put32(image, sectionTable + 20, kRaw);
    if (contents.version) {
        Put32(image, directories + 16, resourceRva);
        Put32(image, directories + 20, static_cast<std::uint32_t>(resources.size()));
        const std::size_t second = sectionTable + 40;
        image.replace(second, 5, ".rsrc");
        Put32(image, second + 8, static_cast<std::uint32_t>(resources.size()));
        Put32(image, second + 12, resourceRva);
        Put32(image, second + 16, static_cast<std::uint32_t>(resources.size()));
        Put32(image, second + 20, static_cast<std::uint32_t>(kRaw + rawSize));
    }
    // Each descriptor: lookup table, time stamp, forwarder chain, name, address
    // table. The tables point at the zero bytes after the names.
    const std::uint32_t emptyTable = static_cast<std::uint32_t>(kRva + descriptors + names.size());
    for (std::size_t i = 0; i < contents.imports.size(); ++i) {
        Put32(image, kRaw + 20 * i, emptyTable);
        Put32(image, kRaw + 20 * i + 12, nameRvas[i]);
        Put32(image, kRaw + 20 * i + 16, emptyTable);
    }
    image.replace(kRaw + descriptors, names.size(), names);
    if (!contents.delayImports.empty()) {
        Put32(image, directories + 8 * 13, static_cast<std::uint32_t>(kRva + delayDescriptors));
        Put32(image, directories + 8 * 13 + 4, static_cast<std::uint32_t>(delayTable));
        if (contents.delayByAddress) {
            if (contents.pe32Plus) {
                // The image base is 8 bytes wide here, and its upper half stays zero; in PE32 it
                // is 4 bytes, 4 further on.
                Put32(image, optional + 24, static_cast<std::uint32_t>(kImageBase));
            } else {
                Put32(image, optional + 28, static_cast<std::uint32_t>(kImageBase));
            }
        }
        for (std::size_t i = 0; i < contents.delayImports.size(); ++i) {
            const std::size_t at = kRaw + delayDescriptors + 32 * i;
            // Attribute 1 marks the descriptor's fields as relative to the image, 0 as full
            // addresses. A name at 0x1060 is then written as 0x10001060, and the reader must
            // subtract the image base.
            Put32(image, at, contents.delayByAddress ? 0 : 1);
            Put32(image, at + 4, static_cast<std::uint32_t>(delayNameRvas[i] + (contents.delayByAddress ? kImageBase : 0)));
        }
        image.replace(kRaw + delayDescriptors + delayTable, delayNames.size(), delayNames);
    }
    return image;
}

}  // namespace fake
