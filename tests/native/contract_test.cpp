// The platform contract against the in-memory machine.
#include "fake_platform.h"
#include "platform_contract.h"

namespace contract {
namespace {

// Backs the contract's machine interface with one in-memory FakePlatform, so the contract runs
// without real files or registry keys. The constructor lays down the root folder, the Windows
// variables and the other bitness. The Make, Set and Hold methods then change that same machine_,
// and Platform() hands it out by reference, so whatever one side changes the other sees. The
// reference is good only as long as this object lives. MakeContractMachine returns a fresh machine
// on each call, so nothing carries over between callers.
class FakeContractMachine : public ContractMachine {
public:
    FakeContractMachine() {
        machine_.AddDirectory(kRoot);
        machine_.SetCurrentDirectory(kRoot);
        machine_.SetSystemDirectory("C:\\WINDOWS\\system32");
        machine_.SetMachineVariable("SystemRoot", "C:\\WINDOWS");
        machine_.SetMachineVariable("windir", "C:\\WINDOWS");
        machine_.SetMachineVariable("SystemDrive", "C:");
        // A 32-bit installer on 64-bit Windows.
        machine_.SetOtherBitness(0x8664, "C:\\WINDOWS\\Sysnative");
    }

    engine::Platform& Platform() override { return machine_; }
    std::string Root() const override { return kRoot; }
    void MakeDirectory(const std::string& path) override { machine_.AddDirectory(path); }
    void MakeFile(const std::string& path, const std::string& bytes) override { machine_.AddFile(path, bytes); }
    void MakeComponent(const std::string& path) override { machine_.AddModule(path, fake::SampleComponent(kClassId)); }
    // Added as a plain file rather than a module: it opens with the MZ signature, but no program
    // image follows.
    void MakeDamagedComponent(const std::string& path) override { machine_.AddFile(path, "MZ\x90\0\3\0\0\0"); }
    void HoldOpen(const std::string& path) override { machine_.HoldOpen(path); }
    // The machine keeps files and folders only: a pipe's name is none of them.
    std::string MakePipe() override { return "\\\\.\\pipe\\torvelink-contract"; }
    engine::FileHolder HoldLoaded(const std::string& path) override {
        // The name and number recorded here must match the holder returned below, which is what a
        // caller can compare the platform's answer with.
        machine_.HoldLoaded(path, "client.exe", 4711);
        return {"client.exe", 4711};
    }
    void SetCurrentDirectory(const std::string& path) override { machine_.SetCurrentDirectory(path); }
    void SetAttributes(const std::string& path, std::uint32_t attributes) override {
        machine_.SetAttributes(path, attributes);
    }
    void MakeClassesKey(ClassesHive hive, const std::string& subKey, const std::string& value) override {
        // Registry string data carries its closing NUL, so it is appended here: "abc" is stored as
        // four bytes.
        machine_.SetDefaultValue(subKey, 1, value + '\0', hive == ClassesHive::User ? fake::Hive::User : fake::Hive::Machine);
    }
    std::string ClassesKey() const override { return "Torvelink.Contract"; }
    void MakeClassesValue(const std::string& subKey, const std::string& name, const std::string& value) override {
        machine_.SetNamedValue(subKey, name, 1, value + '\0');
    }
    void MakeOtherViewClassesKey(const std::string& subKey, const std::string& value) override {
        // Goes to the other view's hive, apart from the User and Machine hives that MakeClassesKey
        // writes.
        machine_.SetDefaultValue(subKey, 1, value + '\0', fake::Hive::OtherView);
    }
    std::string ComponentClassId() const override { return kClassId; }
    void SetEnvironment(const std::string& name, const std::string& value) override {
        machine_.SetEnvironment(name, value);
    }
    std::string WindowsDirectory() const override { return "C:\\WINDOWS"; }
    std::optional<std::string> FileBytes(const std::string& path) override { return machine_.FileBytes(path); }
    std::uint32_t Attributes(const std::string& path) override { return machine_.Attributes(path); }
    bool IsLoaded(const std::string& path) override { return machine_.IsLoaded(path); }

private:
    static constexpr char kRoot[] = "C:\\contract";
    // Shared by MakeComponent and ComponentClassId, so the id reported is the one the sample
    // component was built with.
    static constexpr char kClassId[] = "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}";
    fake::FakePlatform machine_;
};

}  // namespace

std::unique_ptr<ContractMachine> MakeContractMachine() { return std::make_unique<FakeContractMachine>(); }

}  // namespace contract
