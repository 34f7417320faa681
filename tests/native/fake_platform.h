// An in-memory Windows machine behind engine::Platform, for the engine's tests
// (and for any harness that builds machines from generated input): files and
// directories, HKEY_CLASSES_ROOT keys with typed default values, DLLs with
// scripted exports, the ANSI lead-byte table, and a record of everything the
// installer did to it. Deterministic; no globals; one machine per object.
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
};

ExportScript Returns(std::int32_t hresult);
ExportScript Faults(std::uint32_t code, std::uint64_t address);

// The behaviour of a DLL file. Copying the file copies its behaviour.
struct ModuleScript {
    bool loadFails = false;                       // LoadLibrary refuses it (a broken or foreign image)
    std::uint32_t loadError = 193;                // and sets this error (ERROR_BAD_EXE_FORMAT)
    std::map<std::string, ExportScript> exports;  // by exact name, as GetProcAddress looks them up
};

// A well-behaved in-process server: DllRegisterServer registers "Quessam.Torvelink"
// with `classId` and writes its own full path as the default value of
// CLSID\{classId}\InprocServer32 (REG_SZ); DllUnregisterServer removes both.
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

// One call the installer made on the machine, in order.
struct Action {
    enum class Kind {
        ReadCurrentDirectory,
        ReadSystemDirectory,
        OpenKeyForRead,  // the only access the machine offers
        Copy,
        Remove,
        Load,
        CallExport,
        Free,
    };
    Kind kind;
    std::string path;      // as the installer passed it: a file (Copy: the source), a key below HKCR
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
    void SetCurrentDirectory(const std::string& directory) { currentDirectory_ = directory; }
    void SetSystemDirectory(const std::string& directory) { systemDirectory_ = directory; }
    // The processor the installer runs as (the shipped program: 32-bit x86).
    void SetProcessMachine(std::uint16_t machine) { processMachine_ = machine; }
    // A system DLL the process has loaded already, by file name.
    void AddLoadedSystemModule(const std::string& fileName) { systemModules_.insert(Fold(fileName)); }
    // The system's text for an error number.
    void SetSystemErrorText(std::uint32_t code, const std::string& text) { errorTexts_[code] = text; }

    // A directory and its parents.
    void AddDirectory(const std::string& path);
    // A plain file (not a loadable DLL), with its parent directories.
    void AddFile(const std::string& path, const std::string& bytes = std::string());
    // A DLL file with the given behaviour, with its parent directories.
    // `bytes`: what reading the file gives, such as a program file's headers.
    void AddModule(const std::string& path, const ModuleScript& script, const std::string& bytes = "MZ");
    // Another process holds the file open for reading and lets others only
    // read it: copying onto it and deleting it fail; copying from it and
    // loading it still work.
    void HoldOpen(const std::string& path);
    void EraseFile(const std::string& path);

    void RegisterProgId(const std::string& progId, const std::string& classIdText);
    void UnregisterProgId(const std::string& progId);
    // A key below HKEY_CLASSES_ROOT without a default value (its parents exist implicitly).
    void AddKey(const std::string& keyPath);
    // Creates the key if needed and sets its default value: a type and the raw bytes.
    void SetDefaultValue(const std::string& keyPath, std::uint32_t type, const std::string& data);
    void SetValueQuirks(const std::string& keyPath, const ValueQuirks& quirks);
    // The key and every key below it.
    void DeleteKeyTree(const std::string& keyPath);

    // ---- Looking at the machine ----
    // The normalised full path that `path` names here; nothing when it names
    // nothing (empty, wildcards, relative with no usable current directory).
    std::optional<std::string> FullPath(const std::string& path) const;
    bool HasFile(const std::string& path) const;
    std::optional<std::string> FileBytes(const std::string& path) const;
    // Every registry entry, one sorted line each, for before/after comparisons.
    std::vector<std::string> DumpRegistry() const;
    // The registry as stored, for a harness that works out on its own what a
    // lookup should find. A key exists when it was made or a key below it was;
    // only a key made itself holds a default value and quirks.
    struct RegistryValue {
        std::uint32_t type = 0;
        std::string data;
    };
    bool HasKey(const std::string& keyPath) const;
    std::optional<RegistryValue> StoredDefaultValue(const std::string& keyPath) const;
    ValueQuirks StoredQuirks(const std::string& keyPath) const;

    const std::vector<Action>& Actions() const { return actions_; }
    std::vector<Action> ActionsOf(Action::Kind kind) const;
    // Full paths of the files the installer deleted, in order.
    std::vector<std::string> RemovedFiles() const;
    bool WasRemoved(const std::string& path) const;
    int LoadedModuleCount() const;
    // How many times a whole file was read as data.
    int FileReads() const { return fileReads_; }
    // True while a module loaded from the file that `path` names is in memory.
    bool IsLoaded(const std::string& path) const;

    // ---- engine::Platform ----
    engine::LeadBytes AnsiLeadBytes() const override { return leadBytes_; }
    std::string ReadSystemDirectory() override;
    std::string ReadCurrentDirectory() override;
    bool FileExists(const std::string& path) override;
    bool CopyFileOver(const std::string& source, const std::string& destination) override;
    bool IsSameFile(const std::string& first, const std::string& second) override;
    bool RemoveFile(const std::string& path) override;
    std::unique_ptr<engine::LoadedModule> LoadModule(const std::string& path) override;
    // A load fails with ERROR_MOD_NOT_FOUND (126) where no file is, with
    // ERROR_BAD_EXE_FORMAT (193) for a file that is no DLL, and with the
    // script's error for a DLL that refuses to load.
    std::uint32_t LastLoadError() override { return lastLoadError_; }
    std::string SystemErrorText(std::uint32_t code) override;
    std::uint16_t ProcessMachine() const override { return processMachine_; }
    bool ReadFileBytes(const std::string& path, std::size_t maxBytes, std::string* bytes) override;
    bool IsModuleLoaded(const std::string& fileName) override;
    bool ClassIdTextFromProgId(const std::string& progId, std::string* classIdText) override;
    std::unique_ptr<engine::RegistryKey> OpenClassesRootKeyForRead(const std::string& subKey) override;

private:
    struct File {
        std::string fullPath;
        std::string bytes;
        std::shared_ptr<const ModuleScript> module;  // null: not a DLL
    };
    struct Key {
        std::string path;
        std::optional<RegistryValue> defaultValue;
        ValueQuirks quirks;
    };
    class Module;
    class OpenKey;

    std::string Fold(const std::string& text) const;  // the comparison form of a path or key
    const File* FindFile(const std::string& path) const;
    void Record(Action action) { actions_.push_back(std::move(action)); }
    const Key* FindKey(const std::string& keyPath) const;

    engine::LeadBytes leadBytes_;
    std::string currentDirectory_;
    std::string systemDirectory_;
    std::map<std::string, File> files_;            // by folded full path
    std::map<std::string, std::string> directories_;  // folded full path -> spelling
    std::set<std::string> heldOpen_;                  // folded full paths
    std::map<std::string, int> loaded_;               // folded full path -> load count
    std::map<std::string, std::pair<std::string, std::string>> progIds_;  // folded -> (spelling, class id)
    std::map<std::string, Key> keys_;                 // folded key path
    std::vector<Action> actions_;
    std::uint16_t processMachine_ = 0x014C;
    std::set<std::string> systemModules_;             // folded file names
    std::map<std::uint32_t, std::string> errorTexts_;
    std::uint32_t lastLoadError_ = 0;
    int fileReads_ = 0;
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

    std::vector<engine::Page> pages;  // every selection, in order
    std::string title;                // the caption over the result memo
    RecordingLog stateMemo;
    RecordingLog instMemo;
};

}  // namespace fake
