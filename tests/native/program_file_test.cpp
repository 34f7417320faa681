// Reading program files as data: the test components that the Windows builds
// made (real DLLs of both processors), files made to measure, and damaged ones;
// their headers, imports and versions.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "program_file.h"
#include "program_image.h"

namespace {

using engine::FileVersion;
using engine::ProgramFile;
using engine::ReadFileVersion;
using engine::ReadProgramFile;
using fake::Version;

std::string Shown(const std::optional<FileVersion>& version) {
    return version ? engine::VersionText(*version) : "(none)";
}

std::string Contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool HasImport(const ProgramFile& program, const std::string& name) {
    for (const std::string& each : program.imports) {
        if (each.size() == name.size() &&
            std::equal(each.begin(), each.end(), name.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
            return true;
        }
    }
    return false;
}

#ifdef WINDOWS_BUILDS_DIR
TEST(ProgramFile, ReadsTheTestComponentsOfBothBuilds) {
    struct Case {
        const char* file;  // below the build folder
        ProgramFile::Kind kind;
        std::uint16_t machine;
        std::vector<std::string> imports;  // among those read
    } cases[] = {
        {"i686/tests/components/bin/quesvel.dll", ProgramFile::Kind::Dll, engine::kMachineI386, {"kernel32.dll", "advapi32.dll"}},
        {"x86_64/tests/components/bin/quesvel.dll", ProgramFile::Kind::Dll, engine::kMachineAmd64, {"kernel32.dll", "advapi32.dll"}},
        {"i686/tests/components/bin/quesvel_needs_marker.dll", ProgramFile::Kind::Dll, engine::kMachineI386, {"torvmark.dll"}},
        {"x86_64/tests/components/bin/quesvel_needs_link.dll", ProgramFile::Kind::Dll, engine::kMachineAmd64, {"torvlink.dll"}},
        {"i686/tests/components/bin/link/torvlink.dll", ProgramFile::Kind::Dll, engine::kMachineI386, {"torvmark.dll"}},
        {"i686/startup/install.exe", ProgramFile::Kind::Program, engine::kMachineI386, {"kernel32.dll", "user32.dll"}},
        {"x86_64/startup/install.exe", ProgramFile::Kind::Program, engine::kMachineAmd64, {"ole32.dll"}},
        {"i686/tests/components/bin/quesvel_not_a_dll.dll", ProgramFile::Kind::NotAProgram, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string bytes = Contents(std::string(WINDOWS_BUILDS_DIR) + "/" + c.file);
        ASSERT_FALSE(bytes.empty()) << "not built";
        ProgramFile program = ReadProgramFile(bytes);
        EXPECT_EQ(program.kind, c.kind);
        EXPECT_EQ(program.machine, c.machine);
        for (const std::string& name : c.imports) EXPECT_TRUE(HasImport(program, name)) << name;
        if (c.kind == ProgramFile::Kind::NotAProgram) EXPECT_TRUE(program.imports.empty());
    }
    // torvmark.dll loaded only when the class is made: among the delay-loaded
    // DLLs, not the imports.
    for (const char* file : {"i686/tests/components/bin/quesvel_delay_loads_marker.dll",
                             "x86_64/tests/components/bin/quesvel_delay_loads_marker.dll"}) {
        const ProgramFile program = ReadProgramFile(Contents(std::string(WINDOWS_BUILDS_DIR) + "/" + file));
        EXPECT_EQ(program.delayImports, std::vector<std::string>{"torvmark.dll"}) << file;
        EXPECT_FALSE(HasImport(program, "torvmark.dll")) << file;
    }
}

// The stand-ins of the component with version resources, as windres builds
// them (the string table and translation after the fixed file info, a
// product version of 7.0.0.0 unlike the file's), and the sample without one.
TEST(FileVersion, ReadsTheTestComponentsOfBothBuilds) {
    const struct {
        const char* file;  // below the build folder
        const char* version;
    } cases[] = {
        {"i686/tests/components/bin/quesvel_1_0_0_0.dll", "1.0.0.0"},
        {"i686/tests/components/bin/quesvel_2_1_0_5.dll", "2.1.0.5"},
        {"x86_64/tests/components/bin/quesvel_1_0_0_0.dll", "1.0.0.0"},
        {"x86_64/tests/components/bin/quesvel_2_1_0_5.dll", "2.1.0.5"},
        {"i686/tests/components/bin/quesvel.dll", "(none)"},
        {"x86_64/tests/components/bin/quesvel.dll", "(none)"},
    };
    for (const auto& c : cases) {
        const std::string bytes = Contents(std::string(WINDOWS_BUILDS_DIR) + "/" + c.file);
        ASSERT_FALSE(bytes.empty()) << c.file << " not built";
        EXPECT_EQ(Shown(ReadFileVersion(bytes)), c.version) << c.file;
    }
}

// Cut anywhere, a real DLL has its own version or none: never a fault, never another.
TEST(FileVersion, CutsOfARealDllGiveItsVersionOrNone) {
    const std::string whole = Contents(std::string(WINDOWS_BUILDS_DIR) + "/i686/tests/components/bin/quesvel_2_1_0_5.dll");
    ASSERT_FALSE(whole.empty()) << "not built";
    for (std::size_t length = 0; length <= whole.size(); length += (length < 4096 ? 1 : 61)) {
        const std::string shown = Shown(ReadFileVersion(whole.substr(0, length)));
        if (shown != "(none)") ASSERT_EQ(shown, "2.1.0.5") << "cut at " << length;
    }
    EXPECT_EQ(Shown(ReadFileVersion(whole)), "2.1.0.5");
}

// Every cut of a real DLL reads without a fault (the sanitized run checks the
// memory), and a cut never invents a name that the whole file does not hold.
TEST(ProgramFile, CutsOfARealDllReadSafely) {
    const std::string whole = Contents(std::string(WINDOWS_BUILDS_DIR) + "/x86_64/tests/components/bin/quesvel_needs_link.dll");
    ASSERT_FALSE(whole.empty()) << "not built";
    const ProgramFile full = ReadProgramFile(whole);
    for (std::size_t length = 0; length < whole.size(); length += (length < 4096 ? 1 : 61)) {
        ProgramFile cut = ReadProgramFile(whole.substr(0, length));
        if (length == 0) EXPECT_EQ(cut.kind, ProgramFile::Kind::Empty);
        // Cut inside its headers or its section table, before any section's
        // data: a copy cut there must never pass for one that can load.
        if (length < 0x400 && cut.kind == ProgramFile::Kind::Dll) EXPECT_TRUE(cut.truncated) << length;
        for (const std::string& name : cut.imports) EXPECT_TRUE(HasImport(full, name)) << name << " at " << length;
    }
}
#endif

TEST(ProgramFile, ReadsWhatAnImageSays) {
    const struct {
        fake::ImageContents contents;
        ProgramFile::Kind kind;
    } cases[] = {
        {{engine::kMachineI386, true, false, {"KERNEL32.dll", "torvlink.dll"}}, ProgramFile::Kind::Dll},
        {{engine::kMachineAmd64, true, true, {"ADVAPI32.dll"}}, ProgramFile::Kind::Dll},
        {{engine::kMachineArm64, true, true, {}}, ProgramFile::Kind::Dll},
        {{engine::kMachineI386, false, false, {"USER32.dll"}}, ProgramFile::Kind::Program},
    };
    for (const auto& c : cases) {
        ProgramFile program = ReadProgramFile(fake::ProgramImage(c.contents));
        EXPECT_EQ(program.kind, c.kind);
        EXPECT_EQ(program.machine, c.contents.machine);
        EXPECT_EQ(program.imports, c.contents.imports);
    }
}

// The DLLs it loads only when first used: by addresses relative to the
// image, as linkers write them now, and by the image's own addresses, as
// old ones did; apart from the DLLs it imports.
TEST(ProgramFile, ReadsTheDelayLoadedDllsOfEitherForm) {
    for (bool pe32Plus : {false, true}) {
        for (bool byAddress : {false, true}) {
            fake::ImageContents contents{pe32Plus ? engine::kMachineAmd64 : engine::kMachineI386, true, pe32Plus,
                                         {"KERNEL32.dll"}};
            contents.delayImports = {"torvmark.dll", "USER32.dll"};
            contents.delayByAddress = byAddress;
            const ProgramFile program = ReadProgramFile(fake::ProgramImage(contents));
            EXPECT_EQ(program.imports, std::vector<std::string>{"KERNEL32.dll"}) << pe32Plus << byAddress;
            EXPECT_EQ(program.delayImports, contents.delayImports) << pe32Plus << byAddress;
        }
    }
}

TEST(ProgramFile, DamagedDelayImportsAreNone) {
    fake::ImageContents contents{engine::kMachineI386, true, false, {}};
    contents.delayImports = {"torvmark.dll"};
    const std::string good = fake::ProgramImage(contents);
    ASSERT_EQ(ReadProgramFile(good).delayImports, contents.delayImports);
    auto patched = [&](std::size_t at, const std::string& bytes) {
        std::string image = good;
        image.replace(at, bytes.size(), bytes);
        return image;
    };
    const std::size_t directory = 0x40 + 24 + 96 + 13 * 8;
    const std::size_t descriptor = 0x200 + 20 + 8;  // after the empty import table's descriptor and its zeros
    const std::string far("\xF0\xFF\xFF\x7F", 4);
    // The table outside every section; its name outside every section; a name
    // by address (attributes 0) that lies below the image base.
    std::string belowBase = patched(descriptor, std::string(4, '\0'));
    belowBase.replace(0x40 + 24 + 28, 4, std::string("\0\0\0\x10", 4));
    for (const std::string& image : {patched(directory, far), patched(descriptor + 4, far), belowBase}) {
        const ProgramFile program = ReadProgramFile(image);
        EXPECT_EQ(program.kind, ProgramFile::Kind::Dll);
        EXPECT_TRUE(program.delayImports.empty());
    }
}

TEST(ProgramFile, DamagedHeadersAreNoProgramAndDamagedImportsAreNone) {
    const std::string good = fake::ProgramImage({engine::kMachineI386, true, false, {"torvmark.dll"}});
    auto patched = [&](std::size_t at, const std::string& bytes) {
        std::string image = good;
        image.replace(at, bytes.size(), bytes);
        return image;
    };
    const std::string far("\xF0\xFF\xFF\x7F", 4);  // an offset or address far past the file
    // Headers: every one of these is no program file at all.
    for (const std::string& image : {std::string("MZ"), std::string("ZM") + good.substr(2), patched(0x3C, far),
                                     patched(0x40, "NE"), patched(0x40 + 24, "\x07\x01"),
                                     good.substr(0, 0x40 + 24)}) {
        ProgramFile program = ReadProgramFile(image);
        EXPECT_EQ(program.kind, ProgramFile::Kind::NotAProgram);
        EXPECT_TRUE(program.imports.empty());
    }
    // The import table outside every section, or a name running off the end of
    // the file: the headers still say what the file is; the names that cannot
    // be read are left out.
    const std::size_t directories = 0x40 + 24 + 96;
    const std::size_t nameAt = 0x200 + 40;
    const std::string unterminated = good.substr(0, nameAt) + "torvmark.dll";
    for (const std::string& image : {patched(directories + 8, far), unterminated}) {
        ProgramFile program = ReadProgramFile(image);
        EXPECT_EQ(program.kind, ProgramFile::Kind::Dll);
        EXPECT_TRUE(program.imports.empty());
    }
    // Cut in the middle of the section table (whole headers before it): cut short.
    const std::size_t sectionTable = directories + 16 * 8;
    for (std::size_t length : {sectionTable, sectionTable + 12, sectionTable + 39}) {
        ProgramFile program = ReadProgramFile(good.substr(0, length));
        EXPECT_EQ(program.kind, ProgramFile::Kind::Dll) << length;
        EXPECT_TRUE(program.truncated) << length;
    }
}

TEST(FileVersion, ReadsTheFixedFileInfoOfAnyProgramFile) {
    const struct {
        fake::ImageContents contents;
        const char* version;
    } cases[] = {
        {{engine::kMachineI386, true, false, {"KERNEL32.dll"}, Version(2, 1, 0, 5)}, "2.1.0.5"},
        {{engine::kMachineI386, true, false, {}, Version(65535, 65535, 65535, 65535)}, "65535.65535.65535.65535"},
        {{engine::kMachineI386, true, false, {}, Version(0, 0, 0, 0)}, "0.0.0.0"},
        // Another processor's file, and a program: the version is read all the same.
        {{engine::kMachineAmd64, true, true, {"ADVAPI32.dll"}, Version(10, 0, 19041, 1)}, "10.0.19041.1"},
        {{engine::kMachineArm64, true, true, {}, Version(3, 2, 1, 0)}, "3.2.1.0"},
        {{engine::kMachineI386, false, false, {"USER32.dll"}, Version(1, 0, 0, 0)}, "1.0.0.0"},
        {{engine::kMachineI386, true, false, {"KERNEL32.dll"}, std::nullopt}, "(none)"},
    };
    for (const auto& c : cases) {
        const std::string image = fake::ProgramImage(c.contents);
        EXPECT_EQ(Shown(ReadFileVersion(image)), c.version);
        // The resource changes nothing else the file says.
        EXPECT_EQ(ReadProgramFile(image).imports, c.contents.imports);
    }
    for (const std::string& bytes : {std::string(), std::string("MZ"), std::string("<html>404</html>")}) {
        EXPECT_EQ(Shown(ReadFileVersion(bytes)), "(none)");
    }
}

// A damaged resource is no version, whichever part of it is wrong; a cut
// anywhere gives the version or none.
TEST(FileVersion, DamagedOrCutResourcesHaveNone) {
    const std::string good = fake::ProgramImage({engine::kMachineI386, true, false, {}, Version(2, 1, 0, 5)});
    ASSERT_EQ(Shown(ReadFileVersion(good)), "2.1.0.5");
    // The layout of program_image.cpp: the resource section after the first,
    // its data entry at 0x48 and the VS_VERSIONINFO at 0x58 within it.
    const std::size_t info = good.find(std::string("V\0S\0_\0V\0", 8)) - 6;
    const std::size_t resources = info - 0x58;
    const std::size_t directories = 0x40 + 24 + 96;
    auto patched = [&](std::size_t at, const std::string& bytes) {
        std::string image = good;
        image.replace(at, bytes.size(), bytes);
        return image;
    };
    const std::string far("\xF0\xFF\xFF\x7F", 4);
    const struct {
        const char* name;
        std::string image;
    } cases[] = {
        {"no resource directory entry", patched(directories - 4, std::string("\x02\0\0\0", 4))},
        {"resource table outside every section", patched(directories + 16, far)},
        {"no RT_VERSION", patched(resources + 16, std::string("\x0E\0\0\0", 4))},
        {"no name 1", patched(resources + 0x18 + 16, std::string("\x02\0\0\0", 4))},
        {"a name instead of an id", patched(resources + 16, std::string("\x10\0\0\x80", 4))},
        {"a data entry where a directory belongs", patched(resources + 20, std::string("\x48\0\0\0", 4))},
        {"a directory where the data entry belongs", patched(resources + 0x30 + 20, std::string("\0\0\0\x80", 4))},
        {"a directory that leads back to the root", patched(resources + 0x18 + 20, std::string("\0\0\0\x80", 4))},
        {"entries past the end of the file", patched(resources + 12, std::string("\xFF\xFF", 2))},
        {"data outside every section", patched(resources + 0x48, far)},
        {"data entry smaller than the fixed info", patched(resources + 0x4C, std::string("\x50\0\0\0", 4))},
        {"length too short", patched(info, std::string("\x28\0", 2))},
        {"length past the data entry's size", patched(info, std::string("\x00\x10", 2))},
        {"no fixed info as the value", patched(info + 2, std::string("\0\0", 2))},
        {"another key", patched(info + 6, std::string("X", 1))},
        {"wrong signature", patched(info + 40, std::string("\xBE", 1))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Shown(ReadFileVersion(c.image)), "(none)") << c.name;
        EXPECT_EQ(ReadProgramFile(c.image).kind, ProgramFile::Kind::Dll) << c.name;
    }
    for (std::size_t length = 0; length <= good.size(); ++length) {
        const std::string shown = Shown(ReadFileVersion(good.substr(0, length)));
        EXPECT_EQ(shown, length >= info + 40 + 16 ? "2.1.0.5" : "(none)") << "cut at " << length;
    }
}

}  // namespace
