// What the engine relies on from its platform, as one table of cases that runs
// against every implementation: natively against the in-memory machine, and
// under Wine against the real Win32 one, in both builds. A case that passes on
// one and fails on another means the fake and the system have drifted apart.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform.h"

namespace contract {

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
    // Another program holds the file open for reading and lets others read
    // it, but not write or delete it, until the machine goes.
    virtual void HoldOpen(const std::string& path) = 0;
    virtual void SetCurrentDirectory(const std::string& path) = 0;

    // Looked at past the platform under test: the file's bytes, and whether a
    // module loaded from that file is in memory.
    virtual std::optional<std::string> FileBytes(const std::string& path) = 0;
    virtual bool IsLoaded(const std::string& path) = 0;
};

// Made by each test program for the platform it tries.
std::unique_ptr<ContractMachine> MakeContractMachine();

}  // namespace contract
