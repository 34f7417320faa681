// A platform that passes every operation on to another and adds up how long
// each kind took and how often it was called: where a procedure's time goes.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform.h"
#include "processes.h"

namespace bench {

struct Spent {
    double ms = 0;
    int calls = 0;
};
using Record = std::map<std::string, Spent>;

// Adds the time from its making to its end to record[name].
class Timer {
public:
    Timer(Record& record, const char* name) : record_(record), name_(name), start_(NowMs()) {}
    ~Timer() {
        Spent& spent = record_[name_];
        spent.ms += NowMs() - start_;
        ++spent.calls;
    }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

private:
    Record& record_;
    const char* name_;
    double start_;
};

class TimingPlatform : public engine::Platform {
public:
    explicit TimingPlatform(engine::Platform& real) : real_(real) {}
    const bench::Record& Spending() const { return record_; }

    engine::LeadBytes AnsiLeadBytes() const override { return real_.AnsiLeadBytes(); }
    std::string ReadSystemDirectory() override {
        Timer t(record_, "system directory");
        return real_.ReadSystemDirectory();
    }
    std::string ReadCurrentDirectory(bool* exact) override {
        Timer t(record_, "current directory");
        return real_.ReadCurrentDirectory(exact);
    }
    bool FileExists(const std::string& path) override {
        Timer t(record_, "file exists");
        return real_.FileExists(path);
    }
    bool CopyFileOver(const std::string& source, const std::string& destination) override {
        Timer t(record_, "copy");
        return real_.CopyFileOver(source, destination);
    }
    engine::StageResult StageCopy(const std::string& source, const std::string& staged) override {
        Timer t(record_, "stage copy");
        return real_.StageCopy(source, staged);
    }
    bool MoveReplacing(const std::string& from, const std::string& to) override {
        Timer t(record_, "move replacing");
        return real_.MoveReplacing(from, to);
    }
    bool RenameFile(const std::string& from, const std::string& to) override {
        Timer t(record_, "rename");
        return real_.RenameFile(from, to);
    }
    bool CanBeMoved(const std::string& path) override {
        Timer t(record_, "check for DELETE access (CanBeMoved)");
        return real_.CanBeMoved(path);
    }
    bool CanBeDeletedNow(const std::string& path) override {
        Timer t(record_, "check whether it can be deleted now (CanBeDeletedNow)");
        return real_.CanBeDeletedNow(path);
    }
    bool DeleteAtRestart(const std::string& path) override {
        Timer t(record_, "delete at restart");
        return real_.DeleteAtRestart(path);
    }
    bool MoveAtRestart(const std::string& from, const std::string& to) override {
        Timer t(record_, "move at restart");
        return real_.MoveAtRestart(from, to);
    }
    engine::AtNextStart FateAtNextStart(const std::string& path) override {
        Timer t(record_, "what the next start does to it (FateAtNextStart)");
        return real_.FateAtNextStart(path);
    }
    void Pause(std::uint32_t milliseconds) override {
        Timer t(record_, "pause before a rename is tried again");
        real_.Pause(milliseconds);
    }
    std::vector<engine::FileHolder> FindHolders(const std::string& path) override {
        Timer t(record_, "holder search (FindHolders)");
        return real_.FindHolders(path);
    }
    std::vector<std::string> ListFiles(const std::string& directory, const std::string& prefix) override {
        Timer t(record_, "leftovers listed (ListFiles)");
        return real_.ListFiles(directory, prefix);
    }
    std::uint64_t UniqueNumber() override { return real_.UniqueNumber(); }
    bool IsSameFile(const std::string& first, const std::string& second) override {
        Timer t(record_, "same file");
        return real_.IsSameFile(first, second);
    }
    bool RemoveFile(const std::string& path) override {
        Timer t(record_, "deletion (RemoveFile)");
        return real_.RemoveFile(path);
    }
    std::unique_ptr<engine::LoadedModule> LoadModule(const std::string& path) override {
        std::unique_ptr<engine::LoadedModule> module;
        {
            Timer t(record_, "component: loaded (LoadModule)");
            module = real_.LoadModule(path);
        }
        if (!module) return module;
        return std::make_unique<TimedModule>(std::move(module), record_);
    }
    std::uint32_t LastLoadError() override { return real_.LastLoadError(); }
    std::string SystemErrorText(std::uint32_t code) override { return real_.SystemErrorText(code); }
    std::uint16_t ProcessMachine() const override { return real_.ProcessMachine(); }
    std::unique_ptr<engine::DataFile> OpenDataFile(const std::string& path) override {
        Timer t(record_, "file read as data");
        return real_.OpenDataFile(path);
    }
    bool IsModuleLoaded(const std::string& fileName) override { return real_.IsModuleLoaded(fileName); }
    engine::SideBySide SideBySideRedirection(const std::string& modulePath, const std::string& dllName) override {
        return real_.SideBySideRedirection(modulePath, dllName);
    }
    bool MachineVariable(const std::string& name, std::string* value, bool* exact) override {
        Timer t(record_, "machine variable");
        return real_.MachineVariable(name, value, exact);
    }
    std::unique_ptr<engine::RegistryKey> OpenMachineClassesKeyForRead(const std::string& subKey) override {
        Timer t(record_, "registry (key opened, value read)");
        auto key = real_.OpenMachineClassesKeyForRead(subKey);
        if (!key) return key;
        return std::make_unique<TimedKey>(std::move(key), record_);
    }
    std::uint16_t OtherBitnessMachine() override { return real_.OtherBitnessMachine(); }
    std::string OtherBitnessSystemDirectory() override { return real_.OtherBitnessSystemDirectory(); }
    std::unique_ptr<engine::RegistryKey> OpenOtherViewClassesKeyForRead(const std::string& subKey) override {
        Timer t(record_, "registry (key opened, value read)");
        auto key = real_.OpenOtherViewClassesKeyForRead(subKey);
        if (!key) return key;
        return std::make_unique<TimedKey>(std::move(key), record_);
    }
    engine::CreationOutcome CheckCreation() override {
        engine::CreationOutcome outcome;
        {
            Timer t(record_, "creation check (a process of its own)");
            outcome = real_.CheckCreation();
        }
        checks_.push_back(outcome.kind);
        return outcome;
    }
    // What each creation check came to, in order.
    const std::vector<engine::CreationOutcome::Kind>& Checks() const { return checks_; }

private:
    class TimedModule : public engine::LoadedModule {
    public:
        TimedModule(std::unique_ptr<engine::LoadedModule> module, bench::Record& record)
            : module_(std::move(module)), record_(record) {}
        ~TimedModule() override {
            Timer t(record_, "component: freed");
            module_.reset();
        }
        engine::ExportOutcome CallExport(const char* exportName) override {
            Timer t(record_, "component: export called (its DllRegisterServer or DllUnregisterServer)");
            return module_->CallExport(exportName);
        }

    private:
        std::unique_ptr<engine::LoadedModule> module_;
        bench::Record& record_;
    };

    class TimedKey : public engine::RegistryKey {
    public:
        TimedKey(std::unique_ptr<engine::RegistryKey> key, bench::Record& record) : key_(std::move(key)), record_(record) {}
        ~TimedKey() override {
            Timer t(record_, "registry (key opened, value read)");
            key_.reset();
        }
        bool QueryDefaultValueSize(std::uint32_t* size) override {
            Timer t(record_, "registry (key opened, value read)");
            return key_->QueryDefaultValueSize(size);
        }
        bool QueryDefaultValue(std::uint32_t size, std::uint32_t* type, std::string* data, bool* exact) override {
            Timer t(record_, "registry (key opened, value read)");
            return key_->QueryDefaultValue(size, type, data, exact);
        }
        bool QueryNamedString(const std::string& name, std::string* value) override {
            Timer t(record_, "registry (key opened, value read)");
            return key_->QueryNamedString(name, value);
        }
        bool SubKeyNames(std::vector<std::string>* names) override {
            Timer t(record_, "registry (key opened, value read)");
            return key_->SubKeyNames(names);
        }

    private:
        std::unique_ptr<engine::RegistryKey> key_;
        bench::Record& record_;
    };

    engine::Platform& real_;
    std::vector<engine::CreationOutcome::Kind> checks_;
    bench::Record record_;
};

}  // namespace bench
