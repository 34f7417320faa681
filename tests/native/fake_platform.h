// An in-memory Windows machine behind engine::Platform, for the engine's tests
// (and for any harness that builds machines from generated input): files and
// directories with their attributes, the classes of the registry with typed
// default values, DLLs with scripted exports and manifests, the environment,
// the ANSI lead-byte table, and a record of everything the installer did to
// it. Deterministic; no globals; one machine per object.
//
// The registry's classes are two hives, as on Windows: the machine's
// (HKEY_LOCAL_MACHINE\Software\Classes) and the user's own
// (HKEY_CURRENT_USER\Software\Classes, which any program the user runs can
// write without elevation). HKEY_CLASSES_ROOT is the merged view of the two,
// where the user's entry wins: a DLL's self-registration writes through it,
// and it is what COM or regsvr32 would read. The installer reads the machine's
// hive only. Wine does not merge the hives, so only this machine and Windows
// itself show the difference.
//
// Paths are ANSI bytes like the installer's. The machine compares them the way
// Windows does for the cases the installer meets: ASCII letters without regard
// to case (never the second byte of a double-byte character), '/' as a
// separator like '\', a relative path or bare name against the current
// directory, "." and ".." and doubled separators folded. A path holding a
// wildcard ('*', '?', '<', '>', '"') names nothing, and one with a final
// separator names no file. Choose the lead-byte table before adding files: it
// decides where backslashes are. The rules it shares with the real platform
// are checked by the platform contract (tests/contract), which runs against both.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "installer_view.h"
#include "platform.h"

namespace fake {

// Bytes for a test report: printable ASCII as it is, every other byte and the
// backslash as a \xNN escape.
std::string Escaped(const std::string& bytes);

class FakePlatform;

// What one export does when it is called.
struct ExportScript {
    engine::ExportOutcome outcome;  // Returned or Faulted; leave the export out of the module for "missing"
    // The export's own work, done before it returns or faults: it gets the
    // machine and the module's full path (what GetModuleFileName would give).
    std::function<void(FakePlatform& machine, const std::string& modulePath)> sideEffect;
    // The export never returns (a class factory that waits for ever).
    bool hangs = false;
};

ExportScript Returns(std::int32_t hresult);
ExportScript Faults(std::uint32_t code, std::uint64_t address);
ExportScript Hangs();

// The behaviour of a DLL file. Copying the file copies its behaviour.
struct ModuleScript {
    bool loadFails = false;                       // LoadLibrary refuses it (a broken or foreign image)
    std::uint32_t loadError = 193;                // and sets this error (ERROR_BAD_EXE_FORMAT)
    std::map<std::string, ExportScript> exports;  // by exact name, as GetProcAddress looks them up
};

// A well-behaved in-process server: DllRegisterServer registers "Quessam.Torvelink"
// with `classId` and writes its own full path as the default value of
// CLSID\{classId}\InprocServer32 (REG_SZ); DllUnregisterServer removes both
// (the ProgID, which the two registry views share, only where the other view
// registers no class of its own). It writes through HKEY_CLASSES_ROOT, as
// components do. Its DllGetClassObject gives the class's factory (S_OK).
ModuleScript SampleComponent(const std::string& classId);

// How the two queries of a default value behave, beyond what the value holds.
struct ValueQuirks {
    bool sizeQueryFails = false;               // the query without a buffer fails
    std::optional<std::uint32_t> reportedSize; // it reports this size instead of the data's
    bool dataQueryFails = false;               // the query of type and data fails
    // The stored (UTF-16) text holds characters the ANSI code page lacks: the
    // data is the system's lossy ANSI copy of it.
    bool storedOutsideCodePage = false;
};

// Where a key of the classes lives.
enum class Hive {
    Machine,      // HKEY_LOCAL_MACHINE\Software\Classes
    User,         // HKEY_CURRENT_USER\Software\Classes
    ClassesRoot,  // the merged HKEY_CLASSES_ROOT: the user's entry wins; writes
                  // go to the user's hive where the key is there already
    // HKEY_LOCAL_MACHINE\Software\Classes as the other bitness's programs
    // see it: a class's keys (below CLSID) are that view's own; every other
    // key (a ProgID's, an AppID's) is the one the two views share.
    OtherView,
};

// File attributes, as Windows numbers them.
constexpr std::uint32_t kReadOnly = 0x1;
constexpr std::uint32_t kHidden = 0x2;
constexpr std::uint32_t kSystem = 0x4;

// One call the installer made on the machine, in order.
struct Action {
    enum class Kind {
        ReadCurrentDirectory,
        ReadSystemDirectory,
        OpenKeyForRead,  // the only access the machine offers, to its own classes
        OpenOtherViewKeyForRead,  // the same in the other bitness's view
        CheckCreation,   // a program of the installer's bitness asked to create the class
        ReadFile,        // a file opened as data
        Copy,
        Remove,
        Load,
        CallExport,
        Free,
        Stage,            // path: the source; argument: the new file
        Replace,          // path: the file moved; argument: the one it replaces
        Rename,           // path: the file renamed; argument: its new name
        DeleteAtRestart,  // path: as passed; fullPath: as the system records it
        MoveAtRestart,    // path, fullPath: the file; argument: its name to be, as the system records it
        FindHolders,      // path: the file asked about (a search that costs a real system dear)
        ListFiles,        // path: the folder listed
        Pause,            // argument: the milliseconds, in decimal
    };
    Kind kind;
    std::string path;      // as the installer passed it: a file (Copy: the source), a key below the classes
    std::string fullPath;  // the file it named on this machine; empty when it names none
    std::string argument;  // Copy: the destination as passed; CallExport: the export's name
    bool succeeded = true;
};

class FakePlatform : public engine::Platform {
public:
    FakePlatform();
    ~FakePlatform() override;
    FakePlatform(const FakePlatform&) = delete;
    FakePlatform& operator=(const FakePlatform&) = delete;

    // ---- Building the machine (none of this is recorded as an action) ----
    void SetLeadBytes(const engine::LeadBytes& leadBytes) { leadBytes_ = leadBytes; }
    void SetCurrentDirectory(const std::string& directory) {
        currentDirectory_ = directory;
        currentDirectorySpelling_.reset();
    }
    // A current directory whose name the ANSI code page cannot hold: relative
    // paths resolve in `directory` (spelt here with a byte that no ANSI path
    // holds, such as "C:\rf\a\x01b" for C:\rf\a¥b), while ReadCurrentDirectory
    // gives `ansiSpelling` (C:\rf\a\b), not exact.
    void SetCurrentDirectoryOutsideCodePage(const std::string& directory, const std::string& ansiSpelling) {
        currentDirectory_ = directory;
        currentDirectorySpelling_ = ansiSpelling;
    }
    void SetSystemDirectory(const std::string& directory) { systemDirectory_ = directory; }
    // The processor the installer runs as (the shipped program: 32-bit x86).
    void SetProcessMachine(std::uint16_t machine) { processMachine_ = machine; }
    // A system DLL the process has loaded already, by file name.
    void AddLoadedSystemModule(const std::string& fileName) { systemModules_.insert(Fold(fileName)); }
    // The system's text for an error number.
    void SetSystemErrorText(std::uint32_t code, const std::string& text) { errorTexts_[code] = text; }
    // A variable of the machine's own environment; `exact` false for a value
    // that holds characters the ANSI code page lacks (`value` is its lossy
    // spelling).
    void SetMachineVariable(const std::string& name, const std::string& value, bool exact = true);
    // A variable of the process's environment only: what a user sets for
    // themselves, which an elevated program started from their desktop
    // inherits. Nothing on this machine reads it, as nothing of the
    // installer's may.
    void SetEnvironment(const std::string&, const std::string&) {}

    // A directory and its parents.
    void AddDirectory(const std::string& path);
    // A plain file (not a loadable DLL), with its parent directories.
    void AddFile(const std::string& path, const std::string& bytes = std::string());
    // A DLL file with the given behaviour, with its parent directories.
    // `bytes`: what reading the file gives; by default the headers of a DLL
    // for the installer's processor (set that first) without imports.
    void AddModule(const std::string& path, const ModuleScript& script,
                   const std::optional<std::string>& bytes = std::nullopt);
    // The file's size grows to `size` with zero bytes after its own, as a large
    // file that nobody should read whole.
    void PadFile(const std::string& path, std::uint64_t size);
    void SetAttributes(const std::string& path, std::uint32_t attributes);
    // The manifest of the DLL at `path` takes these DLL names (any case) from
    // side-by-side assemblies; `resolvable` false: it cannot be resolved here,
    // so whether a name is redirected stays open.
    void SetManifest(const std::string& path, const std::vector<std::string>& redirectedNames, bool resolvable = true);
    // Another process holds the file open for reading and lets others only
    // read it: copying onto it and deleting it fail; copying from it and
    // loading it still work.
    void HoldOpen(const std::string& path);
    // Another program has the DLL loaded: it can be neither overwritten nor
    // deleted, but it can be renamed, and the program holds it under its new
    // name. The holder is found by FindHolders. Until Restart.
    void HoldLoaded(const std::string& path, const std::string& program, std::uint32_t processId);
    // The file is a link (a reparse point) to elsewhere.
    void MakeLink(const std::string& path);
    // The system refuses to arrange deletions and renames at the next start.
    void RefuseDeleteAtRestart() { refuseDeleteAtRestart_ = true; }
    // The record of what the next start does cannot be read (FateAtNextStart).
    void HideRestartRecord() { restartRecordHidden_ = true; }
    // Windows starts again: the deletions and renames arranged for the start
    // are carried out in order (a rename only where its new name is free),
    // and no program holds anything any more.
    void Restart();
    // The full paths arranged for deletion at the next start, as recorded.
    std::vector<std::string> PendingDeletions() const;
    // The renames arranged for the next start, as recorded: from, to.
    std::vector<std::pair<std::string, std::string>> PendingMoves() const;
    // What the installer waited, each pause in milliseconds, in order. The
    // machine records them and goes on at once.
    std::vector<std::uint32_t> Pauses() const;

    // ---- Failures and other programs, in between the installer's steps ----
    // The installer's calls of this kind (Replace, Rename, Remove,
    // DeleteAtRestart, MoveAtRestart), counted from 1, fail from the `first`
    // on, `count` of them, as a scanner or a full disk would make them.
    void FailCalls(Action::Kind kind, int first, int count = 1);
    // Right after the installer's next call of this kind, `then` runs once:
    // what another program does in between two of its steps.
    void AfterNext(Action::Kind kind, std::function<void(FakePlatform&)> then);
    // Right after each call the installer makes, from now on. An exception
    // thrown there ends the run at that point, as a process killed would
    // (nothing of the installer's catches it).
    void AfterEachAction(std::function<void(FakePlatform&, const Action&)> then) { afterEach_ = std::move(then); }
    // The holder search finds nobody, as where the Restart Manager cannot be
    // asked and the program holds the file open rather than loaded.
    void HideHolders() { hideHolders_ = true; }
    // The folder the system directory really is at start-up (SysWOW64), for a
    // 32-bit installer on 64-bit Windows; empty: none.
    void SetRealSystemDirectory(const std::string& directory) { realSystemDirectory_ = directory; }
    // 64-bit Windows, with programs of the other bitness: their processor, and
    // their system directory as the installer reaches it (Sysnative, SysWOW64).
    // By default the machine is 32-bit Windows, which has none.
    void SetOtherBitness(std::uint16_t machine, const std::string& systemDirectory) {
        otherBitnessMachine_ = machine;
        otherBitnessSystemDirectory_ = systemDirectory;
    }
    // The creation check's process cannot be started: the system's error.
    void FailCreationCheck(std::uint32_t error) { creationCheckError_ = error; }
    void EraseFile(const std::string& path);

    // The ProgID's CLSID key, its default value the class id (REG_SZ).
    void RegisterProgId(const std::string& progId, const std::string& classIdText, Hive hive = Hive::Machine);
    void UnregisterProgId(const std::string& progId, Hive hive = Hive::Machine);
    // A key of the classes without a default value (its parents exist implicitly).
    void AddKey(const std::string& keyPath, Hive hive = Hive::Machine);
    // Creates the key if needed and sets its default value: a type and the raw bytes.
    void SetDefaultValue(const std::string& keyPath, std::uint32_t type, const std::string& data,
                         Hive hive = Hive::Machine);
    void SetValueQuirks(const std::string& keyPath, const ValueQuirks& quirks, Hive hive = Hive::Machine);
    // Creates the key if needed and sets its value `name` (not the default value).
    void SetNamedValue(const std::string& keyPath, const std::string& name, std::uint32_t type, const std::string& data,
                       Hive hive = Hive::Machine);
    // The key and every key below it.
    void DeleteKeyTree(const std::string& keyPath, Hive hive = Hive::Machine);

    // ---- Looking at the machine ----
    // The normalised full path that `path` names here; nothing when it names
    // nothing (empty, wildcards, relative with no usable current directory).
    std::optional<std::string> FullPath(const std::string& path) const;
    bool HasFile(const std::string& path) const;
    std::optional<std::string> FileBytes(const std::string& path) const;
    std::uint32_t Attributes(const std::string& path) const;
    // Every registry entry of both hives, one sorted line each, for
    // before/after comparisons.
    std::vector<std::string> DumpRegistry() const;
    // The registry as stored, for a harness that works out on its own what a
    // lookup should find. A key exists when it was made or a key below it was;
    // only a key made itself holds a default value and quirks.
    struct RegistryValue {
        std::uint32_t type = 0;
        std::string data;
    };
    bool HasKey(const std::string& keyPath, Hive hive = Hive::Machine) const;
    std::optional<RegistryValue> StoredDefaultValue(const std::string& keyPath, Hive hive = Hive::Machine) const;
    ValueQuirks StoredQuirks(const std::string& keyPath, Hive hive = Hive::Machine) const;

    const std::vector<Action>& Actions() const { return actions_; }
    std::vector<Action> ActionsOf(Action::Kind kind) const;
    // Full paths of the files the installer deleted, in order.
    std::vector<std::string> RemovedFiles() const;
    bool WasRemoved(const std::string& path) const;
    int LoadedModuleCount() const;
    // How many files were opened as data, and how many of their bytes were read.
    int FileReads() const { return fileReads_; }
    std::uint64_t BytesRead() const { return bytesRead_; }
    // True while a module loaded from the file that `path` names is in memory.
    bool IsLoaded(const std::string& path) const;

    // ---- engine::Platform ----
    engine::LeadBytes AnsiLeadBytes() const override { return leadBytes_; }
    std::string ReadSystemDirectory() override;
    std::string ReadCurrentDirectory(bool* exact) override;
    bool FileExists(const std::string& path) override;
    bool CopyFileOver(const std::string& source, const std::string& destination) override;
    bool IsSameFile(const std::string& first, const std::string& second) override;
    bool RemoveFile(const std::string& path) override;
    engine::StageResult StageCopy(const std::string& source, const std::string& staged) override;
    bool MoveReplacing(const std::string& from, const std::string& to) override;
    bool RenameFile(const std::string& from, const std::string& to) override;
    bool CanBeMoved(const std::string& path) override;
    bool CanBeDeletedNow(const std::string& path) override;
    bool DeleteAtRestart(const std::string& path) override;
    bool MoveAtRestart(const std::string& from, const std::string& to) override;
    engine::AtNextStart FateAtNextStart(const std::string& path) override;
    void Pause(std::uint32_t milliseconds) override;
    std::vector<engine::FileHolder> FindHolders(const std::string& path) override;
    std::vector<std::string> ListFiles(const std::string& directory, const std::string& prefix) override;
    std::uint64_t UniqueNumber() override { return ++uniqueNumbers_; }
    std::unique_ptr<engine::LoadedModule> LoadModule(const std::string& path) override;
    // A load fails with ERROR_MOD_NOT_FOUND (126) where no file is, with
    // ERROR_BAD_EXE_FORMAT (193) for a file that is no DLL, and with the
    // script's error for a DLL that refuses to load.
    std::uint32_t LastLoadError() override { return lastLoadError_; }
    std::string SystemErrorText(std::uint32_t code) override;
    std::uint16_t ProcessMachine() const override { return processMachine_; }
    std::unique_ptr<engine::DataFile> OpenDataFile(const std::string& path) override;
    bool IsModuleLoaded(const std::string& fileName) override;
    engine::SideBySide SideBySideRedirection(const std::string& modulePath, const std::string& dllName) override;
    bool MachineVariable(const std::string& name, std::string* value, bool* exact) override;
    std::unique_ptr<engine::RegistryKey> OpenMachineClassesKeyForRead(const std::string& subKey) override;
    std::uint16_t OtherBitnessMachine() override { return otherBitnessMachine_; }
    std::string OtherBitnessSystemDirectory() override { return otherBitnessSystemDirectory_; }
    std::unique_ptr<engine::RegistryKey> OpenOtherViewClassesKeyForRead(const std::string& subKey) override;
    // As COM in a process of the installer's bitness would make it, from the
    // merged classes: the user's own classes first (nothing loaded), the
    // ProgID, the class's InprocServer32, its file, and that DLL's
    // DllGetClassObject script (S_OK or S_FALSE: created; a failing code; a
    // fault; one that hangs: the time limit, 5 seconds). Nothing is loaded
    // into the installer: no Load is recorded.
    engine::CreationOutcome CheckCreation() override;

private:
    struct Manifest {
        std::set<std::string> redirected;  // folded DLL names
        bool resolvable = true;
    };
    struct File {
        std::string fullPath;
        std::string bytes;
        std::shared_ptr<const ModuleScript> module;  // null: not a DLL
        std::uint64_t size = 0;                      // at least bytes.size(); zeros after them
        std::uint32_t attributes = 0;
        std::optional<Manifest> manifest;
        bool link = false;
        std::vector<engine::FileHolder> holders;  // other programs that have it loaded
    };
    struct Key {
        std::string path;
        std::optional<RegistryValue> defaultValue;
        ValueQuirks quirks;
        std::map<std::string, RegistryValue> namedValues;  // by folded name
    };
    class Module;
    class OpenKey;
    class OpenFile;
    using Keys = std::map<std::string, Key>;  // by folded key path

    std::string Fold(const std::string& text) const;  // the comparison form of a path or key
    const File* FindFile(const std::string& path) const;
    // Whether the file at the full path can be overwritten or deleted: nobody
    // holds it open, and no program (this one included) has it loaded.
    bool IsFree(const std::string& fullPath) const;
    void Record(Action action);
    // True when this call of the kind is one that FailCalls made fail.
    bool Injected(Action::Kind kind);
    // The hive a key is read from or written to, for the merged view.
    Hive Resolve(const std::string& keyPath, Hive hive, bool writing) const;
    Keys& HiveKeys(Hive hive);
    const Keys& HiveKeys(Hive hive) const;
    const Key* FindKey(const std::string& keyPath, Hive hive) const;

    engine::LeadBytes leadBytes_;
    std::string currentDirectory_;
    std::optional<std::string> currentDirectorySpelling_;  // set: the directory has no exact ANSI name
    std::string systemDirectory_;
    std::map<std::string, File> files_;            // by folded full path
    std::map<std::string, std::string> directories_;  // folded full path -> spelling
    std::set<std::string> heldOpen_;                  // folded full paths
    std::map<std::string, int> loaded_;               // folded full path -> load count
    Keys machineKeys_;
    Keys userKeys_;
    Keys otherViewKeys_;  // the other bitness's classes (below CLSID)
    std::uint16_t otherBitnessMachine_ = 0;
    std::string otherBitnessSystemDirectory_;
    std::optional<std::uint32_t> creationCheckError_;
    std::map<std::string, std::pair<std::string, bool>> machineVariables_;  // folded name -> (value, exact)
    std::vector<Action> actions_;
    std::uint16_t processMachine_ = 0x014C;
    std::set<std::string> systemModules_;             // folded file names
    std::map<std::uint32_t, std::string> errorTexts_;
    std::uint32_t lastLoadError_ = 0;
    struct PendingOperation {
        std::string from;
        std::string to;  // empty: a deletion
    };
    std::vector<PendingOperation> pending_;
    std::string realSystemDirectory_;
    bool refuseDeleteAtRestart_ = false;
    bool restartRecordHidden_ = false;
    bool hideHolders_ = false;
    struct InjectedFailures {
        int first = 0;
        int count = 0;
        int calls = 0;
    };
    std::map<Action::Kind, InjectedFailures> failures_;
    std::map<Action::Kind, std::function<void(FakePlatform&)>> afterNext_;
    std::function<void(FakePlatform&, const Action&)> afterEach_;
    std::uint64_t uniqueNumbers_ = 0;
    int fileReads_ = 0;
    std::uint64_t bytesRead_ = 0;
};

// One memo of the window: its lines, and how often it was cleared.
class RecordingLog : public engine::ReportLog {
public:
    void Clear() override {
        lines.clear();
        ++clears;
    }
    void Append(const std::string& line) override { lines.push_back(line); }

    std::vector<std::string> lines;
    int clears = 0;
};

// The window as the procedures see it, recorded.
class RecordingView : public engine::InstallerView {
public:
    void SelectPage(engine::Page page) override { pages.push_back(page); }
    void SetInstTitle(const std::string& caption) override { title = caption; }
    engine::ReportLog& StateMemo() override { return stateMemo; }
    engine::ReportLog& InstMemo() override { return instMemo; }
    engine::DowngradeAnswer AskDowngrade(const std::string& question) override {
        questions.push_back(question);
        return downgradeAnswer;
    }

    std::vector<engine::Page> pages;  // every selection, in order
    std::string title;                // the caption over the result memo
    // What it answers when an install would put an older file over a newer
    // one (by default what the window's box does on Enter), and each question.
    engine::DowngradeAnswer downgradeAnswer = engine::DowngradeAnswer::ChangeNothing;
    std::vector<std::string> questions;
    RecordingLog stateMemo;
    RecordingLog instMemo;
};

}  // namespace fake
