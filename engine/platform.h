// The few Windows operations the installer needs, as one narrow interface.
// The engine reaches the operating system only through this header; the Win32
// implementation lives in win32/, and the tests use an in-memory fake.
//
// Strings are bytes in the system's ANSI code page (932 on a Japanese Windows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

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

class Platform {
public:
    virtual ~Platform() = default;

    // Which bytes start a double-byte character in the ANSI code page.
    virtual LeadBytes AnsiLeadBytes() const = 0;

    // The Windows system directory, whole however long; empty when the call fails.
    virtual std::string ReadSystemDirectory() = 0;

    // The process's current directory, read afresh, whole however long; empty when
    // the call fails.
    virtual std::string ReadCurrentDirectory() = 0;

    // True only for a path that names an existing entry that is not a directory.
    // Wildcards name no file: a path holding '*' or '?' is never found.
    virtual bool FileExists(const std::string& path) = 0;

    // Copies `source` to `destination`, overwriting an existing destination.
    virtual bool CopyFileOver(const std::string& source, const std::string& destination) = 0;

    // True when both paths name one and the same existing file (whatever their
    // spelling: relative or absolute, short or long names, case).
    virtual bool IsSameFile(const std::string& first, const std::string& second) = 0;

    // Deletes the file. True when it was deleted.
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
    // The whole file, read as data (never run). False when it cannot be read
    // or is larger than `maxBytes`.
    virtual bool ReadFileBytes(const std::string& path, std::size_t maxBytes, std::string* bytes) = 0;
    // True when a module of this file name is already in the process (a system
    // DLL the installer uses): the loader takes it as found.
    virtual bool IsModuleLoaded(const std::string& fileName) = 0;

    // The class id registered for `progId`, as its 38-character registry text
    // ("{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case). False when the
    // ProgID is not registered or a conversion fails.
    virtual bool ClassIdTextFromProgId(const std::string& progId, std::string* classIdText) = 0;

    // Opens HKEY_CLASSES_ROOT\subKey read-only (KEY_READ). Null when it cannot be
    // opened. Nothing in the installer ever opens a key for writing.
    virtual std::unique_ptr<RegistryKey> OpenClassesRootKeyForRead(const std::string& subKey) = 0;
};

}  // namespace engine
