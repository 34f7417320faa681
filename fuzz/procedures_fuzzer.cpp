// The state report, the install and the uninstall, run in any order on a fake
// machine made from the input: which directories and files exist, what the
// registry holds and how its queries answer, what the DLLs' exports return,
// whether they fault and what they do to the machine meanwhile.
//
// What holds for every run:
//   - nothing crashes, and no DLL stays loaded;
//   - the state report shows exactly the lines of what the registration and
//     the file say, and changes nothing;
//   - an install or uninstall shows its progress lines and ends with its
//     success line (the install's followed by at most one line that programs
//     of its bitness cannot create the class), or with exactly one of the
//     failure lines it defines (two for the uninstall that has no file to
//     use), or, after a fault inside the DLL, with no further line at all;
//     the uninstall acts on the file the registration and the machine point
//     it to;
//   - the install writes only the system directory's copy and deletes nothing;
//   - the uninstall deletes nothing but the registered file, and never the copy
//     in the current directory.
//
// Input, read front to back (fuzz/make_seeds.py writes the same):
//   flags: 1 single-byte code page, 2 the system directory exists,
//          4 the current directory exists, 8 the registered value holds
//          characters the code page lacks, 16 the current directory's name
//          does (its ANSI spelling is the one chosen, which names another
//          folder), 32 the user's own classes name another class and file
//   current directory, system directory: a choice of kDirectories
//   registry: 1 ProgID registered, 2 class key exists, 4 it has a default value,
//          8 size query fails, 16 data query fails, 32 own reported size,
//          64 more bytes after a NUL, 128 own class id
//   value type; value: a choice of the values below
//   as flagged: reported size (4 bytes), bytes after the NUL, class id
//   four files (the current directory's copy, the system directory's, the
//   registered path, another): 0 none, 1 a plain file, 2/3 a DLL (described
//          next); +4 held open by another process
//   a DLL: 1 refuses to load; then one byte per export (DllRegisterServer,
//          DllUnregisterServer): 0 missing, 1/3 returns, 2 faults (code and
//          address, 4 bytes each, follow); +4*n does side effect n; +32*h returns
//          kResults[h] (6 and 7: 4 bytes follow)
//   the rest: up to 8 procedures, one byte each: 0 state, 1 install, 2 uninstall
// A text choice ("the input's own") reads a length byte and that many bytes.
// The expected lines are built with the fuzzer's own rules (procedures_model.h),
// so that a fault in the engine's lookup, path or text functions shows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "component_fault.h"
#include "fake_platform.h"
#include "fuzz_input.h"
#include "install.h"
#include "procedures_model.h"
#include "server_identity.h"
#include "staged_files.h"
#include "state_report.h"
#include "texts.h"
#include "uninstall.h"

namespace {

using fake::Action;
using fake::FakePlatform;
using model::FormatText;
using Lines = std::vector<std::string>;

const std::string kFile = engine::ServerFileName;
const std::string kUsualClassId = "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}";
const std::string kUsersClassId = "{00000000-0000-0000-0000-0000000000EE}";
const std::string kEarlierRun = "an earlier run";

const char* const kDirectories[] = {
    "C:\\setup", "C:\\WINDOWS\\system32", "C:\\", "", "\\\\server\\share", "C:\\\x95\x5C" /* C:\表 */,
    "C:\\\x83\x5C\x83\x74\x83\x67" /* C:\ソフト */, "D:\\dist\\", "setup" /* relative */,
};
constexpr std::size_t kDirectoryCount = sizeof kDirectories / sizeof kDirectories[0];

const std::int32_t kResults[] = {0, 1, static_cast<std::int32_t>(0x80004005u), static_cast<std::int32_t>(0x80070005u),
                                 0x7FFFFFFF, static_cast<std::int32_t>(0x80000000u)};
constexpr std::size_t kFixedResults = sizeof kResults / sizeof kResults[0];

std::string Directory(fuzz::Input& input) {
    std::size_t choice = input.Choice(kDirectoryCount + 1);
    return choice < kDirectoryCount ? kDirectories[choice] : input.Text();
}

std::string UpperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// What a registration may name: the two copies, the local copy by other
// spellings, names that are no file, and the input's own bytes.
std::string RegisteredValue(fuzz::Input& input, const std::string& local, const std::string& installed,
                            const std::string& currentDirectory) {
    switch (input.Choice(16)) {
    case 0: return installed;
    case 1: return local;
    case 2: return kFile;
    case 3: return ".\\" + kFile;
    case 4: return "C:" + kFile;
    case 5: return "";
    case 6: return "%SystemRoot%\\System32\\" + kFile;
    case 7: return UpperAscii(local);
    case 8: return currentDirectory + "\\sub\\..\\" + kFile;
    case 9: return currentDirectory + "\\\\" + kFile;
    case 10: return currentDirectory;
    case 11: return currentDirectory + "\\*.dll";
    case 12: return "\\setup\\" + kFile;
    case 13: return "C:\\\x95\x5C\\" + kFile;
    case 14: return "\\\\server\\share\\" + kFile;
    default: return input.Text();
    }
}

// One call of an export, as the export itself saw it.
struct ExportCall {
    std::string name;
    engine::ExportOutcome outcome;
};
using CallLog = std::vector<ExportCall>;

struct Names {
    std::string classId;
    std::string serverKey;
    std::string local;
    std::shared_ptr<CallLog> calls;
};

// The export's own work, done before it returns or faults.
std::function<void(FakePlatform&, const std::string&)> SideEffect(std::size_t which, const Names& names) {
    switch (which) {
    case 1:  // registers itself, as a well-behaved server does
        return [names](FakePlatform& m, const std::string& self) {
            m.RegisterProgId(engine::ServerProgID, names.classId);
            m.SetDefaultValue(names.serverKey, 1, self + '\0');
        };
    case 2:  // removes its registration
        return [names](FakePlatform& m, const std::string&) {
            m.UnregisterProgId(engine::ServerProgID);
            m.DeleteKeyTree("CLSID\\" + names.classId);
        };
    case 3: return [](FakePlatform& m, const std::string& self) { m.EraseFile(self); };
    case 4: return [names](FakePlatform& m, const std::string&) { m.EraseFile(names.local); };
    case 5: return [](FakePlatform& m, const std::string& self) { m.HoldOpen(self); };
    case 6:  // registers the current directory's copy
        return [names](FakePlatform& m, const std::string&) {
            m.RegisterProgId(engine::ServerProgID, names.classId);
            m.SetDefaultValue(names.serverKey, 1, names.local);
        };
    case 7:  // registers a bare name
        return [names](FakePlatform& m, const std::string&) {
            m.RegisterProgId(engine::ServerProgID, names.classId);
            m.SetDefaultValue(names.serverKey, 2, kFile);
        };
    default: return nullptr;
    }
}

fake::ModuleScript Module(fuzz::Input& input, const Names& names) {
    fake::ModuleScript module;
    module.loadFails = input.Byte() & 1;
    for (const char* name : {"DllRegisterServer", "DllUnregisterServer"}) {
        const std::uint8_t behaviour = input.Byte();
        fake::ExportScript script;
        switch (behaviour & 3) {
        case 0: continue;
        case 2: {
            const std::uint32_t code = input.Word();
            script = fake::Faults(code, input.Word());
            break;
        }
        default: {
            const std::size_t result = behaviour >> 5;
            script = fake::Returns(result < kFixedResults ? kResults[result] : static_cast<std::int32_t>(input.Word()));
            break;
        }
        }
        auto effect = SideEffect((behaviour >> 2) & 7, names);
        script.sideEffect = [effect, name, outcome = script.outcome, calls = names.calls](FakePlatform& m,
                                                                                        const std::string& self) {
            calls->push_back({name, outcome});
            if (effect) effect(m, self);
        };
        module.exports[name] = script;
    }
    return module;
}

struct Scenario {
    std::shared_ptr<CallLog> calls = std::make_shared<CallLog>();
    std::string currentDirectory;
    bool currentDirectoryExact = true;
    std::string systemDir;  // as the window read it at start-up
    std::string local;
    std::vector<int> procedures;
};

Scenario Build(fuzz::Input& input, FakePlatform& machine) {
    Scenario scenario;
    const std::uint8_t flags = input.Byte();
    if (flags & 1) machine.SetLeadBytes(engine::LeadBytes::SingleByte());
    const engine::LeadBytes leadBytes = machine.AnsiLeadBytes();
    scenario.currentDirectory = Directory(input);
    const std::string systemDirectory = Directory(input);
    if (flags & 16) {
        // The real folder has a name no ANSI path can spell.
        machine.SetCurrentDirectoryOutsideCodePage(scenario.currentDirectory + "\x01", scenario.currentDirectory);
        scenario.currentDirectoryExact = false;
    } else {
        machine.SetCurrentDirectory(scenario.currentDirectory);
    }
    machine.SetSystemDirectory(systemDirectory);
    if (flags & 2) machine.AddDirectory(systemDirectory);
    if (flags & 4) machine.AddDirectory(scenario.currentDirectory);
    scenario.local = model::JoinPath(scenario.currentDirectory, kFile, leadBytes);
    const std::string installed = model::JoinPath(systemDirectory, kFile, leadBytes);

    const std::uint8_t registry = input.Byte();
    const std::uint32_t type = input.Byte();
    std::string value = RegisteredValue(input, scenario.local, installed, scenario.currentDirectory);
    std::optional<std::uint32_t> reportedSize;
    if (registry & 32) reportedSize = input.Word();
    if (registry & 64) value += '\0' + input.Text();
    Names names;
    names.classId = (registry & 128) ? input.Text() : kUsualClassId;
    names.serverKey = "CLSID\\" + names.classId + "\\InprocServer32";
    names.local = scenario.local;
    names.calls = scenario.calls;
    if (registry & 1) machine.RegisterProgId(engine::ServerProgID, names.classId);
    if (registry & 2) {
        machine.AddKey(names.serverKey);
        if (registry & 4) machine.SetDefaultValue(names.serverKey, type, value);
        machine.SetValueQuirks(names.serverKey,
                               {(registry & 8) != 0, reportedSize, (registry & 16) != 0, (flags & 8) != 0});
    }
    if (flags & 32) {
        // What any program of the user's can write: it must decide nothing.
        machine.RegisterProgId(engine::ServerProgID, kUsersClassId, fake::Hive::User);
        machine.SetDefaultValue("CLSID\\" + kUsersClassId + "\\InprocServer32", 1, "D:\\other\\" + kFile + '\0',
                                fake::Hive::User);
        machine.SetDefaultValue(names.serverKey, 1, "D:\\other\\" + kFile + '\0', fake::Hive::User);
    }

    const std::string places[] = {scenario.local, installed, value.substr(0, value.find('\0')),
                                  "D:\\other\\" + kFile};
    for (const std::string& place : places) {
        const std::uint8_t file = input.Byte();
        if ((file & 3) == 1) machine.AddFile(place, "text");
        if ((file & 3) >= 2) machine.AddModule(place, Module(input, names));
        if (file & 4) machine.HoldOpen(place);
    }

    scenario.systemDir = machine.ReadSystemDirectory();
    while (!input.AtEnd() && scenario.procedures.size() < 8) scenario.procedures.push_back(input.Choice(3));
    return scenario;
}

std::string Shown(const Lines& lines) {
    std::string out;
    for (const std::string& line : lines) out += "\n    [" + fuzz::Escaped(line) + "]";
    return out;
}

bool OneOf(const Lines& lines, const std::vector<Lines>& allowed) {
    for (const Lines& each : allowed) {
        if (lines == each) return true;
    }
    return false;
}

std::vector<Action> ActionsSince(const FakePlatform& machine, std::size_t start, Action::Kind kind) {
    std::vector<Action> found;
    for (std::size_t i = start; i < machine.Actions().size(); ++i) {
        if (machine.Actions()[i].kind == kind) found.push_back(machine.Actions()[i]);
    }
    return found;
}

// What an install adds after its success line where programs of the
// installer's bitness (the fake's: 32-bit) cannot create the class.
bool IsCreationLine(const std::string& line) {
    for (const char* start : {text::NotCreatable, text::CreationNotChecked}) {
        const std::string begins = FormatText(start, {text::Bits32, ""});
        if (line.size() > begins.size() && line.compare(0, begins.size(), begins) == 0) return true;
    }
    return line == text::CreationUsersOwnClasses;
}

bool AnySucceeded(const std::vector<Action>& actions) {
    for (const Action& action : actions) {
        if (action.succeeded) return true;
    }
    return false;
}

// What the lines say of the export must be what it did: success claimed only
// when it returned a success code, failure only when it returned a failure code,
// and at most one call of it in a run.
void CheckExportAgrees(const Scenario& scenario, std::size_t start, const Lines& lines, bool faulted,
                       const std::string& exportName, const std::string& successLine, const std::string& failedSuffix) {
    const CallLog& calls = *scenario.calls;
    const ExportCall* call = nullptr;
    int count = 0;
    for (std::size_t i = start; i < calls.size(); ++i) {
        if (calls[i].name != exportName) continue;
        call = &calls[i];
        ++count;
    }
    FUZZ_CHECK(count <= 1, "export calls in one run: " + std::to_string(count));
    const bool returned = call && call->name == exportName && call->outcome.kind == engine::ExportOutcome::Kind::Returned;
    for (const std::string& line : lines) {
        if (line == successLine) FUZZ_CHECK(returned && call->outcome.hresult >= 0, "success claimed:" + Shown(lines));
    }
    const std::string& last = lines.back();
    if (last.size() >= failedSuffix.size() && last.compare(last.size() - failedSuffix.size(), failedSuffix.size(),
                                                           failedSuffix) == 0) {
        FUZZ_CHECK(returned && call->outcome.hresult < 0, "failure claimed:" + Shown(lines));
    }
    // The fault is the last export's (the uninstall may register again after its own).
    if (faulted) {
        FUZZ_CHECK(calls.size() > start && calls.back().outcome.kind == engine::ExportOutcome::Kind::Faulted, "fault");
    }
}

void CheckState(FakePlatform& machine, fake::RecordingView& view) {
    const model::Registration registration = model::LookUp(machine);
    const std::string& registered = registration.path;
    const bool present = registration.found && machine.FileExists(registered);
    const std::size_t start = machine.Actions().size();

    engine::ShowState(machine, view);

    Lines expected{text::NotInstalledYet};
    if (registration.found && !registration.exact) {
        expected = {FormatText(text::StatePathNotInCodePage, {registered})};
    } else if (registration.found) {
        const model::Split split = model::SplitPath(registered, machine.AnsiLeadBytes());
        expected = present ? Lines{FormatText(text::InstalledAt, {split.directory, split.fileName})}
                           : Lines{FormatText(text::RegisteredButDeleted, {split.directory, split.fileName}),
                                   text::ReinstallNeeded};
    }
    FUZZ_CHECK(view.stateMemo.lines == expected, "state lines:" + Shown(view.stateMemo.lines));
    FUZZ_CHECK(view.pages.back() == engine::Page::Menu, "page");
    // It only reads: the registry, the current directory, and files as data for their versions.
    for (std::size_t i = start; i < machine.Actions().size(); ++i) {
        const Action::Kind kind = machine.Actions()[i].kind;
        FUZZ_CHECK(kind == Action::Kind::OpenKeyForRead || kind == Action::Kind::ReadCurrentDirectory ||
                       kind == Action::Kind::ReadFile,
                   "the state report acted on " + fuzz::Escaped(machine.Actions()[i].path));
    }
}

// What may follow the line that the DLL at `path` cannot be loaded. The
// machine's plain files are text, no program file; its DLLs are DLLs for the
// installer's processor that import nothing, so one that refuses to load gives
// the system's error (ERROR_BAD_EXE_FORMAT), as does a file gone by then (a
// missing module); this machine has no text for either.
std::vector<std::string> LoadFailureReasons(const std::string& path) {
    return {FormatText(text::LoadNotAProgramFile, {path}), FormatText(text::LoadSystemError, {"126", ""}),
            FormatText(text::LoadSystemError, {"193", ""})};
}

void CheckInstall(FakePlatform& machine, fake::RecordingView& view, const Scenario& scenario) {
    const std::size_t start = machine.Actions().size();
    const std::size_t callsStart = scenario.calls->size();
    bool faulted = false;
    try {
        engine::RunInstall(machine, view, scenario.systemDir);
    } catch (const engine::ComponentFault&) {
        faulted = true;
    }

    const std::string& systemDir = scenario.systemDir;
    const std::string destination = model::JoinPath(systemDir, kFile, machine.AnsiLeadBytes());
    const std::string installing = text::Installing;
    const std::string copied = FormatText(text::Copied, {kFile, systemDir});
    const Lines& lines = view.instMemo.lines;
    std::vector<Lines> failures{
        {installing, FormatText(text::NoCurrentDirectory, {kFile})},
        {installing, FormatText(text::InstallDirectoryNotInCodePage, {scenario.currentDirectory})},
        // A plain file is not copied over whatever the system directory holds.
        {installing, FormatText(text::SourceNotCopied, {scenario.local}),
         FormatText(text::LoadNotAProgramFile, {scenario.local})},
        {installing, FormatText(text::SourceMissing, {scenario.currentDirectory, kFile})},
        {installing, FormatText(text::NoSystemDirectory, {kFile})},
        {installing, FormatText(text::CannotCopy, {scenario.local, systemDir})},
        // Staged and checked where it is to be loaded from: damaged, or a DLL it needs is missing there.
        {installing, FormatText(text::SourceNotCopied, {scenario.local}), FormatText(text::LoadTruncated, {scenario.local})},
        {installing, copied, destination + text::RegisterExportMissingSuffix},
        {installing, copied, destination + text::RegisterFailedSuffix},
        {installing, copied, FormatText(text::NotRegisteredForMachine, {destination})},
    };
    for (const std::string& reason : LoadFailureReasons(destination)) {
        failures.push_back({installing, copied, destination + text::CannotLoadSuffix, reason});
    }
    // Loaded where it is staged, before it takes the installed file's place.
    for (const std::string& reason : LoadFailureReasons(scenario.local)) {
        failures.push_back({installing, FormatText(text::SourceNotCopied, {scenario.local}), reason});
    }
    const Lines succeeded{installing, copied, FormatText(text::RegisteredIn, {destination}), text::InstallSucceeded};
    // Registered, and then perhaps the one line that programs cannot create it.
    const bool installed = lines == succeeded || (lines.size() == succeeded.size() + 1 &&
                                                  std::equal(succeeded.begin(), succeeded.end(), lines.begin()) &&
                                                  IsCreationLine(lines.back()));
    if (faulted) {
        FUZZ_CHECK((lines == Lines{installing, copied}), "install lines after a fault:" + Shown(lines));
    } else {
        FUZZ_CHECK(installed || OneOf(lines, failures), "install lines:" + Shown(lines));
    }
    if (installed) {
        // Success is claimed only where the machine's registration names the copy.
        const model::Registration after = model::LookUp(machine);
        FUZZ_CHECK(after.found && after.exact && machine.IsSameFile(after.path, destination),
                   "installed, but registered as " + fuzz::Escaped(after.path));
    }
    FUZZ_CHECK(view.pages.back() == engine::Page::Execute && view.title == text::InstallTitle, "page or title");
    CheckExportAgrees(scenario, callsStart, lines, faulted, "DllRegisterServer", succeeded[2],
                      text::RegisterFailedSuffix);

    // The source is staged beside the destination under a name of the
    // installer's own, and only that file is moved over the destination.
    FUZZ_CHECK(ActionsSince(machine, start, Action::Kind::Copy).empty(), "copied over the destination in place");
    const std::string ownPrefix = model::JoinPath(systemDir, engine::kOwnFilePrefix, machine.AnsiLeadBytes());
    auto isOwn = [&](const std::string& path) { return path.compare(0, ownPrefix.size(), ownPrefix) == 0; };
    for (const Action& stage : ActionsSince(machine, start, Action::Kind::Stage)) {
        FUZZ_CHECK(stage.path == scenario.local && isOwn(stage.argument),
                   "staged " + fuzz::Escaped(stage.path) + " as " + fuzz::Escaped(stage.argument));
    }
    const std::vector<Action> swaps = ActionsSince(machine, start, Action::Kind::Replace);
    for (const Action& swap : swaps) {
        FUZZ_CHECK(isOwn(swap.path) && swap.argument == destination,
                   "moved " + fuzz::Escaped(swap.path) + " over " + fuzz::Escaped(swap.argument));
    }
    FUZZ_CHECK(AnySucceeded(swaps) == (lines.size() > 1 && lines[1] == copied), "copy line:" + Shown(lines));
    for (const Action& removal : ActionsSince(machine, start, Action::Kind::Remove)) {
        FUZZ_CHECK(isOwn(removal.path), "the install deleted " + fuzz::Escaped(removal.path));
    }
    // The registry is read only around the DLL's own registration: the class
    // id before it, and what it did.
    FUZZ_CHECK(ActionsSince(machine, start, Action::Kind::OpenKeyForRead).empty() == !AnySucceeded(swaps),
               "registry read:" + Shown(lines));
}

// The lines an uninstall may end with, given what the registration names and
// which files the machine holds as it starts.
std::vector<Lines> UninstallEndings(FakePlatform& machine, const Scenario& scenario, const std::string& registered) {
    const std::string uninstalling = text::Uninstalling;
    const std::string& local = scenario.local;
    if (!scenario.currentDirectoryExact) {
        return {{uninstalling, FormatText(text::UninstallDirectoryNotInCodePage, {scenario.currentDirectory})}};
    }
    std::string target;
    if (machine.FileExists(registered)) {
        target = registered;
    } else if (scenario.currentDirectory.empty()) {
        return {{uninstalling, FormatText(text::NoCurrentDirectory, {kFile})}};
    } else if (machine.FileExists(local)) {
        target = local;
    } else {
        return {{uninstalling, FormatText(text::NeitherFile, {registered, local}),
                 FormatText(text::NeedLocalCopy, {kFile})}};
    }

    std::vector<Lines> endings;
    for (const char* suffix : {text::UnregisterExportMissingSuffix, text::UnregisterFailedSuffix}) {
        endings.push_back({uninstalling, target + suffix});
    }
    endings.push_back({uninstalling, FormatText(text::StillRegisteredForMachine, {target})});
    for (const std::string& reason : LoadFailureReasons(target)) {
        endings.push_back({uninstalling, target + text::CannotLoadSuffix, reason});
    }
    const std::string unregistered = FormatText(text::UnregisteredFrom, {registered});
    if (target == registered) {
        // Held open by a program that lets nobody delete it: nothing changes.
        endings.push_back({uninstalling, FormatText(text::UninstallInUse, {registered})});
        // One that took hold of it since: the registration is put back, or
        // the lines say why it could not be.
        endings.push_back({uninstalling, unregistered, FormatText(text::RegistrationRestored, {registered})});
        const std::string cannotDelete = FormatText(text::CannotDelete, {registered});
        for (const char* suffix : {text::RegisterExportMissingSuffix, text::RegisterFailedSuffix}) {
            endings.push_back({uninstalling, unregistered, cannotDelete, registered + suffix});
        }
        for (const std::string& reason : LoadFailureReasons(registered)) {
            endings.push_back({uninstalling, unregistered, cannotDelete, registered + text::CannotLoadSuffix, reason});
        }
    }
    for (const char* outcome : {text::Deleted, text::NotDeletedMissing, text::KeptLocalCopy}) {
        endings.push_back({uninstalling, unregistered, FormatText(outcome, {registered}), text::UninstallSucceeded});
    }
    return endings;
}

void CheckUninstall(FakePlatform& machine, fake::RecordingView& view, const Scenario& scenario) {
    const model::Registration registration = model::LookUp(machine);
    const std::string& registered = registration.path;
    const bool actsOnFiles = registration.found && registration.exact;
    const std::vector<Lines> endings =
        actsOnFiles ? UninstallEndings(machine, scenario, registered) : std::vector<Lines>();
    const std::size_t start = machine.Actions().size();
    const std::size_t callsStart = scenario.calls->size();
    bool faulted = false;
    try {
        engine::RunUninstall(machine, view);
    } catch (const engine::ComponentFault&) {
        faulted = true;
    }

    const Lines& lines = view.instMemo.lines;
    const std::string uninstalling = text::Uninstalling;
    const std::vector<Action> removals = ActionsSince(machine, start, Action::Kind::Remove);
    if (!actsOnFiles) {
        const Lines expected = registration.found
                                   ? Lines{uninstalling, FormatText(text::UninstallPathNotInCodePage, {registered})}
                                   : Lines{text::NotInstalled};
        FUZZ_CHECK(!faulted && lines == expected, "uninstall lines with no file to act on:" + Shown(lines));
        FUZZ_CHECK(ActionsSince(machine, start, Action::Kind::ReadCurrentDirectory).empty(), "read the directory");
        FUZZ_CHECK(scenario.calls->size() == callsStart, "called an export");
    } else {
        if (faulted) {
            // In the unregistration, or in the registration that puts it back.
            FUZZ_CHECK(lines == Lines{uninstalling} ||
                           lines == (Lines{uninstalling, FormatText(text::UnregisteredFrom, {registered})}),
                       "uninstall lines after a fault:" + Shown(lines));
        } else {
            FUZZ_CHECK(OneOf(lines, endings), "uninstall lines:" + Shown(lines));
        }
        const std::string unregistered = FormatText(text::UnregisteredFrom, {registered});
        CheckExportAgrees(scenario, callsStart, lines, faulted, "DllUnregisterServer", unregistered,
                          text::UnregisterFailedSuffix);
        const bool deletedLine = lines.size() > 2 && lines[2] == FormatText(text::Deleted, {registered});
        std::vector<Action> deletions;
        for (const Action& removal : removals) {
            if (removal.path == registered) deletions.push_back(removal);
        }
        FUZZ_CHECK(AnySucceeded(deletions) == deletedLine, "deletion line:" + Shown(lines));
        // The component registers itself again only to put back what the uninstall undid.
        const bool restoring = lines.size() > 2 && (lines[2] == FormatText(text::RegistrationRestored, {registered}) ||
                                                    lines[2] == FormatText(text::CannotDelete, {registered}));
        bool registeredAgain = false;
        for (std::size_t i = callsStart; i < scenario.calls->size(); ++i) {
            registeredAgain = registeredAgain || (*scenario.calls)[i].name == "DllRegisterServer";
        }
        FUZZ_CHECK(!registeredAgain || restoring || faulted, "registered in an uninstall:" + Shown(lines));
        // Unregistered is claimed only where the machine's registration is gone.
        if (lines.size() > 1 && lines[1] == unregistered) {
            FUZZ_CHECK(!model::LookUp(machine).found, "unregistered, but still registered");
        }
    }
    FUZZ_CHECK(view.pages.back() == engine::Page::Execute && view.title == text::UninstallTitle, "page or title");

    // Besides the registered file, only what earlier runs left of the installer's own.
    std::size_t registeredRemovals = 0;
    for (const Action& removal : removals) {
        const std::string name = model::SplitPath(removal.path, machine.AnsiLeadBytes()).fileName;
        if (engine::IsOwnFileName(name)) continue;
        ++registeredRemovals;
        FUZZ_CHECK(actsOnFiles && removal.path == registered, "deleted " + fuzz::Escaped(removal.path) +
                                                                  " with the registration naming " +
                                                                  fuzz::Escaped(registered));
    }
    FUZZ_CHECK(registeredRemovals <= 1, "deletions: " + std::to_string(registeredRemovals));
    FUZZ_CHECK(!machine.WasRemoved(scenario.local), "deleted the current directory's copy " +
                                                        fuzz::Escaped(scenario.local));
    FUZZ_CHECK(ActionsSince(machine, start, Action::Kind::Copy).empty(), "the uninstall copied a file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    FakePlatform machine;
    const Scenario scenario = Build(input, machine);
    fake::RecordingView view;
    for (int procedure : scenario.procedures) {
        view.stateMemo.Append(kEarlierRun);
        view.instMemo.Append(kEarlierRun);
        switch (procedure) {
        case 0: CheckState(machine, view); break;
        case 1: CheckInstall(machine, view, scenario); break;
        default: CheckUninstall(machine, view, scenario); break;
        }
        FUZZ_CHECK(machine.LoadedModuleCount() == 0, "a DLL stayed loaded");
    }
    return 0;
}
