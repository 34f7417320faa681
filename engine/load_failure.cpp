#include "load_failure.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "message_format.h"
#include "path.h"
#include "program_file.h"
#include "texts.h"

namespace engine {

namespace {

// Larger files are no component the installer should read whole.
constexpr std::size_t kMaxFileBytes = 64u << 20;
// How far a chain of DLLs found beside the component is followed, and how many
// files one explanation reads at most: a crafted import table can name the
// same present DLL thousands of times, or thousands of them.
constexpr int kMaxChainDepth = 3;
constexpr std::size_t kMaxFilesRead = 64;

std::string MachineName(std::uint16_t machine) {
    switch (machine) {
    case kMachineI386: return text::MachineX86;
    case kMachineAmd64: return text::MachineX64;
    case kMachineArm: return text::MachineArm;
    case kMachineArm64: return text::MachineArm64;
    default: break;
    }
    return FormatText(text::MachineOther, {Hex(machine, 4)});
}

// A DLL name as the file spells it can hold any byte: in a line it shows as
// printable ASCII, anything else as '?', so it can neither break the line nor
// pair a stray lead byte with the text that follows.
std::string Shown(const std::string& name) {
    std::string shown = name;
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    }
    return shown;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    std::size_t i = 0;
    for (; prefix[i] != '\0'; ++i) {
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

class DependencySearch {
public:
    DependencySearch(Platform& platform, const std::string& componentPath) : platform_(platform) {
        // The loader looks for the component's imports, and theirs, in the
        // component's own folder and the system directory.
        folder_ = SplitPath(componentPath, platform.AnsiLeadBytes()).directory;
        systemDirectory_ = platform.ReadSystemDirectory();
    }

    // Appends to *chain, each after the link text, the DLL names from one of
    // `imports` down to the first that is not found; false when every one is.
    bool FindMissing(const std::vector<std::string>& imports, int depth, std::string* chain) {
        for (const std::string& name : imports) {
            std::string file;
            const bool found = Found(name, &file);
            if (found && (file.empty() || depth >= kMaxChainDepth || checked_.size() >= kMaxFilesRead ||
                          std::find(checked_.begin(), checked_.end(), file) != checked_.end())) {
                continue;
            }
            const std::size_t before = chain->size();
            *chain += text::LoadNeedsLink + Shown(name);
            if (!found) return true;
            std::string bytes;
            checked_.push_back(file);
            if (platform_.ReadFileBytes(file, kMaxFileBytes, &bytes) &&
                FindMissing(ReadProgramFile(bytes).imports, depth + 1, chain)) {
                return true;
            }
            chain->resize(before);
        }
        return false;
    }

private:
    // *file receives the file's path when a file was found (not for an API
    // set or a module the process holds already, whose own imports are met).
    bool Found(const std::string& name, std::string* file) {
        // A name that is a path would lead the search out of the two folders.
        if (name.find_first_of("\\/:") != std::string::npos) return false;
        if (StartsWithNoCase(name, "api-ms-") || StartsWithNoCase(name, "ext-ms-")) return true;
        if (platform_.IsModuleLoaded(name)) return true;
        *file = folder_.empty() ? name : JoinPath(folder_, name, platform_.AnsiLeadBytes());
        if (platform_.FileExists(*file)) return true;
        *file = JoinPath(systemDirectory_, name, platform_.AnsiLeadBytes());
        if (!systemDirectory_.empty() && platform_.FileExists(*file)) return true;
        file->clear();
        return false;
    }

    Platform& platform_;
    std::string folder_;
    std::string systemDirectory_;
    std::vector<std::string> checked_;  // files read already, by path
};

std::string SystemErrorLine(Platform& platform, std::uint32_t code) {
    std::string message = platform.SystemErrorText(code);
    // The system's texts end with a line break; a memo line holds none.
    for (char& c : message) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    while (!message.empty() && message.back() == ' ') message.pop_back();
    return FormatText(text::LoadSystemError, {std::to_string(code), message});
}

}  // namespace

std::string ExplainLoadFailure(Platform& platform, const std::string& path) {
    const std::uint32_t error = platform.LastLoadError();
    std::string bytes;
    if (!platform.ReadFileBytes(path, kMaxFileBytes, &bytes)) return SystemErrorLine(platform, error);

    const ProgramFile program = ReadProgramFile(bytes);
    switch (program.kind) {
    case ProgramFile::Kind::Empty: return FormatText(text::LoadEmptyFile, {path});
    case ProgramFile::Kind::NotAProgram: return FormatText(text::LoadNotAProgramFile, {path});
    case ProgramFile::Kind::Program:
    case ProgramFile::Kind::Dll: break;
    }
    if (program.machine != platform.ProcessMachine()) {
        return FormatText(text::LoadWrongMachine,
                          {path, MachineName(program.machine), MachineName(platform.ProcessMachine())});
    }
    if (program.kind == ProgramFile::Kind::Program) return FormatText(text::LoadProgramNotDll, {path});

    std::string line = path;
    if (DependencySearch(platform, path).FindMissing(program.imports, 1, &line)) return line + text::LoadNotFoundEnd;
    return SystemErrorLine(platform, error);
}

}  // namespace engine
