// What the engine relies on from its platform, as one table of cases that runs
// against every implementation: natively against the in-memory machine, and
// under Wine against the real Win32 one, in both builds. A case that passes on
// one and fails on another means the fake and the system have drifted apart.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform.h"

namespace contract {

// The two hives of registered classes: the machine's
// (HKEY_LOCAL_MACHINE\Software\Classes) and the user's own
// (HKEY_CURRENT_USER\Software\Classes).
enum class ClassesHive { Machine, User };

// File attributes, as Windows numbers them.
constexpr std::uint32_t kReadOnly = 0x1;
constexpr std::uint32_t kHidden = 0x2;
constexpr std::uint32_t kSystem = 0x4;

// A machine to try the platform on, with an empty folder of its own. Paths are
// ANSI, absolute unless a case says otherwise.
class ContractMachine {
public:
    virtual ~ContractMachine() = default;

    virtual engine::Platform& Platform() = 0;
    // The machine's empty folder, absolute, without a final backslash; it is
    // also the current directory when the machine is made.
    virtual std::string Root() const = 0;

    virtual void MakeDirectory(const std::string& path) = 0;
    virtual void MakeFile(const std::string& path, const std::string& bytes) = 0;
    // A DLL that loads (the sample component), with its exports.
    virtual void MakeComponent(const std::string& path) = 0;
    // The first bytes of that DLL only: headers that promise sections the
    // file does not hold, as a download cut short leaves it.
    virtual void MakeDamagedComponent(const std::string& path) = 0;
    // Another program holds the file open for reading and lets others read
    // it, but not write or delete it, until the machine goes.
    virtual void HoldOpen(const std::string& path) = 0;
    // Another program loads the DLL and keeps it loaded until the machine
    // goes; which program that is.
    virtual engine::FileHolder HoldLoaded(const std::string& path) = 0;
    // A named pipe that this test serves, as any program may create one
    // (\\.\pipe\...), until the machine goes; its path.
    virtual std::string MakePipe() = 0;
    // Whether the system tells which file a loaded module is mapped from
    // now, after it was renamed: Windows does; Wine gives the name it was
    // loaded by.
    virtual bool TellsRenamedModules() const { return true; }
    virtual void SetCurrentDirectory(const std::string& path) = 0;
    virtual void SetAttributes(const std::string& path, std::uint32_t attributes) = 0;
    // A key of the classes, below the machine's own key of the classes
    // (ClassesKey()), with a REG_SZ default value; removed when the machine goes.
    virtual void MakeClassesKey(ClassesHive hive, const std::string& subKey, const std::string& value) = 0;
    virtual std::string ClassesKey() const = 0;
    // A named REG_SZ value of a key of the machine's classes (made with it).
    virtual void MakeClassesValue(const std::string& subKey, const std::string& name, const std::string& value) = 0;
    // A key of the machine's classes with a REG_SZ default value, in the
    // registry view of the other bitness's programs; only where the platform
    // has one (OtherBitnessMachine). Removed when the machine goes.
    virtual void MakeOtherViewClassesKey(const std::string& subKey, const std::string& value) = 0;
    // Whether the two registry views share the machine's classes but a
    // class's keys (a ProgID's key is one for both), as Windows 7 and later
    // do; Wine (8.0) keeps every key of them apart.
    virtual bool ViewsShareProgIds() const { return true; }
    // The class id that the DLL of MakeComponent serves.
    virtual std::string ComponentClassId() const = 0;
    // A variable of the process's own environment (as a user sets theirs),
    // for as long as the machine lives.
    virtual void SetEnvironment(const std::string& name, const std::string& value) = 0;
    // The machine's Windows directory, as the system sets %SystemRoot%.
    virtual std::string WindowsDirectory() const = 0;

    // Looked at past the platform under test: the file's bytes, and whether a
    // module loaded from that file is in memory.
    virtual std::optional<std::string> FileBytes(const std::string& path) = 0;
    virtual std::uint32_t Attributes(const std::string& path) = 0;
    virtual bool IsLoaded(const std::string& path) = 0;
};

// Made by each test program for the platform it tries.
std::unique_ptr<ContractMachine> MakeContractMachine();

}  // namespace contract
