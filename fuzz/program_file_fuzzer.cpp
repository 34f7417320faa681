// Program files as hostile input: any bytes read as a DLL's headers and import
// table, and the explanation of a failed load built on them.
//
// What holds for every input B, with P = ReadProgramFile(B):
//   - P is Empty exactly when B is; not a program file, it has no processor
//     and no imports;
//   - every import name is 1 to 255 bytes without a NUL, and B holds it
//     followed by a NUL (nothing is read from outside B);
// and ExplainLoadFailure, on a machine where B is the component's file and
// the file of its first import beside it (a chain that may loop), answers one
// line that begins with the component's path or with the system-error text.
#include <cstddef>
#include <cstdint>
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
        FUZZ_CHECK(program.machine == 0 && program.imports.empty(), "a non-program with a processor or imports");
    }
    for (const std::string& name : program.imports) {
        FUZZ_CHECK(!name.empty() && name.size() <= 255 && name.find('\0') == std::string::npos,
                   "import name " + fuzz::Escaped(name));
        FUZZ_CHECK(bytes.find(name + '\0') != std::string::npos, "a name not in the file: " + fuzz::Escaped(name));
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
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CheckRead(bytes);
    CheckExplanation(bytes);
    return 0;
}
