// Program files as hostile input: any bytes read as a DLL's headers, import
// tables (also the delay-load one) and version resource, and the explanations
// of a failed load built on them.
//
// What holds for every input B, with P = ReadProgramFile(B):
//   - P is Empty exactly when B is; not a program file, it has no processor
//     and no imports;
//   - every import name, delay-loaded ones too, is 1 to 255 bytes without a
//     NUL, and B holds it followed by a NUL (nothing is read from outside B);
//   - V = ReadFileVersion(B), where there is one, stands in B as a
//     VS_FIXEDFILEINFO does: the signature 0xFEEF04BD, its structure's
//     version, then V's two words; and B holds the key L"VS_VERSION_INFO";
//   - B cut short anywhere has V or no version, never another;
// and ExplainLoadFailure, on a machine where B is the component's file and
// the file of its first import beside it (a chain that may loop), answers one
// line that begins with the component's path or with the system-error text,
// and ExplainMissingDelayLoad, where it answers, one that begins with the path.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fake_platform.h"
#include "fuzz_input.h"
#include "load_failure.h"
#include "program_file.h"
#include "texts.h"

namespace {

const std::string kComponent = "C:\\comp\\quesvel.dll";

void CheckRead(const std::string& bytes) {
    const engine::ProgramFile program = engine::ReadProgramFile(bytes);
    FUZZ_CHECK((program.kind == engine::ProgramFile::Kind::Empty) == bytes.empty(), "empty");
    if (program.kind == engine::ProgramFile::Kind::Empty || program.kind == engine::ProgramFile::Kind::NotAProgram) {
        FUZZ_CHECK(program.machine == 0 && program.imports.empty() && program.delayImports.empty(),
                   "a non-program with a processor or imports");
    }
    for (const auto* names : {&program.imports, &program.delayImports}) {
        for (const std::string& name : *names) {
            FUZZ_CHECK(!name.empty() && name.size() <= 255 && name.find('\0') == std::string::npos,
                       "import name " + fuzz::Escaped(name));
            FUZZ_CHECK(bytes.find(name + '\0') != std::string::npos, "a name not in the file: " + fuzz::Escaped(name));
        }
    }
}

std::string Word(std::uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return bytes;
}

void CheckVersion(const std::string& bytes) {
    const std::optional<engine::FileVersion> version = engine::ReadFileVersion(bytes);
    if (version) {
        const std::string high = Word(version->high), low = Word(version->low);
        bool found = false;
        for (std::size_t at = bytes.find("\xBD\x04\xEF\xFE"); at != std::string::npos && !found;
             at = bytes.find("\xBD\x04\xEF\xFE", at + 1)) {
            found = bytes.compare(at + 8, 4, high) == 0 && bytes.compare(at + 12, 4, low) == 0;
        }
        FUZZ_CHECK(found, "a version not in the file: " + engine::VersionText(*version));
        FUZZ_CHECK(bytes.find(std::string("V\0S\0_\0V\0E\0R\0S\0I\0O\0N\0_\0I\0N\0F\0O\0\0\0", 32)) !=
                       std::string::npos,
                   "a version without its key");
    }
    for (const std::size_t cut : {bytes.size() / 2, bytes.size() - (bytes.empty() ? 0 : 1)}) {
        const std::optional<engine::FileVersion> shorter = engine::ReadFileVersion(bytes.substr(0, cut));
        FUZZ_CHECK(!shorter || (version && engine::CompareVersions(*shorter, *version) == 0),
                   "a cut at " + std::to_string(cut) + " reads " + engine::VersionText(*shorter));
    }
}

void CheckExplanation(const std::string& bytes) {
    fake::FakePlatform machine;
    machine.SetSystemDirectory("C:\\WINDOWS\\system32");
    machine.AddDirectory("C:\\WINDOWS\\system32");
    machine.AddFile(kComponent, bytes);
    const engine::ProgramFile program = engine::ReadProgramFile(bytes);
    if (!program.imports.empty() && program.imports[0].find_first_of("\\/:") == std::string::npos) {
        machine.AddFile("C:\\comp\\" + program.imports[0], bytes);
    }
    FUZZ_CHECK(!machine.LoadModule(kComponent), "the fake loaded a plain file");
    const std::string line = engine::ExplainLoadFailure(machine, kComponent);
    const std::string systemError = "Windows ";
    FUZZ_CHECK(line.compare(0, kComponent.size(), kComponent) == 0 ||
                   line.compare(0, systemError.size(), systemError) == 0,
               "line " + fuzz::Escaped(line));
    FUZZ_CHECK(line.find('\n') == std::string::npos && line.find('\r') == std::string::npos, "a line break");
    std::string delayLine;
    if (engine::ExplainMissingDelayLoad(machine, kComponent, &delayLine)) {
        FUZZ_CHECK(delayLine.compare(0, kComponent.size(), kComponent) == 0, "delay-load line " + fuzz::Escaped(delayLine));
        FUZZ_CHECK(delayLine.find('\n') == std::string::npos && delayLine.find('\r') == std::string::npos, "a line break");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CheckRead(bytes);
    CheckVersion(bytes);
    CheckExplanation(bytes);
    return 0;
}
