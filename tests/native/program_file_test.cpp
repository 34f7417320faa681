// Reading program files as data: the test components that the Windows builds
// made (real DLLs of both processors), files made to measure, and damaged ones.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "program_file.h"
#include "program_image.h"

namespace {

using engine::ProgramFile;
using engine::ReadProgramFile;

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

}  // namespace
