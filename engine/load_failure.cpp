#include "load_failure.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "message_format.h"
#include "path.h"
#include "program_file.h"
#include "texts.h"

namespace engine {

namespace {

constexpr std::uint32_t kErrorModuleNotFound = 126;
constexpr std::uint32_t kErrorBadExeFormat = 193;
// How far a chain of DLLs found beside the component is followed, and how many
// files one explanation reads at most: a crafted import table can name the
// same present DLL thousands of times, or thousands of them.
constexpr int kMaxChainDepth = 3;
constexpr std::size_t kMaxFilesRead = 64;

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
    // A program is no DLL for any processor.
    if (program.kind == ProgramFile::Kind::Program) return FormatText(text::LoadProgramNotDll, {path});
    if (program.machine != platform.ProcessMachine()) {
        return FormatText(text::LoadWrongMachine,
                          {path, MachineName(program.machine), MachineName(platform.ProcessMachine())});
    }
    if (program.truncated) return FormatText(text::LoadTruncated, {path});
    return {};
}

class DependencySearch {
public:
    enum class Finding { AllFound, Missing, WrongMachine, Undecided };

    // `missingCounts`: false where the loader's error says no module was
    // missing, so that only a DLL found for the other processor is told.
    DependencySearch(Platform& platform, const std::string& componentPath, bool missingCounts)
        : platform_(platform), missingCounts_(missingCounts) {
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
            bool met = false;
            const std::vector<std::string> candidates = Candidates(name, &met);
            if (met) continue;
            if (candidates.empty()) {
                // A name that the importer's manifest takes from an assembly is there.
                switch (platform_.SideBySideRedirection(importer, name)) {
                case SideBySide::Redirected: continue;
                case SideBySide::Unknown: return Finding::Undecided;
                case SideBySide::NotRedirected: break;
                }
                if (!missingCounts_) continue;
                *chain += text::LoadNeedsLink + Shown(name);
                return Finding::Missing;
            }
            // The loader passes a file for another processor by and takes the
            // next place's: only when no place has one for this processor is
            // the first such file the trouble.
            std::string wrongFile;
            std::uint16_t wrongMachine = 0;
            bool followed = false;
            for (const std::string& candidate : candidates) {
                if (std::find(checked_.begin(), checked_.end(), candidate) != checked_.end()) {
                    followed = true;  // read already, and found for this processor then
                    break;
                }
                const auto wrong = std::find_if(wrong_.begin(), wrong_.end(),
                                                [&](const auto& each) { return each.first == candidate; });
                if (wrong != wrong_.end()) {
                    if (wrongFile.empty()) {
                        wrongFile = wrong->first;
                        wrongMachine = wrong->second;
                    }
                    continue;
                }
                if (checked_.size() + wrong_.size() >= kMaxFilesRead) return Finding::Undecided;
                bool read = false;
                const ProgramFile program = ReadProgram(platform_, candidate, &read);
                if (!read) return Finding::Undecided;
                if (program.kind == ProgramFile::Kind::Empty || program.kind == ProgramFile::Kind::NotAProgram) {
                    // Damaged: what the loader makes of it is its own error's to tell.
                    return Finding::Undecided;
                }
                if (program.machine != platform_.ProcessMachine()) {
                    wrong_.emplace_back(candidate, program.machine);
                    if (wrongFile.empty()) {
                        wrongFile = candidate;
                        wrongMachine = program.machine;
                    }
                    continue;
                }
                checked_.push_back(candidate);
                followed = true;
                if (depth >= kMaxChainDepth) break;
                const std::size_t before = chain->size();
                *chain += text::LoadNeedsLink + Shown(name);
                const Finding finding = Search(candidate, program.imports, depth + 1, chain, file, machine);
                if (finding != Finding::AllFound) return finding;
                chain->resize(before);
                break;
            }
            if (!followed) {
                // Told as it is, not followed: its imports are another processor's.
                *file = wrongFile;
                *machine = wrongMachine;
                return Finding::WrongMachine;
            }
        }
        return Finding::AllFound;
    }

private:
    // The files the loader would try for `name`, in its order: the
    // component's folder, then the system directory. *met: true for an API
    // set or a module the process holds already, whose own imports are met.
    std::vector<std::string> Candidates(const std::string& name, bool* met) {
        std::vector<std::string> files;
        // A name that is a path would lead the search out of the two folders.
        if (name.find_first_of("\\/:") != std::string::npos) return files;
        if (StartsWithNoCase(name, "api-ms-") || StartsWithNoCase(name, "ext-ms-") || platform_.IsModuleLoaded(name)) {
            *met = true;
            return files;
        }
        const std::string beside = folder_.empty() ? name : JoinPath(folder_, name, platform_.AnsiLeadBytes());
        if (platform_.FileExists(beside)) files.push_back(beside);
        if (!systemDirectory_.empty()) {
            const std::string system = JoinPath(systemDirectory_, name, platform_.AnsiLeadBytes());
            if (platform_.FileExists(system)) files.push_back(system);
        }
        return files;
    }

    Platform& platform_;
    bool missingCounts_;
    std::string folder_;
    std::string systemDirectory_;
    std::vector<std::string> checked_;  // files read already and followed, by path
    std::vector<std::pair<std::string, std::uint16_t>> wrong_;  // files read already, for another processor
};

// The line for a load of `path` (named as `shownAs`) that failed with `error`.
std::string ExplainLoadError(Platform& platform, const std::string& path, const std::string& shownAs,
                             std::uint32_t error) {
    bool read = false;
    const ProgramFile program = ReadProgram(platform, path, &read);
    if (!read) return SystemErrorLine(platform, error);
    std::string unloadable = UnloadableLine(platform, shownAs, program);
    if (!unloadable.empty()) return unloadable;
    // Any other error (its DllMain failed, an imported function is missing,
    // a policy refused it) is no missing DLL: a search would blame one that is
    // there. A bad image in the chain, though, can be a DLL found for the
    // other processor, which some loaders report so.
    if (error != kErrorModuleNotFound && error != kErrorBadExeFormat) return SystemErrorLine(platform, error);

    std::string chain = shownAs, file;
    std::uint16_t machine = 0;
    DependencySearch search(platform, path, error == kErrorModuleNotFound);
    switch (search.Search(path, program.imports, 1, &chain, &file, &machine)) {
    case DependencySearch::Finding::Missing: return chain + text::LoadNotFoundEnd;
    case DependencySearch::Finding::WrongMachine:
        return FormatText(text::LoadNeedsWrongMachine,
                          {chain, file, MachineName(machine), MachineName(platform.ProcessMachine())});
    case DependencySearch::Finding::AllFound:
    case DependencySearch::Finding::Undecided: break;
    }
    return SystemErrorLine(platform, error);
}

}  // namespace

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

std::string SystemErrorLine(Platform& platform, std::uint32_t code) {
    std::string message = platform.SystemErrorText(code);
    // The system's texts end with a line break; a memo line holds none.
    for (char& c : message) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    while (!message.empty() && message.back() == ' ') message.pop_back();
    return FormatText(text::LoadSystemError, {std::to_string(code), message});
}

bool ExplainUnloadableFile(Platform& platform, const std::string& path, std::string* line) {
    bool read = false;
    const ProgramFile program = ReadProgram(platform, path, &read);
    if (!read) return false;
    std::string explanation = UnloadableLine(platform, path, program);
    if (explanation.empty()) return false;
    *line = std::move(explanation);
    return true;
}

bool ExplainUnusableCopy(Platform& platform, const std::string& copy, const std::string& shownAs, std::string* line) {
    bool read = false;
    const ProgramFile program = ReadProgram(platform, copy, &read);
    if (!read) return false;
    std::string explanation = UnloadableLine(platform, shownAs, program);
    if (explanation.empty()) {
        // The copy lies in the folder it is to be loaded from, so its own
        // folder is that one: a DLL beside the source does not count.
        std::string chain = shownAs, file;
        std::uint16_t machine = 0;
        DependencySearch search(platform, copy, true);
        switch (search.Search(copy, program.imports, 1, &chain, &file, &machine)) {
        case DependencySearch::Finding::Missing: explanation = chain + text::LoadNotFoundEnd; break;
        case DependencySearch::Finding::WrongMachine:
            explanation = FormatText(text::LoadNeedsWrongMachine,
                                     {chain, file, MachineName(machine), MachineName(platform.ProcessMachine())});
            break;
        case DependencySearch::Finding::AllFound:
        case DependencySearch::Finding::Undecided: break;
        }
    }
    if (explanation.empty()) return false;
    *line = std::move(explanation);
    return true;
}

bool ExplainMissingDelayLoad(Platform& platform, const std::string& path, std::string* line) {
    bool read = false;
    const ProgramFile program = ReadProgram(platform, path, &read);
    if (!read || program.delayImports.empty()) return false;
    std::string chain = path, file;
    std::uint16_t machine = 0;
    DependencySearch search(platform, path, true);
    if (search.Search(path, program.delayImports, 1, &chain, &file, &machine) != DependencySearch::Finding::Missing) {
        return false;
    }
    *line = chain + text::LoadNotFoundEnd;
    return true;
}

std::string ExplainLoadFailure(Platform& platform, const std::string& path, const std::string& shownAs) {
    return ExplainLoadError(platform, path, shownAs, platform.LastLoadError());
}

std::string ExplainLoadError(Platform& platform, const std::string& path, std::uint32_t error) {
    return ExplainLoadError(platform, path, path, error);
}
}  // namespace engine
