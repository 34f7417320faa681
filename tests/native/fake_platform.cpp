/*
 * Plays a Windows machine in memory: files, registry hives, loaded DLLs and work queued for the
 * next restart. Setup calls fill the maps, platform calls read and change them, and query calls
 * report what happened. File paths go through FullPath and Fold before they reach a map, so
 * different spellings of one file meet in one record; registry keys go through Resolve to find
 * their hive. Actions are logged by Record, which also runs hooks that can change the machine in
 * the middle of an operation. DLLs behave as their scripts say.
 */
#include "fake_platform.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "lookup.h"
#include "path.h"
#include "program_image.h"
#include "server_identity.h"

namespace fake {

namespace {

constexpr std::uint32_t kRegSz = 1;

// Compares ASCII ranges directly, so the result does not depend on the locale and no byte of 0x80
// or above counts as a letter.
bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// A separator of the system's path calls: '\' (never the second byte of a
// double-byte character) or '/' (which cannot be one).
bool IsSeparatorAt(const std::string& path, std::size_t index, const engine::LeadBytes& leadBytes) {
    return path[index] == '/' || leadBytes.IsBackslashAt(path, index);
}

// Length of the root of an absolute path ("C:\" or "\\server\share\"), the
// final separator included when there is one; 0 when the path is not absolute.
std::size_t AbsoluteRootLength(const std::string& path, const engine::LeadBytes& leadBytes) {
    // The separator is required: "C:name" is relative to a directory on the drive, so it gets 0
    // here and FullPath treats it in a branch of its own.
    if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == ':' && IsSeparatorAt(path, 2, leadBytes)) return 3;
    if (path.size() >= 2 && IsSeparatorAt(path, 0, leadBytes) && IsSeparatorAt(path, 1, leadBytes)) {
        std::size_t serverEnd = 2;
        while (serverEnd < path.size() && !IsSeparatorAt(path, serverEnd, leadBytes)) ++serverEnd;
        // A server without a share is no root: "\\srv" gives 0, and so does an empty server name.
        if (serverEnd == 2 || serverEnd >= path.size()) return 0;
        std::size_t shareEnd = serverEnd + 1;
        while (shareEnd < path.size() && !IsSeparatorAt(path, shareEnd, leadBytes)) ++shareEnd;
        if (shareEnd == serverEnd + 1) return 0;
        // For "\\srv\share\a" the server ends at 5 and the share at 11, so the root is 12
        // characters long with its separator. Without anything after the share it is 11, and
        // FullPath adds the separator.
        return shareEnd < path.size() ? shareEnd + 1 : shareEnd;
    }
    return 0;
}

// The directory that holds a normalised full path; empty for a root.
std::string ParentOf(const std::string& fullPath, const engine::LeadBytes& leadBytes) {
    std::size_t root = AbsoluteRootLength(fullPath, leadBytes);
    // A root has no parent. The empty result is what ends the upward walk in AddDirectory.
    if (fullPath.size() <= root) return std::string();
    for (std::size_t i = fullPath.size() - 1; i > root; --i) {
        if (leadBytes.IsBackslashAt(fullPath, i)) return fullPath.substr(0, i);
    }
    // A file directly below the root gets the root with its final separator: "C:\a.txt" gives
    // "C:\", while "C:\dir\a.txt" gives "C:\dir" without one. Code that cuts the parent off a
    // path, as ListFiles does, must cope with both forms.
    return fullPath.substr(0, root);
}


}  // namespace

ExportScript Returns(std::int32_t hresult) {
    ExportScript script;
    script.outcome.kind = engine::ExportOutcome::Kind::Returned;
    script.outcome.hresult = hresult;
    return script;
}

// The code and address come back unchanged from CallExport, and CheckCreation copies them into its
// own outcome. Nothing really faults in the test process.
ExportScript Faults(std::uint32_t code, std::uint64_t address) {
    ExportScript script;
    script.outcome.kind = engine::ExportOutcome::Kind::Faulted;
    script.outcome.faultCode = code;
    script.outcome.faultAddress = address;
    return script;
}

// The outcome stays Returned, so CallExport still answers at once. Only CheckCreation looks at the
// hang flag, and reports a time-out for it.
ExportScript Hangs() {
    ExportScript script;
    script.outcome.kind = engine::ExportOutcome::Kind::Returned;
    script.hangs = true;
    return script;
}

// Scripts a DLL that registers one class under the server's ProgID. The side effects change the
// registry through the merged view, so Resolve decides which hive each write or deletion reaches.
ModuleScript SampleComponent(const std::string& classId) {
    const std::string progId = engine::ServerProgID;
    const std::string classKey = "CLSID\\" + classId;
    ExportScript registerServer = Returns(0);
    // Captures by copy, because the script is stored with the file and runs long after this
    // function's locals are gone.
    registerServer.sideEffect = [=](FakePlatform& machine, const std::string& modulePath) {
        machine.RegisterProgId(progId, classId, Hive::ClassesRoot);
        // The data carries its terminating null, as registry strings are normally stored; readers
        // here cut the text at the first null.
        machine.SetDefaultValue(classKey + "\\InprocServer32", kRegSz, modulePath + '\0', Hive::ClassesRoot);
    };
    ExportScript unregisterServer = Returns(0);
    unregisterServer.sideEffect = [=](FakePlatform& machine, const std::string&) {
        machine.DeleteKeyTree(classKey, Hive::ClassesRoot);
        // The ProgID is shared between the two registry views, while the class has a key in each.
        // It is removed only when the other view no longer has this class's server key, so
        // unregistering one of two components leaves the other reachable by name.
        if (!machine.HasKey(classKey + "\\InprocServer32", Hive::OtherView)) machine.UnregisterProgId(progId, Hive::ClassesRoot);
    };
    ModuleScript script;
    script.exports["DllRegisterServer"] = registerServer;
    script.exports["DllUnregisterServer"] = unregisterServer;
    script.exports["DllGetClassObject"] = Returns(0);
    return script;
}

// A loaded DLL. It must not outlive the machine that loaded it.
class FakePlatform::Module : public engine::LoadedModule {
public:
    Module(FakePlatform& machine, std::string path, std::string fullPath, std::shared_ptr<const ModuleScript> script)
        : machine_(machine), path_(std::move(path)), fullPath_(std::move(fullPath)), script_(std::move(script)) {
        // Counts loads per file, keyed by the folded full path: loading one DLL twice gives 2, and
        // the file stays in use until both modules are destroyed. The member is read, since the
        // parameter has been moved from.
        ++machine_.loaded_[machine_.Fold(fullPath_)];
    }

    ~Module() override {
        auto at = machine_.loaded_.find(machine_.Fold(fullPath_));
        // The entry goes at zero, because IsFree and IsLoaded test only whether it is present.
        // This happens before the Free action is recorded, so a hook on Free already finds the
        // file released by this module.
        if (at != machine_.loaded_.end() && --at->second == 0) machine_.loaded_.erase(at);
        machine_.Record({Action::Kind::Free, path_, fullPath_, std::string(), true});
    }

    engine::ExportOutcome CallExport(const char* exportName) override {
        auto at = script_->exports.find(exportName);
        bool found = at != script_->exports.end();
        // Recorded before the side effect runs, so a hook on CallExport sees the registry as it
        // was before the export changed it. An export the script does not have is logged as
        // failed.
        machine_.Record({Action::Kind::CallExport, path_, fullPath_, exportName, found});
        // A missing export gives a default-constructed outcome; no side effect runs.
        if (!found) return engine::ExportOutcome{};
        if (at->second.sideEffect) at->second.sideEffect(machine_, fullPath_);
        return at->second.outcome;
    }

private:
    FakePlatform& machine_;
    std::string path_;
    std::string fullPath_;
    std::shared_ptr<const ModuleScript> script_;  // the file may go while it is loaded
};

// An open key reads the machine's registry as it is at each query.
class FakePlatform::OpenKey : public engine::RegistryKey {
public:
    OpenKey(FakePlatform& machine, std::string keyPath, Hive hive)
        : machine_(machine), keyPath_(std::move(keyPath)), hive_(hive) {}

    // Reports the size that the quirks dictate, or else the true size of the data. The two can
    // differ on purpose: with 5 bytes stored and a reported size of 3, a caller that passes 3 on
    // to QueryDefaultValue is refused there.
    bool QueryDefaultValueSize(std::uint32_t* size) override {
        const Key* key = machine_.FindKey(keyPath_, hive_);
        if (!key || key->quirks.sizeQueryFails || !key->defaultValue) return false;
        *size = key->quirks.reportedSize.value_or(static_cast<std::uint32_t>(key->defaultValue->data.size()));
        return true;
    }

    bool QueryDefaultValue(std::uint32_t size, std::uint32_t* type, std::string* data, bool* exact) override {
        const Key* key = machine_.FindKey(keyPath_, hive_);
        // A key can exist without a default value, and then the query fails just as it does for a
        // key deleted since it was opened. The outputs are left untouched on failure.
        if (!key || key->quirks.dataQueryFails || !key->defaultValue) return false;
        if (key->defaultValue->data.size() > size) return false;  // ERROR_MORE_DATA
        *type = key->defaultValue->type;
        *data = key->defaultValue->data;
        *exact = !key->quirks.storedOutsideCodePage;
        return true;
    }

    bool QueryNamedString(const std::string& name, std::string* value) override {
        const Key* key = machine_.FindKey(keyPath_, hive_);
        if (!key) return false;
        // Value names are matched without regard to ASCII case; SetNamedValue folds them the same
        // way when it stores them.
        auto at = key->namedValues.find(machine_.Fold(name));
        // Only the string types REG_SZ (1) and REG_EXPAND_SZ (2) are accepted. The text ends at
        // the first null, or at the end of the data when there is none; nothing is expanded.
        if (at == key->namedValues.end() || (at->second.type != 1 && at->second.type != 2)) return false;
        *value = at->second.data.substr(0, at->second.data.find('\0'));
        return true;
    }

    // Derives the direct subkeys from the flat map of full key paths, since parents need no entry
    // of their own. A key without subkeys, or one that has gone, gives an empty list and still
    // true.
    bool SubKeyNames(std::vector<std::string>* names) override {
        const std::string prefix = machine_.Fold(keyPath_) + "\\";
        names->clear();
        std::set<std::string> seen;
        // The hive is chosen for a child of the key, not for the key itself. In the other view
        // only paths below "CLSID\" are separate, so "CLSID" alone would resolve to the machine's
        // hive and list the wrong classes.
        for (const auto& entry : machine_.HiveKeys(machine_.Resolve(keyPath_ + "\\x", hive_, false))) {
            if (entry.first.compare(0, prefix.size(), prefix) != 0) continue;
            const std::size_t end = entry.first.find('\\', prefix.size());
            // Offsets found in the folded key also fit the original path, because Fold never
            // changes the length. The name therefore keeps the spelling it was added with.
            const std::string name = entry.second.path.substr(prefix.size(), end == std::string::npos ? end : end - prefix.size());
            // "CLSID\{A}" and "CLSID\{A}\InprocServer32" both yield "{A}"; the set lets it through
            // once.
            if (seen.insert(machine_.Fold(name)).second) names->push_back(name);
        }
        return true;
    }

private:
    FakePlatform& machine_;
    std::string keyPath_;
    Hive hive_;
};

// A file opened as data: reads what the file held when it was opened.
class FakePlatform::OpenFile : public engine::DataFile {
public:
    OpenFile(FakePlatform& machine, std::string bytes, std::uint64_t size)
        : machine_(machine), bytes_(std::move(bytes)), size_(size) {}

    std::uint64_t Size() const override { return size_; }
    bool ReadAt(std::uint64_t offset, std::size_t length, std::string* bytes) override {
        // The offset is checked first, so the subtraction cannot wrap. With a size of 10 and an
        // offset of 8, a length of 2 is read and a length of 4 is refused; there are no partial
        // reads.
        if (offset > size_ || length > size_ - offset) return false;
        machine_.bytesRead_ += length;
        // The size may exceed the stored bytes after PadFile. The part beyond them reads as zeros,
        // and the loop copies only what is really stored.
        bytes->assign(length, '\0');
        for (std::size_t i = 0; i < length && offset + i < bytes_.size(); ++i) {
            (*bytes)[i] = bytes_[static_cast<std::size_t>(offset + i)];
        }
        return true;
    }

private:
    FakePlatform& machine_;
    std::string bytes_;
    std::uint64_t size_;
};

FakePlatform::FakePlatform() : leadBytes_(engine::LeadBytes::Cp932()) {}

FakePlatform::~FakePlatform() = default;

// Makes the map key for paths, registry keys and value names: ASCII capitals become small and the
// length stays the same. Other characters are compared byte for byte, so both sides of a
// comparison must be folded.
std::string FakePlatform::Fold(const std::string& text) const {
    std::string folded = text;
    for (std::size_t i = 0; i < folded.size(); ++i) {
        // The second byte of a double-byte character can have the value of a capital letter. In
        // code page 932 the bytes 83 41 are one character; turning 41 into 61 would make it a
        // different one.
        if (folded[i] >= 'A' && folded[i] <= 'Z' && !leadBytes_.IsTrailByteAt(text, i)) folded[i] += 'a' - 'A';
    }
    return folded;
}

// Resolves a path by its text alone, without asking whether anything exists there. The result is
// absolute, uses backslashes between its parts and has no final separator except at a root, which
// is the form the file and directory maps rely on. Empty paths, wildcards and relative paths
// without an absolute current directory give nothing.
std::optional<std::string> FakePlatform::FullPath(const std::string& path) const {
    if (path.empty() || engine::HoldsWildcard(path)) return std::nullopt;

    std::string joined;
    const std::size_t currentRoot = AbsoluteRootLength(currentDirectory_, leadBytes_);
    if (AbsoluteRootLength(path, leadBytes_) != 0) {
        joined = path;
    } else if (IsSeparatorAt(path, 0, leadBytes_)) {
        // Rooted on the current directory's drive or share.
        if (currentRoot == 0) return std::nullopt;
        std::string root = currentDirectory_.substr(0, currentRoot);
        // The path brings its own leading separator: from "C:\dir", the path "\x" becomes "C:"
        // plus "\x". The root "C:\" would otherwise double it.
        if (root.back() == '\\' || root.back() == '/') root.pop_back();
        joined = root + path;
    } else if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':') {
        // "C:name": relative to the current directory when that is on drive C.
        bool sameDrive = currentRoot == 3 && UpperAscii(currentDirectory_[0]) == UpperAscii(path[0]);
        // On another drive the name is taken from that drive's root, so "D:x" becomes "D:\x" while
        // the current directory is on C. If the current directory is itself a root, the doubled
        // separator makes an empty part, which is dropped below.
        joined = sameDrive ? currentDirectory_ + "\\" + path.substr(2) : path.substr(0, 2) + "\\" + path.substr(2);
    } else {
        if (currentRoot == 0) return std::nullopt;
        joined = currentDirectory_ + "\\" + path;
    }

    const std::size_t rootLength = AbsoluteRootLength(joined, leadBytes_);
    std::string full = joined.substr(0, rootLength);
    if (full.back() == '/') full.back() = '\\';
    if (full.back() != '\\') full += '\\';
    std::vector<std::string> parts;
    std::size_t start = rootLength;
    // Runs one step past the end so that the last part is closed without a separator after it.
    // "C:\a\..\b\.\c" leaves the parts b and c and gives "C:\b\c".
    for (std::size_t i = rootLength; i <= joined.size(); ++i) {
        if (i < joined.size() && !IsSeparatorAt(joined, i, leadBytes_)) continue;
        std::string part = joined.substr(start, i - start);
        start = i + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // Going up from the root stays at the root: "C:\..\x" is "C:\x".
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    for (std::size_t i = 0; i < parts.size(); ++i) full += (i ? "\\" : "") + parts[i];
    return full;
}

const FakePlatform::File* FakePlatform::FindFile(const std::string& path) const {
    // A final separator names a directory, never a file.
    if (!path.empty() && IsSeparatorAt(path, path.size() - 1, leadBytes_)) return nullptr;
    std::optional<std::string> full = FullPath(path);
    if (!full) return nullptr;
    auto at = files_.find(Fold(*full));
    return at == files_.end() ? nullptr : &at->second;
}

// The merged view has no map of its own, and ClassesRoot would fall through to the machine's keys.
// Callers pass the hive through Resolve first.
FakePlatform::Keys& FakePlatform::HiveKeys(Hive hive) {
    return hive == Hive::User ? userKeys_ : hive == Hive::OtherView ? otherViewKeys_ : machineKeys_;
}

const FakePlatform::Keys& FakePlatform::HiveKeys(Hive hive) const {
    return hive == Hive::User ? userKeys_ : hive == Hive::OtherView ? otherViewKeys_ : machineKeys_;
}

// The merged view takes a whole entry from the user's hive when the user has
// it: a ProgID or other key of the first level, or a class below CLSID. A
// write through it goes to the user's hive where the key itself is there.
Hive FakePlatform::Resolve(const std::string& keyPath, Hive hive, bool writing) const {
    const std::string folded = Fold(keyPath);
    // Only what lies below CLSID is separate in the other view. ProgIDs, and the CLSID key itself,
    // are shared with the machine's hive.
    if (hive == Hive::OtherView) return folded.compare(0, 6, "clsid\\") == 0 ? Hive::OtherView : Hive::Machine;
    if (hive != Hive::ClassesRoot) return hive;
    // A write looks only for the exact key, unlike a read: a new subkey of a class the user has
    // goes to the machine's hive unless that very subkey is already in the user's.
    if (writing) return userKeys_.count(folded) ? Hive::User : Hive::Machine;
    std::size_t end = folded.find('\\');
    // Extends the entry by one level below CLSID: "clsid\{a}\inprocserver32" is looked up as
    // "clsid\{a}", and "name\clsid" as "name".
    if (folded.compare(0, end, "clsid") == 0 && end != std::string::npos) end = folded.find('\\', end + 1);
    const std::string entry = folded.substr(0, end);
    for (const auto& key : userKeys_) {
        // The separator in the prefix keeps "abc" from matching "abcd". One key of the user's
        // below the entry is enough to hide the machine's whole entry, so a value the user's copy
        // lacks is then not found at all.
        if (key.first == entry || key.first.compare(0, entry.size() + 1, entry + "\\") == 0) return Hive::User;
    }
    return Hive::Machine;
}

// Finds only a key with an entry of its own. A parent known just through its subkeys gives null
// here although HasKey reports it as present.
const FakePlatform::Key* FakePlatform::FindKey(const std::string& keyPath, Hive hive) const {
    const Keys& keys = HiveKeys(Resolve(keyPath, hive, false));
    auto at = keys.find(Fold(keyPath));
    return at == keys.end() ? nullptr : &at->second;
}

// Adds the directory and each one above it up to the root, as the copy, move and rename calls
// demand that the target's parent is in the map. A directory already there keeps its first
// spelling.
void FakePlatform::AddDirectory(const std::string& path) {
    std::optional<std::string> full = FullPath(path);
    while (full && !full->empty()) {
        directories_.emplace(Fold(*full), *full);
        full = ParentOf(*full, leadBytes_);
    }
}

void FakePlatform::AddFile(const std::string& path, const std::string& bytes) {
    std::optional<std::string> full = FullPath(path);
    if (!full) return;
    AddDirectory(ParentOf(*full, leadBytes_));
    // Replaces an existing record whole, so attributes, holders, manifest and link mark start
    // afresh. The null module makes LoadModule refuse the file with error 193.
    files_[Fold(*full)] = File{*full, bytes, nullptr, bytes.size()};
}

void FakePlatform::AddModule(const std::string& path, const ModuleScript& script,
                             const std::optional<std::string>& bytes) {
    std::optional<std::string> full = FullPath(path);
    if (!full) return;
    AddDirectory(ParentOf(*full, leadBytes_));
    // Without bytes from the test, an image is generated for the machine type of the simulated
    // process, so that code reading the file as data finds a program image.
    std::string image = bytes ? *bytes : ProgramImage({processMachine_, true, processMachine_ != 0x014C, {}});
    // Taken before the image is moved into the record, when its size can still be read.
    const std::uint64_t size = image.size();
    // The script is copied once and then shared: copies of the file and modules already loaded use
    // the same one.
    files_[Fold(*full)] = File{*full, std::move(image), std::make_shared<const ModuleScript>(script), size};
}

void FakePlatform::PadFile(const std::string& path, std::uint64_t size) {
    std::optional<std::string> full = FullPath(path);
    auto at = full ? files_.find(Fold(*full)) : files_.end();
    // Grows only the reported size; the stored bytes stay as they are and OpenFile supplies zeros
    // for the rest. A size no larger than the stored bytes is ignored, and so is a path without a
    // file.
    if (at != files_.end() && size > at->second.bytes.size()) at->second.size = size;
}

void FakePlatform::SetAttributes(const std::string& path, std::uint32_t attributes) {
    std::optional<std::string> full = FullPath(path);
    auto at = full ? files_.find(Fold(*full)) : files_.end();
    if (at != files_.end()) at->second.attributes = attributes;
}

// A missing file gives 0, which is also the value of a plain file; use HasFile to tell them apart.
std::uint32_t FakePlatform::Attributes(const std::string& path) const {
    const File* file = FindFile(path);
    return file ? file->attributes : 0;
}

void FakePlatform::SetManifest(const std::string& path, const std::vector<std::string>& redirectedNames,
                               bool resolvable) {
    std::optional<std::string> full = FullPath(path);
    auto at = full ? files_.find(Fold(*full)) : files_.end();
    if (at == files_.end()) return;
    Manifest manifest;
    // Names are folded here because SideBySideRedirection looks them up folded.
    for (const std::string& name : redirectedNames) manifest.redirected.insert(Fold(name));
    manifest.resolvable = resolvable;
    at->second.manifest = manifest;
}

void FakePlatform::SetMachineVariable(const std::string& name, const std::string& value, bool exact) {
    machineVariables_[Fold(name)] = {value, exact};
}

// The hold belongs to the path, not to a file record: the file need not exist yet, and the hold
// stays on the path until Restart.
void FakePlatform::HoldOpen(const std::string& path) {
    if (std::optional<std::string> full = FullPath(path)) heldOpen_.insert(Fold(*full));
}

// The holder is kept in the file's record, so it travels along when RenameFile moves the record to
// a new name. The file must already exist. Such a holder blocks removal and replacement through
// IsFree, but not a rename.
void FakePlatform::HoldLoaded(const std::string& path, const std::string& program, std::uint32_t processId) {
    if (std::optional<std::string> full = FullPath(path)) {
        auto file = files_.find(Fold(*full));
        if (file != files_.end()) file->second.holders.push_back({program, processId});
    }
}

void FakePlatform::MakeLink(const std::string& path) {
    if (std::optional<std::string> full = FullPath(path)) {
        auto file = files_.find(Fold(*full));
        if (file != files_.end()) file->second.link = true;
    }
}

// Releases the files held by other programs, then carries out the queued operations in the order
// they were queued. An operation whose source is missing is skipped, and the queue is empty
// afterwards whether or not each one took effect.
void FakePlatform::Restart() {
    heldOpen_.clear();
    for (auto& [key, file] : files_) file.holders.clear();
    for (const PendingOperation& operation : pending_) {
        auto from = files_.find(Fold(operation.from));
        if (from == files_.end()) continue;
        if (operation.to.empty()) {
            files_.erase(from);
        } else if (!files_.count(Fold(operation.to))) {
            // Copied out before the erase, which destroys the record. The full path inside it must
            // follow the new key, because ListFiles works from that path.
            File moved = from->second;
            moved.fullPath = operation.to;
            files_.erase(from);
            files_[Fold(operation.to)] = moved;
        }
    }
    pending_.clear();
}

std::vector<std::string> FakePlatform::PendingDeletions() const {
    std::vector<std::string> deletions;
    for (const PendingOperation& operation : pending_) {
        // An empty target marks a deletion; a queued move has a target. PendingMoves makes the
        // opposite choice from the same queue.
        if (operation.to.empty()) deletions.push_back(operation.from);
    }
    return deletions;
}

std::vector<std::pair<std::string, std::string>> FakePlatform::PendingMoves() const {
    std::vector<std::pair<std::string, std::string>> moves;
    for (const PendingOperation& operation : pending_) {
        if (!operation.to.empty()) moves.emplace_back(operation.from, operation.to);
    }
    return moves;
}

std::vector<std::uint32_t> FakePlatform::Pauses() const {
    std::vector<std::uint32_t> pauses;
    // Pause logs its milliseconds as decimal text in the action's argument; this turns them back
    // into numbers, in the order of the calls.
    for (const Action& action : ActionsOf(Action::Kind::Pause)) pauses.push_back(static_cast<std::uint32_t>(std::stoul(action.argument)));
    return pauses;
}

// Counts calls from 1 and starts the count anew: with first 2 and count 3, the next call succeeds
// as usual and the three after it fail. It affects only the operations that ask Injected.
void FakePlatform::FailCalls(Action::Kind kind, int first, int count) { failures_[kind] = {first, count, 0}; }

// Holds one hook per kind, so a second call before the first hook has run replaces it.
void FakePlatform::AfterNext(Action::Kind kind, std::function<void(FakePlatform&)> then) {
    afterNext_[kind] = std::move(then);
}

// Adds to the log, then runs the one-time hook for this kind, then the hook for each action.
// Operations that change files record themselves after the change, so their hooks see the new
// state.
void FakePlatform::Record(Action action) {
    const Action::Kind kind = action.kind;
    actions_.push_back(std::move(action));
    auto then = afterNext_.find(kind);
    if (then != afterNext_.end()) {
        // The hook is taken out of the map before it runs. It may then perform an action of the
        // same kind without calling itself again, or set a new hook for that kind.
        std::function<void(FakePlatform&)> run = std::move(then->second);
        afterNext_.erase(then);
        run(*this);
    }
    if (afterEach_) afterEach_(*this, actions_.back());
}

bool FakePlatform::Injected(Action::Kind kind) {
    auto at = failures_.find(kind);
    if (at == failures_.end()) return false;
    InjectedFailures& failures = at->second;
    // Each question counts as one call, so an operation must ask exactly once. The callers ask
    // first in their condition; placed after another test, calls failing for that reason would not
    // be counted.
    ++failures.calls;
    return failures.calls >= failures.first && failures.calls < failures.first + failures.count;
}

// Tells whether a file can be replaced or removed: not held open, not loaded by this process and
// not loaded by another program. A path without a file is free unless it is held, which lets a
// copy create a new destination.
bool FakePlatform::IsFree(const std::string& fullPath) const {
    const std::string key = Fold(fullPath);
    auto file = files_.find(key);
    return !heldOpen_.count(key) && !loaded_.count(key) && (file == files_.end() || file->second.holders.empty());
}

// Takes the file away without logging an action or asking whether it is in use, so RemovedFiles
// does not report it.
void FakePlatform::EraseFile(const std::string& path) {
    if (std::optional<std::string> full = FullPath(path)) files_.erase(Fold(*full));
}

void FakePlatform::RegisterProgId(const std::string& progId, const std::string& classIdText, Hive hive) {
    SetDefaultValue(progId + "\\CLSID", kRegSz, classIdText + '\0', hive);
}

void FakePlatform::UnregisterProgId(const std::string& progId, Hive hive) { DeleteKeyTree(progId, hive); }

void FakePlatform::AddKey(const std::string& keyPath, Hive hive) {
    // Leaves an existing key and its values alone. Only the key itself is entered, not its
    // parents; HasKey infers those from what lies below.
    HiveKeys(Resolve(keyPath, hive, true)).emplace(Fold(keyPath), Key{keyPath, {}, {}});
}

void FakePlatform::SetDefaultValue(const std::string& keyPath, std::uint32_t type, const std::string& data,
                                   Hive hive) {
    hive = Resolve(keyPath, hive, true);
    // The key is added first so that its record holds the path as spelled by the caller. The index
    // on the next line would otherwise create a record with an empty path. The hive is already
    // resolved and resolves to itself again.
    AddKey(keyPath, hive);
    HiveKeys(hive)[Fold(keyPath)].defaultValue = RegistryValue{type, data};
}

void FakePlatform::SetNamedValue(const std::string& keyPath, const std::string& name, std::uint32_t type,
                                 const std::string& data, Hive hive) {
    hive = Resolve(keyPath, hive, true);
    AddKey(keyPath, hive);
    HiveKeys(hive)[Fold(keyPath)].namedValues[Fold(name)] = RegistryValue{type, data};
}

// Attaches quirks that only queries through an open key obey. StoredDefaultValue still shows what
// is stored.
void FakePlatform::SetValueQuirks(const std::string& keyPath, const ValueQuirks& quirks, Hive hive) {
    hive = Resolve(keyPath, hive, true);
    AddKey(keyPath, hive);
    HiveKeys(hive)[Fold(keyPath)].quirks = quirks;
}

void FakePlatform::DeleteKeyTree(const std::string& keyPath, Hive hive) {
    // Through the merged view, the key goes from the hive the view shows it from.
    Keys& keys = HiveKeys(Resolve(keyPath, hive, false));
    const std::string folded = Fold(keyPath);
    for (auto at = keys.begin(); at != keys.end();) {
        // Takes the key and what is below it; the separator keeps a neighbour such as "abcd" when
        // "abc" is deleted.
        bool below = at->first == folded || at->first.compare(0, folded.size() + 1, folded + "\\") == 0;
        at = below ? keys.erase(at) : std::next(at);
    }
}

bool FakePlatform::HasFile(const std::string& path) const { return FindFile(path) != nullptr; }

std::optional<std::string> FakePlatform::FileBytes(const std::string& path) const {
    const File* file = FindFile(path);
    if (!file) return std::nullopt;
    // Gives the stored bytes only, without the zeros that PadFile stands for.
    return file->bytes;
}

std::string Escaped(const std::string& bytes) {
    std::string out;
    // Going through unsigned char keeps the value between 0 and 255. A negative char would be
    // widened and print more than two hex digits.
    for (unsigned char c : bytes) {
        // The backslash is escaped too, so a real backslash cannot be mistaken for the start of an
        // escape. The bytes of "a\" and a final null come out as a\x5C\x00.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        }
    }
    return out;
}

// Gives one line per key with its entry, machine's hive first, then the user's and the other
// view's. Keys keep their original spelling and value names appear folded. Quirks are not shown,
// so two dumps can be equal while the quirks differ.
std::vector<std::string> FakePlatform::DumpRegistry() const {
    std::vector<std::string> lines;
    for (Hive hive : {Hive::Machine, Hive::User, Hive::OtherView}) {
        for (const auto& entry : HiveKeys(hive)) {
            const Key& key = entry.second;
            std::string line = (hive == Hive::Machine ? "HKLM\\Software\\Classes\\"
                                : hive == Hive::User  ? "HKCU\\Software\\Classes\\"
                                                      : "HKLM\\Software\\Classes (other view)\\") +
                               key.path;
            if (key.defaultValue) {
                line += " = type " + std::to_string(key.defaultValue->type) + " \"" + Escaped(key.defaultValue->data) + "\"";
            }
            for (const auto& [name, value] : key.namedValues) {
                line += " " + name + " = type " + std::to_string(value.type) + " \"" + Escaped(value.data) + "\"";
            }
            lines.push_back(line);
        }
    }
    return lines;
}

bool FakePlatform::HasKey(const std::string& keyPath, Hive hive) const {
    const std::string folded = Fold(keyPath);
    const Keys& keys = HiveKeys(Resolve(keyPath, hive, false));
    // A key exists when it or something below it is in the map, so "CLSID" is there as soon as one
    // class is. The empty path is never a key.
    return !folded.empty() && std::any_of(keys.begin(), keys.end(), [&](const auto& entry) {
        return entry.first == folded || entry.first.compare(0, folded.size() + 1, folded + "\\") == 0;
    });
}

// Empty both for a missing key and for a key without a default value.
std::optional<FakePlatform::RegistryValue> FakePlatform::StoredDefaultValue(const std::string& keyPath,
                                                                            Hive hive) const {
    const Key* key = FindKey(keyPath, hive);
    return key ? key->defaultValue : std::nullopt;
}

ValueQuirks FakePlatform::StoredQuirks(const std::string& keyPath, Hive hive) const {
    const Key* key = FindKey(keyPath, hive);
    return key ? key->quirks : ValueQuirks();
}

std::vector<Action> FakePlatform::ActionsOf(Action::Kind kind) const {
    std::vector<Action> found;
    std::copy_if(actions_.begin(), actions_.end(), std::back_inserter(found),
                 [kind](const Action& action) { return action.kind == kind; });
    return found;
}

std::vector<std::string> FakePlatform::RemovedFiles() const {
    std::vector<std::string> removed;
    for (const Action& action : actions_) {
        // Counts successful Remove actions only. Files deleted by Restart or replaced by a move
        // are not in the list.
        if (action.kind == Action::Kind::Remove && action.succeeded) removed.push_back(action.fullPath);
    }
    return removed;
}

// Answers from the log, not from the current files: it stays true when a file is created again
// under the same name.
bool FakePlatform::WasRemoved(const std::string& path) const {
    std::optional<std::string> full = FullPath(path);
    if (!full) return false;
    std::vector<std::string> removed = RemovedFiles();
    return std::any_of(removed.begin(), removed.end(),
                       [&](const std::string& each) { return Fold(each) == Fold(*full); });
}

bool FakePlatform::IsLoaded(const std::string& path) const {
    std::optional<std::string> full = FullPath(path);
    return full && loaded_.count(Fold(*full)) != 0;
}

// Adds up the loads, so one DLL loaded twice counts as 2. A result of 0 means every module object
// has been destroyed.
int FakePlatform::LoadedModuleCount() const {
    int count = 0;
    for (const auto& entry : loaded_) count += entry.second;
    return count;
}

std::string FakePlatform::ReadSystemDirectory() {
    Record({Action::Kind::ReadSystemDirectory, systemDirectory_, std::string(), std::string(), !systemDirectory_.empty()});
    return systemDirectory_;
}

std::string FakePlatform::ReadCurrentDirectory(bool* exact) {
    // A separate spelling can be set for what the caller gets, and then the answer is marked as
    // not exact. FullPath keeps using the real current directory, so relative paths still resolve.
    const std::string spelling = currentDirectorySpelling_.value_or(currentDirectory_);
    Record({Action::Kind::ReadCurrentDirectory, spelling, std::string(), std::string(), !spelling.empty()});
    *exact = !currentDirectorySpelling_;
    return spelling;
}

bool FakePlatform::FileExists(const std::string& path) { return HasFile(path); }

bool FakePlatform::CopyFileOver(const std::string& source, const std::string& destination) {
    const File* file = FindFile(source);
    std::optional<std::string> from = FullPath(source);
    std::optional<std::string> to = FullPath(destination);
    Action action{Action::Kind::Copy, source, from.value_or(std::string()), destination, false};
    // Fails like CopyFileA: no source file, a destination held open (a held
    // source can still be read), a loaded DLL or a directory as the
    // destination, a destination with a final separator, no directory to copy
    // into, or the file onto itself.
    bool trailingSeparator = !destination.empty() && IsSeparatorAt(destination, destination.size() - 1, leadBytes_);
    // A file that was found implies that the source has a full path, so it is read only after that
    // test. The order of the conditions matters for the same reason with the target.
    bool possible = file && to && !trailingSeparator && IsFree(*to) && Fold(*from) != Fold(*to) &&
                    !directories_.count(Fold(*to)) && directories_.count(Fold(ParentOf(*to, leadBytes_)));
    if (possible) {
        // The whole record is copied, script and manifest included, so the copy loads and behaves
        // like its source.
        File copy = *file;
        auto existing = files_.find(Fold(*to));
        copy.fullPath = existing != files_.end() ? existing->second.fullPath : *to;  // an overwritten name keeps its spelling
        copy.attributes = 0;  // the platform's copy is plain, whatever the source's attributes
        files_[Fold(*to)] = copy;
        action.succeeded = true;
    }
    Record(action);
    return action.succeeded;
}

bool FakePlatform::IsSameFile(const std::string& first, const std::string& second) {
    const File* file = FindFile(first);
    // Compares the records' addresses: two spellings of one file reach the same record. Two
    // missing files are not the same file.
    return file && file == FindFile(second);
}

bool FakePlatform::RemoveFile(const std::string& path) {
    std::optional<std::string> full = FullPath(path);
    Action action{Action::Kind::Remove, path, full.value_or(std::string()), std::string(), false};
    // A file held open by another process, or mapped as a loaded DLL, stays;
    // a read-only one goes (the platform clears the attribute first).
    if (!Injected(Action::Kind::Remove) && FindFile(path) && IsFree(*full)) {
        files_.erase(Fold(*full));
        action.succeeded = true;
    }
    Record(action);
    return action.succeeded;
}

engine::StageResult FakePlatform::StageCopy(const std::string& source, const std::string& staged) {
    const File* file = FindFile(source);
    std::optional<std::string> from = FullPath(source);
    std::optional<std::string> to = FullPath(staged);
    Action action{Action::Kind::Stage, source, from.value_or(std::string()), staged, false};
    engine::StageResult result = engine::StageResult::Failed;
    // A new file only; a source held open by another program can still be read.
    if (file && file->link) {
        result = engine::StageResult::SourceIsLink;
    } else if (file && to && !files_.count(Fold(*to)) && !directories_.count(Fold(*to)) &&
               directories_.count(Fold(ParentOf(*to, leadBytes_)))) {
        File copy = *file;
        copy.fullPath = *to;
        copy.attributes = 0;
        // The programs that have the source loaded do not have the new copy loaded; with their
        // entries left in, IsFree would refuse to move or remove it.
        copy.holders.clear();
        files_[Fold(*to)] = copy;
        action.succeeded = true;
        result = engine::StageResult::Staged;
    }
    Record(action);
    return result;
}

bool FakePlatform::MoveReplacing(const std::string& from, const std::string& to) {
    std::optional<std::string> source = FullPath(from);
    std::optional<std::string> target = FullPath(to);
    Action action{Action::Kind::Replace, from, source.value_or(std::string()), to, false};
    // The moved file must be free to move; the replaced one free to go.
    if (!Injected(Action::Kind::Replace) && FindFile(from) && target && IsFree(*source) && IsFree(*target) &&
        Fold(*source) != Fold(*target) &&
        !directories_.count(Fold(*target)) && directories_.count(Fold(ParentOf(*target, leadBytes_)))) {
        // Copies the record out before the source is erased. Attributes, script and manifest come
        // with the moved file; from the replaced one only the spelling of the name survives.
        File moved = files_[Fold(*source)];
        auto existing = files_.find(Fold(*target));
        moved.fullPath = existing != files_.end() ? existing->second.fullPath : *target;
        files_.erase(Fold(*source));
        files_[Fold(*target)] = moved;
        action.succeeded = true;
    }
    Record(action);
    return action.succeeded;
}

bool FakePlatform::RenameFile(const std::string& from, const std::string& to) {
    std::optional<std::string> source = FullPath(from);
    std::optional<std::string> target = FullPath(to);
    Action action{Action::Kind::Rename, from, source.value_or(std::string()), to, false};
    // Programs that have a DLL loaded let it be renamed; one that holds it
    // open without letting others delete it does not.
    if (!Injected(Action::Kind::Rename) && FindFile(from) && target && !heldOpen_.count(Fold(*source)) &&
        !loaded_.count(Fold(*source)) &&
        !files_.count(Fold(*target)) && !directories_.count(Fold(*target)) &&
        directories_.count(Fold(ParentOf(*target, leadBytes_)))) {
        File renamed = files_[Fold(*source)];
        renamed.fullPath = *target;
        files_.erase(Fold(*source));
        files_[Fold(*target)] = renamed;
        action.succeeded = true;
    }
    Record(action);
    return action.succeeded;
}

bool FakePlatform::CanBeMoved(const std::string& path) {
    // A loaded DLL can be renamed; a file held open without delete sharing cannot.
    std::optional<std::string> full = FullPath(path);
    // Only asks; nothing is logged and no injected failure is used up.
    return FindFile(path) && !heldOpen_.count(Fold(*full));
}

bool FakePlatform::CanBeDeletedNow(const std::string& path) {
    // As Windows opens it for writing too: a read-only file is refused.
    std::optional<std::string> full = FullPath(path);
    const File* file = FindFile(path);
    // The lowest attribute bit is the read-only one. RemoveFile ignores it, so a read-only file
    // can be refused here and still be removed there.
    return file && IsFree(*full) && !(file->attributes & 0x1);
}

bool FakePlatform::DeleteAtRestart(const std::string& path) {
    std::optional<std::string> full = FullPath(path);
    // The queue holds the path as PathAtStartUp gives it, not as the caller wrote it.
    // FateAtNextStart converts its path the same way before comparing; the two must stay alike or
    // queued files would not be recognised.
    const std::string recorded =
        full ? engine::PathAtStartUp(*full, systemDirectory_, realSystemDirectory_, leadBytes_) : std::string();
    Action action{Action::Kind::DeleteAtRestart, path, recorded, std::string(), false};
    // The file need not exist: the entry is queued regardless, and Restart skips it if there is
    // nothing to delete by then.
    if (!Injected(Action::Kind::DeleteAtRestart) && full && !refuseDeleteAtRestart_) {
        pending_.push_back({recorded, std::string()});
        action.succeeded = true;
    }
    Record(action);
    return action.succeeded;
}

bool FakePlatform::MoveAtRestart(const std::string& from, const std::string& to) {
    std::optional<std::string> source = FullPath(from);
    std::optional<std::string> target = FullPath(to);
    auto atStartUp = [&](const std::string& full) {
        return engine::PathAtStartUp(full, systemDirectory_, realSystemDirectory_, leadBytes_);
    };
    Action action{Action::Kind::MoveAtRestart, from, source ? atStartUp(*source) : std::string(),
                  target ? atStartUp(*target) : std::string(), false};
    // Both paths must resolve. An empty target in the queue would be taken for a deletion by
    // Restart and the query calls.
    if (!Injected(Action::Kind::MoveAtRestart) && source && target && !refuseDeleteAtRestart_) {
        pending_.push_back({action.fullPath, action.argument});
        action.succeeded = true;
    }
    Record(action);
    return action.succeeded;
}

engine::AtNextStart FakePlatform::FateAtNextStart(const std::string& path) {
    // Stands for a machine whose record of queued operations cannot be read; Unknown is given even
    // when the queue is empty.
    if (restartRecordHidden_) return engine::AtNextStart::Unknown;
    std::optional<std::string> full = FullPath(path);
    if (!full) return engine::AtNextStart::Stays;
    const std::string recorded = Fold(engine::PathAtStartUp(*full, systemDirectory_, realSystemDirectory_, leadBytes_));
    for (const PendingOperation& operation : pending_) {
        // Only sources are compared, and the first match decides. A path that is merely the target
        // of a queued move therefore counts as staying.
        if (Fold(operation.from) == recorded) {
            return operation.to.empty() ? engine::AtNextStart::Deleted : engine::AtNextStart::Moved;
        }
    }
    return engine::AtNextStart::Stays;
}

// Returns at once; the wait exists only in the log. A hook on Pause can release a file at this
// point, as if it had happened during the wait.
void FakePlatform::Pause(std::uint32_t milliseconds) {
    Record({Action::Kind::Pause, std::string(), std::string(), std::to_string(milliseconds), true});
}

std::vector<engine::FileHolder> FakePlatform::FindHolders(const std::string& path) {
    const File* file = FindFile(path);
    Record({Action::Kind::FindHolders, path, file ? file->fullPath : std::string(), std::string(), true});
    // Hiding the holders empties only this answer. IsFree still sees them, so a file can be in use
    // without a program to name.
    return file && !hideHolders_ ? file->holders : std::vector<engine::FileHolder>{};
}

std::vector<std::string> FakePlatform::ListFiles(const std::string& directory, const std::string& prefix) {
    std::vector<std::string> names;
    std::optional<std::string> folder = FullPath(directory);
    Record({Action::Kind::ListFiles, directory, folder ? *folder : std::string(), prefix, folder.has_value()});
    if (!folder) return names;
    for (const auto& [key, file] : files_) {
        const std::string parent = ParentOf(file.fullPath, leadBytes_);
        if (Fold(parent) != Fold(*folder)) continue;
        // Cuts off the parent. "C:\dir\a.txt" leaves "\a.txt", whose separator is removed next;
        // for a file at the root the parent already ends in the separator and the bare name is
        // left.
        std::string name = file.fullPath.substr(parent.size());
        if (!name.empty() && name[0] == '\\') name.erase(0, 1);
        // Folding keeps the length, so the prefix's own size fits the folded text. An empty prefix
        // matches each file of the directory.
        if (Fold(name).compare(0, prefix.size(), Fold(prefix)) == 0) names.push_back(name);
    }
    return names;
}

std::unique_ptr<engine::LoadedModule> FakePlatform::LoadModule(const std::string& path) {
    // A relative path or bare name is the file it names from the current
    // directory, as FileExists finds it: the installer loads nothing by search.
    const File* file = FindFile(path);
    bool loads = file && file->module && !file->module->loadFails;
    // 126 is the system's code for a module that was not found, 193 for a file that is no valid
    // program image. The script's own code is used when it says the load fails. A successful load
    // leaves the previous error standing.
    if (!loads) lastLoadError_ = !file ? 126u : file->module ? file->module->loadError : 193u;
    Record({Action::Kind::Load, path, file ? file->fullPath : std::string(), std::string(), loads});
    if (!loads) return nullptr;
    return std::make_unique<Module>(*this, path, file->fullPath, file->module);
}

std::string FakePlatform::SystemErrorText(std::uint32_t code) {
    auto at = errorTexts_.find(code);
    return at == errorTexts_.end() ? std::string() : at->second;
}

std::unique_ptr<engine::DataFile> FakePlatform::OpenDataFile(const std::string& path) {
    // Counts attempts, including those where the file is missing.
    ++fileReads_;
    const File* file = FindFile(path);
    Record({Action::Kind::ReadFile, path, file ? file->fullPath : std::string(), std::string(), file != nullptr});
    if (!file) return nullptr;
    return std::make_unique<OpenFile>(*this, file->bytes, file->size);
}

engine::SideBySide FakePlatform::SideBySideRedirection(const std::string& modulePath, const std::string& dllName) {
    const File* file = FindFile(modulePath);
    if (!file || !file->manifest) return engine::SideBySide::NotRedirected;
    // A manifest that cannot be resolved gives Unknown whatever names it lists, while a file
    // without a manifest is definitely not redirected.
    if (!file->manifest->resolvable) return engine::SideBySide::Unknown;
    return file->manifest->redirected.count(Fold(dllName)) ? engine::SideBySide::Redirected
                                                           : engine::SideBySide::NotRedirected;
}

bool FakePlatform::IsModuleLoaded(const std::string& fileName) {
    if (systemModules_.count(Fold(fileName))) return true;
    for (const auto& entry : loaded_) {
        const std::string& full = entry.first;
        // Compares the end of the folded path and then requires a backslash before it: "lib.dll"
        // matches "c:\dir\lib.dll" but not "c:\dir\mylib.dll". The strict size test keeps the
        // index of that backslash in range.
        if (full.size() > fileName.size() && full.compare(full.size() - fileName.size(), fileName.size(), Fold(fileName)) == 0 &&
            full[full.size() - fileName.size() - 1] == '\\') {
            return true;
        }
    }
    return false;
}

bool FakePlatform::MachineVariable(const std::string& name, std::string* value, bool* exact) {
    auto at = machineVariables_.find(Fold(name));
    // The outputs stay as they were when the variable is not set.
    if (at == machineVariables_.end()) return false;
    *value = at->second.first;
    *exact = at->second.second;
    return true;
}

std::unique_ptr<engine::RegistryKey> FakePlatform::OpenMachineClassesKeyForRead(const std::string& subKey) {
    // Asks the machine's hive directly, so the user's own entries neither hide nor add a key. A
    // key known only through its subkeys opens too, and its value queries then fail.
    const bool exists = HasKey(subKey, Hive::Machine);
    Record({Action::Kind::OpenKeyForRead, subKey, std::string(), std::string(), exists});
    if (!exists) return nullptr;
    return std::make_unique<OpenKey>(*this, subKey, Hive::Machine);
}

std::unique_ptr<engine::RegistryKey> FakePlatform::OpenOtherViewClassesKeyForRead(const std::string& subKey) {
    // Without a second bitness there is no other view, whatever keys have been set up for it.
    const bool exists = otherBitnessMachine_ != 0 && HasKey(subKey, Hive::OtherView);
    Record({Action::Kind::OpenOtherViewKeyForRead, subKey, std::string(), std::string(), exists});
    if (!exists) return nullptr;
    return std::make_unique<OpenKey>(*this, subKey, Hive::OtherView);
}

// Follows the registration from ProgID to class to DLL to its class-object export and reports the
// first step that breaks. The DLL is not really loaded: no Load or CallExport action is logged,
// the export's side effect does not run and the load counts stay the same.
engine::CreationOutcome FakePlatform::CheckCreation() {
    constexpr std::int32_t kProgIdUnknown = static_cast<std::int32_t>(0x800401F3);       // CO_E_CLASSSTRING
    constexpr std::int32_t kClassNotRegistered = static_cast<std::int32_t>(0x80040154);  // REGDB_E_CLASSNOTREG
    constexpr std::int32_t kNoEntryPoint = static_cast<std::int32_t>(0x800401F9);        // CO_E_ERRORINDLL
    // Wraps a system error code as an HRESULT: 126 is 0x7E and becomes 0x8007007E.
    auto win32 = [](std::uint32_t error) { return static_cast<std::int32_t>(0x80070000u | error); };
    engine::CreationOutcome outcome;
    // Every exit goes through here, so each check is logged once. The action counts as succeeded
    // when the check ran at all, even if creation failed.
    auto answer = [&](engine::CreationOutcome::Kind kind, std::int32_t hresult = 0) {
        outcome.kind = kind;
        outcome.hresult = hresult;
        Record({Action::Kind::CheckCreation, engine::ServerProgID, std::string(), std::string(),
                kind != engine::CreationOutcome::Kind::NotRun});
        return outcome;
    };
    using Kind = engine::CreationOutcome::Kind;
    if (creationCheckError_) {
        outcome.code = *creationCheckError_;
        return answer(Kind::NotRun);
    }
    const std::string progId = engine::ServerProgID;
    // Asked before the merged view is read, which would show the user's entry in place of the
    // machine's. The same test follows for the class once its id is known.
    if (HasKey(progId, Hive::User)) return answer(Kind::UsersOwnClasses);
    std::optional<RegistryValue> text = StoredDefaultValue(progId + "\\CLSID", Hive::ClassesRoot);
    std::string classId;
    // The stored data includes its terminating null, which is cut off before the text is checked
    // as a class id. A missing value and a malformed id get the same answer.
    if (!text || !engine::CanonicalClassId(text->data.substr(0, text->data.find('\0')), &classId)) {
        return answer(Kind::ProgIdUnknown, kProgIdUnknown);
    }
    if (HasKey("CLSID\\" + classId, Hive::User)) return answer(Kind::UsersOwnClasses);
    std::optional<RegistryValue> server = StoredDefaultValue("CLSID\\" + classId + "\\InprocServer32", Hive::ClassesRoot);
    if (!server) return answer(Kind::Failed, kClassNotRegistered);
    const File* file = FindFile(server->data.substr(0, server->data.find('\0')));
    if (!file) return answer(Kind::Failed, win32(126));
    if (!file->module) return answer(Kind::Failed, win32(193));
    if (file->module->loadFails) return answer(Kind::Failed, win32(file->module->loadError));
    auto entry = file->module->exports.find("DllGetClassObject");
    if (entry == file->module->exports.end()) return answer(Kind::Failed, kNoEntryPoint);
    // The hang is tested before the outcome, because Hangs leaves the outcome's kind at Returned
    // and it would otherwise pass as a success.
    if (entry->second.hangs) {
        outcome.seconds = 5;
        return answer(Kind::TimedOut);
    }
    const engine::ExportOutcome& called = entry->second.outcome;
    if (called.kind == engine::ExportOutcome::Kind::Faulted) {
        outcome.code = called.faultCode;
        outcome.address = called.faultAddress;
        return answer(Kind::Faulted);
    }
    // An HRESULT is a failure when it is negative, so a positive code such as 1 still counts as
    // created.
    return called.hresult < 0 ? answer(Kind::Failed, called.hresult) : answer(Kind::Created);
}

}  // namespace fake
