#include "program_image.h"

namespace fake {

namespace {

void Put16(std::string& image, std::size_t at, std::uint32_t value) {
    image[at] = static_cast<char>(value & 0xFF);
    image[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& image, std::size_t at, std::uint32_t value) {
    Put16(image, at, value & 0xFFFF);
    Put16(image, at + 2, value >> 16);
}

}  // namespace

std::string ProgramImage(const ImageContents& contents) {
    // DOS header, PE header at 0x40, one section (.idata) at file offset 0x200
    // and address 0x1000: the import descriptors, then the DLL names.
    constexpr std::size_t kPe = 0x40, kRaw = 0x200;
    constexpr std::uint32_t kRva = 0x1000;
    const std::size_t optionalSize = contents.pe32Plus ? 240 : 224;
    const std::size_t optional = kPe + 24;
    const std::size_t sectionTable = optional + optionalSize;
    const std::size_t descriptors = (contents.imports.size() + 1) * 20;

    std::string names;
    std::vector<std::uint32_t> nameRvas;
    for (const std::string& name : contents.imports) {
        nameRvas.push_back(static_cast<std::uint32_t>(kRva + descriptors + names.size()));
        names += name + '\0';
    }
    const std::size_t rawSize = (descriptors + names.size() + 8 + 0x1FF) & ~std::size_t{0x1FF};
    std::string image(kRaw + rawSize, '\0');

    image[0] = 'M';
    image[1] = 'Z';
    Put32(image, 0x3C, kPe);
    image.replace(kPe, 4, std::string("PE\0\0", 4));
    Put16(image, kPe + 4, contents.machine);
    Put16(image, kPe + 6, 1);  // sections
    Put16(image, kPe + 20, static_cast<std::uint32_t>(optionalSize));
    Put16(image, kPe + 22, 0x0002 | (contents.dll ? 0x2000 : 0));  // executable image, DLL
    Put16(image, optional, contents.pe32Plus ? 0x20B : 0x10B);
    const std::size_t directories = optional + (contents.pe32Plus ? 112 : 96);
    Put32(image, directories - 4, 16);
    if (!contents.imports.empty()) {
        Put32(image, directories + 8, kRva);
        Put32(image, directories + 12, static_cast<std::uint32_t>(descriptors));
    }
    image.replace(sectionTable, 6, ".idata");
    Put32(image, sectionTable + 8, static_cast<std::uint32_t>(rawSize));
    Put32(image, sectionTable + 12, kRva);
    Put32(image, sectionTable + 16, static_cast<std::uint32_t>(rawSize));
    Put32(image, sectionTable + 20, kRaw);
    // Each descriptor: lookup table, time stamp, forwarder chain, name, address
    // table. The tables point at the zero bytes after the names.
    const std::uint32_t emptyTable = static_cast<std::uint32_t>(kRva + descriptors + names.size());
    for (std::size_t i = 0; i < contents.imports.size(); ++i) {
        Put32(image, kRaw + 20 * i, emptyTable);
        Put32(image, kRaw + 20 * i + 12, nameRvas[i]);
        Put32(image, kRaw + 20 * i + 16, emptyTable);
    }
    image.replace(kRaw + descriptors, names.size(), names);
    return image;
}

}  // namespace fake
