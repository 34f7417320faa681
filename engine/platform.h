// The few Windows operations the installer needs, as one narrow interface.
// The engine reaches the operating system only through this header; the Win32
// implementation lives in win32/, and the tests use an in-memory fake.
//
// Strings are bytes in code page 932, the ANSI code page of a Japanese Windows,
// whatever the system's own: "the ANSI code page" below means that one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lead_bytes.h"

namespace engine {

// An open registry key. Closing it is the destructor's job, so every way out of a
// lookup closes it.
class RegistryKey {
public:
    virtual ~RegistryKey() = default;

    // Size in bytes of the key's default (unnamed) value, asked without a buffer.
    // False when the query fails for any reason, including "the key has no default
    // value"; *size is then unspecified.
    virtual bool QueryDefaultValueSize(std::uint32_t* size) = 0;

    // Type (REG_SZ = 1, REG_EXPAND_SZ = 2, ...) and data of the default value, read
    // into a buffer of `size` bytes. On success *data holds exactly the bytes the
    // system wrote (never more than `size`). False when the query fails, for
    // instance because the value grew past `size` since it was measured.
    // The system keeps string values as UTF-16 and converts them for the ANSI
    // call: *exact is false when a string value holds characters that the ANSI
    // code page cannot represent (the system put stand-ins in their place, so
    // *data is not the stored text); true for everything else.
    virtual bool QueryDefaultValue(std::uint32_t size, std::uint32_t* type, std::string* data, bool* exact) = 0;

    // The named value `name` (not the default value) as a string: REG_SZ or
    // REG_EXPAND_SZ data up to its first NUL, as stored (not expanded), which
    // may be empty. False when the key has no such value, when it is of
    // another type or cannot be read, and when it holds characters that the
    // ANSI code page cannot represent.
    virtual bool QueryNamedString(const std::string& name, std::string* value) = 0;

    // The names of the key's subkeys, in the order the system lists them.
    // False when they cannot be listed.
    virtual bool SubKeyNames(std::vector<std::string>* names) = 0;
};

// How creating the component's class went in a program of the installer's
// bitness that starts after the install: CLSIDFromProgID("Quessam.Torvelink"),
// then CoCreateInstance of that class as an in-process server for IUnknown,
// then the object released.
struct CreationOutcome {
    enum class Kind {
        Created,
        ProgIdUnknown,    // CLSIDFromProgID failed with `hresult`
        Failed,           // CoCreateInstance failed with `hresult`
        Faulted,          // an exception escaped the component: `code` at `address`
        Ended,            // the check's process ended without an answer, with exit code `code`
        TimedOut,         // the creation did not end within `seconds`
        // The user's own classes (HKEY_CURRENT_USER\Software\Classes) hold
        // the ProgID or the class id: a program of this user would create
        // what the user's entry names. Nothing was loaded.
        UsersOwnClasses,
        NotRun,           // the check's process could not be started, or never got going: `code` the system's error
        Stopped,          // ended at the installer's request before it answered
    };
    Kind kind = Kind::NotRun;
    std::int32_t hresult = 0;
    std::uint32_t code = 0;
    std::uint64_t address = 0;
    std::uint32_t seconds = 0;
};

// How a call of a module's export ended.
struct ExportOutcome {
    enum class Kind { Missing, Returned, Faulted };
    Kind kind = Kind::Missing;
    std::int32_t hresult = 0;         // Returned: what the export gave back
    std::uint32_t faultCode = 0;      // Faulted: the exception code (0xC0000005, ...)
    std::uint64_t faultAddress = 0;   // Faulted: where it was raised
};

// A loaded DLL. The destructor frees it, so it is freed on every way out,
// also after the export faulted.
class LoadedModule {
public:
    virtual ~LoadedModule() = default;

    // Looks up the export by its exact name and calls it as a COM self-registration
    // entry point: no arguments, HRESULT result, stdcall. Missing when no such export
    // exists. A fault (access violation, raised exception) inside the export is
    // caught at this boundary and reported as Faulted; it never unwinds through
    // the caller's frames.
    virtual ExportOutcome CallExport(const char* exportName) = 0;
};

// A file opened to be read as data, never run. Its bytes are read where they
// are needed, so a large file costs no more memory than the parts looked at.
class DataFile {
public:
    virtual ~DataFile() = default;
    virtual std::uint64_t Size() const = 0;
    // The `length` bytes at `offset` into *bytes. False when they cannot all
    // be read (also when they run past the end).
    virtual bool ReadAt(std::uint64_t offset, std::size_t length, std::string* bytes) = 0;
};

// Whether a DLL's own manifest sends the loader elsewhere for a DLL it imports
// (side by side: an assembly in the system's store, WinSxS, or beside the DLL).
enum class SideBySide {
    NotRedirected,  // no manifest, or one that does not name that DLL
    Redirected,     // the loader takes that DLL from the assembly
    Unknown,        // the manifest could not be read or resolved here
};

// Another program that holds a file: has it loaded or open.
struct FileHolder {
    // Its executable's file name, such as "excel.exe"; for a service, the
    // service's name ("BITS"), not that of the process it runs in (svchost.exe).
    std::string program;
    std::uint32_t processId = 0;
};

// What the operations arranged for the next start of Windows do to a file.
enum class AtNextStart {
    Stays,    // none of them deletes or renames it
    Deleted,  // the first of them that names it deletes it
    Moved,    // the first of them that names it renames it (back to its own name, say)
    Unknown,  // the system's record of them cannot be read
};

// How copying a file into a new one went.
enum class StageResult {
    Staged,         // the new file holds the source's bytes, on disk
    SourceIsLink,   // the source is a link (a reparse point): not followed, nothing made
    Failed,         // the source cannot be read or the new file written: nothing left behind
};

class Platform {
public:
    virtual ~Platform() = default;

    // Which bytes start a double-byte character in the ANSI code page.
    virtual LeadBytes AnsiLeadBytes() const = 0;

    // The Windows system directory, whole however long; empty when the call fails.
    virtual std::string ReadSystemDirectory() = 0;

    // The process's current directory, read afresh, whole however long; empty
    // when the call fails. The system keeps it as UTF-16: *exact is false when
    // it holds characters that the ANSI code page cannot represent, so that
    // the string (with the system's stand-ins, such as '\' for U+00A5) names
    // another folder or none; true otherwise.
    virtual std::string ReadCurrentDirectory(bool* exact) = 0;

    // True only for a path that names an existing entry that is not a directory.
    // Wildcards name no file: a path holding '*' or '?' is never found.
    virtual bool FileExists(const std::string& path) = 0;

    // Copies `source` to `destination`, overwriting an existing destination,
    // also one that is read-only, hidden or a system file. The copy has plain
    // attributes, whatever the source's: neither read-only, hidden nor system,
    // so that it can be replaced and deleted later.
    virtual bool CopyFileOver(const std::string& source, const std::string& destination) = 0;

    // Copies `source` into `staged`, a new file (never one that exists). The
    // source is opened once, to read, letting others only read it meanwhile,
    // and never through a link: a reparse point in its place is refused. The
    // new file is written from that one handle, flushed to disk, and has
    // plain attributes. On any failure the new file is removed again.
    virtual StageResult StageCopy(const std::string& source, const std::string& staged) = 0;

    // Moves `from` over `to` in one step, writing through to disk: `to` is
    // then wholly the old file or wholly `from`'s, never half of either. An
    // existing `to` that is read-only, hidden or a system file is replaced;
    // one in use (a loaded DLL, a file open without delete sharing) is not,
    // and then nothing changes.
    virtual bool MoveReplacing(const std::string& from, const std::string& to) = 0;

    // Renames `from` to `to`, which must not exist yet; also a loaded DLL,
    // which the programs that hold it go on using under its new name.
    virtual bool RenameFile(const std::string& from, const std::string& to) = 0;

    // True when the file can be opened now for the DELETE access that
    // renaming and deleting it need: no program holds it open without
    // letting others delete it (a virus scanner, a backup, a viewer). A DLL
    // that programs have loaded passes: it can be renamed, though not
    // deleted. False on a sharing violation, and wherever the file cannot be
    // opened so for any other reason (none there, access denied).
    virtual bool CanBeMoved(const std::string& path) = 0;

    // True when the file could be deleted right now: no program has it
    // loaded (the system lets nobody write to a DLL that is mapped) and none
    // holds it open without letting others write to it and delete it. Asks
    // the system with one open and closes it again, changing nothing: far
    // cheaper than FindHolders. False for every other reason too (read-only,
    // access denied, none there), so false says only "ask further".
    virtual bool CanBeDeletedNow(const std::string& path) = 0;

    // Has the system delete the file when the machine next starts. Recorded
    // with the path as the system sees it at start-up: for a 32-bit program
    // on 64-bit Windows the system directory's real folder (SysWOW64).
    virtual bool DeleteAtRestart(const std::string& path) = 0;

    // Has the system rename `from` to `to` when the machine next starts,
    // unless a file has taken the name `to` by then (it never replaces one).
    // Recorded with the paths as the system sees them at start-up, as for
    // DeleteAtRestart.
    virtual bool MoveAtRestart(const std::string& from, const std::string& to) = 0;

    // What the operations arranged for the next start of Windows (by this
    // program or any other, in the system's own record of them) do first to
    // the file at `path`, compared as the system names it at start-up (as for
    // DeleteAtRestart) and without regard to case. Only one that names it as
    // the file to delete or rename counts: a rename onto its name does not.
    virtual AtNextStart FateAtNextStart(const std::string& path) = 0;

    // Waits `milliseconds` before the caller goes on: time for another program
    // (a scanner looking at a file just renamed) to let go of a file.
    virtual void Pause(std::uint32_t milliseconds) = 0;

    // The programs other than this one that hold the file (have it loaded or
    // open), each once (a process that runs several services: each
    // service); empty when none does or none can be found. Modules count
    // by the file they are mapped from: a program that loaded an earlier
    // file of this name, since renamed, holds that other file and is not
    // named (Wine tells a module's file by the name it was loaded by, and
    // names it). Only files on this computer's disks are opened to tell; a
    // module loaded from anywhere else (a share) counts where its path is
    // this one.
    virtual std::vector<FileHolder> FindHolders(const std::string& path) = 0;

    // The names of the files (not directories) in `directory` whose names
    // begin with `prefix`, in any case of ASCII letters.
    virtual std::vector<std::string> ListFiles(const std::string& directory, const std::string& prefix) = 0;

    // A number for a file name that no other run is likely to have used.
    virtual std::uint64_t UniqueNumber() = 0;

    // True when both paths name one and the same existing file (whatever their
    // spelling: relative or absolute, short or long names, case).
    virtual bool IsSameFile(const std::string& first, const std::string& second) = 0;

    // Deletes the file, also a read-only one. True when it was deleted; when it
    // was not, it keeps its attributes.
    virtual bool RemoveFile(const std::string& path) = 0;

    // Loads the DLL at `path` (as given: absolute, relative or a bare name).
    // Null when the load fails (the system's handle was below 32).
    virtual std::unique_ptr<LoadedModule> LoadModule(const std::string& path) = 0;

    // The system's error number for the last LoadModule that failed.
    virtual std::uint32_t LastLoadError() = 0;
    // The system's own text for an error number, in the ANSI code page; empty
    // when it has none.
    virtual std::string SystemErrorText(std::uint32_t code) = 0;
    // The processor the installer runs as (an IMAGE_FILE_MACHINE_* value: 0x014C
    // for the shipped 32-bit program): a DLL built for another never loads.
    virtual std::uint16_t ProcessMachine() const = 0;
    // The file opened to be read as data (never run); null when it cannot be.
    virtual std::unique_ptr<DataFile> OpenDataFile(const std::string& path) = 0;
    // True when a module of this file name is already in the process (a system
    // DLL the installer uses): the loader takes it as found.
    virtual bool IsModuleLoaded(const std::string& fileName) = 0;
    // Whether the manifest of the DLL at `modulePath` redirects the DLL named
    // `dllName` to a side-by-side assembly. Read as data: the DLL is not loaded.
    virtual SideBySide SideBySideRedirection(const std::string& modulePath, const std::string& dllName) = 0;

    // A variable of the machine's own environment, as the system sets it for
    // every process: SystemRoot, windir, SystemDrive, ProgramFiles,
    // CommonProgramFiles, ProgramData, and the machine's variables
    // (HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Session
    // Manager\Environment), for a 32-bit process as it sees them (Program
    // Files (x86)). Never the process's own environment: an elevated program
    // started from a user's desktop inherits the user's, which the user sets
    // (HKEY_CURRENT_USER\Environment) without elevation. Any case of the
    // name. False when the machine has no such variable; *exact as for
    // ReadCurrentDirectory.
    virtual bool MachineVariable(const std::string& name, std::string* value, bool* exact) = 0;

    // Opens HKEY_LOCAL_MACHINE\Software\Classes\subKey read-only (KEY_READ):
    // the machine's own classes, never the merged HKEY_CLASSES_ROOT, where a
    // key of the user's own (HKEY_CURRENT_USER\Software\Classes, which any of
    // the user's programs can write without elevation) would win. For a 32-bit
    // process the registry gives its own view of it, as it does of
    // HKEY_CLASSES_ROOT. Null when it cannot be opened. Nothing in the
    // installer ever opens a key for writing.
    virtual std::unique_ptr<RegistryKey> OpenMachineClassesKeyForRead(const std::string& subKey) = 0;

    // The processor of the programs of the other bitness on this Windows (an
    // IMAGE_FILE_MACHINE_* value: the 64-bit programs' beside a 32-bit
    // installer, 0x014C beside a 64-bit one); 0 on 32-bit Windows, which runs
    // no programs of another bitness.
    virtual std::uint16_t OtherBitnessMachine() = 0;
    // The system directory of the other bitness's programs as this process
    // reaches it, unredirected: for a 32-bit installer the 64-bit one through
    // Sysnative (C:\Windows\Sysnative), for a 64-bit one the 32-bit programs'
    // (C:\Windows\SysWOW64). Empty where there is none.
    virtual std::string OtherBitnessSystemDirectory() = 0;
    // As OpenMachineClassesKeyForRead, in the registry view of the other
    // bitness's programs (KEY_WOW64_64KEY from a 32-bit installer,
    // KEY_WOW64_32KEY from a 64-bit one). Keys the two views share (a
    // ProgID's) are the same key in both; a class's (CLSID\...) is each
    // view's own. Null when it cannot be opened, also on 32-bit Windows.
    virtual std::unique_ptr<RegistryKey> OpenOtherViewClassesKeyForRead(const std::string& subKey) = 0;

    // Has a program of the installer's bitness create the component's class
    // (CreationOutcome), in a process of its own, never in this one: this
    // process keeps nothing of the component loaded, and a class factory that
    // hangs or faults ends only that process. It is this program started
    // again, with the machine's own environment (never the user's: the
    // installer runs elevated), the system directory as its current
    // directory, and the DLL search of a program started from there (the
    // system directory, the Windows directory, the machine's PATH; not the
    // installer's folder). Its start has a generous limit of its own; the
    // creation, once under way, a few seconds. Whatever the outcome, the
    // process has ended when this returns.
    virtual CreationOutcome CheckCreation() = 0;
};

}  // namespace engine
