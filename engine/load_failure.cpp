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

constexpr std::uint32_t kErrorModuleNotFound = 126;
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

ProgramFile ReadProgram(Platform& platform, const std::string& path, bool* read) {
    std::unique_ptr<DataFile> file = platform.OpenDataFile(path);
    *read = file != nullptr;
    return file ? ReadProgramFile(*file) : ProgramFile{};
}

// The line for a file that cannot load whatever else is there; empty for one that may.
std::string UnloadableLine(Platform& platform, const std::string& path, const ProgramFile& program) {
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
    return {};
}

class DependencySearch {
public:
    enum class Finding { AllFound, Missing, WrongMachine, Undecided };

    DependencySearch(Platform& platform, const std::string& componentPath) : platform_(platform) {
        // The loader looks for the component's imports, and theirs, in the
        // component's own folder and the system directory.
        folder_ = SplitPath(componentPath, platform.AnsiLeadBytes()).directory;
        systemDirectory_ = platform.ReadSystemDirectory();
    }

    // Looks through the imports of `importer` for the first that keeps it from
    // loading. *chain ends with the importer's name (or path); for Missing and
    // WrongMachine it is extended by the link text and the names down to the
    // one that is missing, and *file names the wrong machine's file.
    Finding Search(const std::string& importer, const std::vector<std::string>& imports, int depth,
                   std::string* chain, std::string* file, std::uint16_t* machine) {
        for (const std::string& name : imports) {
            std::string found;
            if (!Found(name, &found)) {
                // A name that the importer's manifest takes from an assembly is there.
                switch (platform_.SideBySideRedirection(importer, name)) {
                case SideBySide::Redirected: continue;
                case SideBySide::Unknown: return Finding::Undecided;
                case SideBySide::NotRedirected: break;
                }
                *chain += text::LoadNeedsLink + Shown(name);
                return Finding::Missing;
            }
            if (found.empty() || checked_.size() >= kMaxFilesRead ||
                std::find(checked_.begin(), checked_.end(), found) != checked_.end()) {
                continue;
            }
            checked_.push_back(found);
            bool read = false;
            const ProgramFile program = ReadProgram(platform_, found, &read);
            if (!read) continue;
            if (program.machine != platform_.ProcessMachine()) {
                // Told as it is, not followed: its imports are another processor's.
                *file = found;
                *machine = program.machine;
                return Finding::WrongMachine;
            }
            if (depth >= kMaxChainDepth) continue;
            const std::size_t before = chain->size();
            *chain += text::LoadNeedsLink + Shown(name);
            const Finding finding = Search(found, program.imports, depth + 1, chain, file, machine);
            if (finding != Finding::AllFound) return finding;
            chain->resize(before);
        }
        return Finding::AllFound;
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

bool ExplainUnloadableFile(Platform& platform, const std::string& path, std::string* line) {
    bool read = false;
    const ProgramFile program = ReadProgram(platform, path, &read);
    if (!read) return false;
    std::string explanation = UnloadableLine(platform, path, program);
    if (explanation.empty()) return false;
    *line = std::move(explanation);
    return true;
}

std::string ExplainLoadFailure(Platform& platform, const std::string& path) {
    const std::uint32_t error = platform.LastLoadError();
    bool read = false;
    const ProgramFile program = ReadProgram(platform, path, &read);
    if (!read) return SystemErrorLine(platform, error);
    std::string unloadable = UnloadableLine(platform, path, program);
    if (!unloadable.empty()) return unloadable;
    // Any other error (its DllMain failed, an imported function is missing,
    // a policy refused it) is no missing DLL: a search would blame one that is there.
    if (error != kErrorModuleNotFound) return SystemErrorLine(platform, error);

    std::string chain = path, file;
    std::uint16_t machine = 0;
    switch (DependencySearch(platform, path).Search(path, program.imports, 1, &chain, &file, &machine)) {
    case DependencySearch::Finding::Missing: return chain + text::LoadNotFoundEnd;
    case DependencySearch::Finding::WrongMachine:
        return FormatText(text::LoadNeedsWrongMachine,
                          {chain, file, MachineName(machine), MachineName(platform.ProcessMachine())});
    case DependencySearch::Finding::AllFound:
    case DependencySearch::Finding::Undecided: break;
    }
    return SystemErrorLine(platform, error);
}

}  // namespace engine
