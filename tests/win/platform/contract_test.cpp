// The platform contract against the real Win32 platform, on real files in a
// scratch folder, with the sample component as the DLL.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client_process.h"
#include "platform_contract.h"
#include "scratch.h"
#include "test_components.h"
#include "win32_platform.h"

namespace contract {
namespace {

using platform_test::ScratchDirectory;

// Carries out the contract's requests on the real system and records each registry key, variable,
// handle and client it makes, so that the destructor can undo them.
class Win32ContractMachine : public ContractMachine {
public:
    Win32ContractMachine() {
        current_ = std::make_unique<platform_test::CurrentDirectoryChange>(scratch_.Path());
        static int machines = 0;
        // Process id and counter keep the class keys of two machines apart, in one run or in
        // parallel runs: process 4312 gets Torvelink.Contract.4312.1, then
        // Torvelink.Contract.4312.2.
        classesKey_ = "Torvelink.Contract." + std::to_string(GetCurrentProcessId()) + "." + std::to_string(++machines);
    }
    ~Win32ContractMachine() override {
        for (HANDLE held : held_) CloseHandle(held);
        // Windows does not remove a folder that is a process's current directory, so this change
        // ends before scratch_ is destroyed, after this body.
        current_.reset();
        // A key recorded twice is gone by its second turn; that call fails and its result is
        // ignored.
        for (const auto& [root, subKey] : keys_) RegDeleteTreeA(root, subKey.c_str());
        // The other view's class keys, from that view's CLSID key.
        HKEY classes = nullptr;
        // RegDeleteTreeA takes no view flag, so the parent is opened in the other view and the
        // classes are deleted relative to that handle.
        if (!otherViewClasses_.empty() &&
            RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID", 0, KEY_ALL_ACCESS | OtherView(), &classes) ==
                ERROR_SUCCESS) {
            for (const std::string& name : otherViewClasses_) RegDeleteTreeA(classes, name.c_str());
            RegCloseKey(classes);
        }
        // Back as they were, in reverse: a variable may have been set twice.
        for (auto at = environment_.rbegin(); at != environment_.rend(); ++at) {
            // Set from 1 to 2 and then to 3, a variable has the records 1 and 2; going backwards
            // restores 2, then 1. A null value removes the variable.
            SetEnvironmentVariableA(at->first.c_str(), at->second ? at->second->c_str() : nullptr);
        }
    }

    engine::Platform& Platform() override { return platform_; }
    std::string Root() const override { return scratch_.Path(); }
    void MakeDirectory(const std::string& path) override { platform_test::CreateDirectories(path); }
    void MakeFile(const std::string& path, const std::string& bytes) override {
        platform_test::WriteTextFile(path, bytes);
    }
    void MakeComponent(const std::string& path) override {
        platform_test::CopyFileTo(test_components::SampleServer, path);
    }
    void MakeDamagedComponent(const std::string& path) override {
        // The first 1024 bytes keep the beginning of a real DLL while the rest is cut off.
        platform_test::WriteTextFile(path, platform_test::ReadTextFile(test_components::SampleServer).substr(0, 1024));
    }
    void SetAttributes(const std::string& path, std::uint32_t attributes) override {
        // Win32 expresses "no attributes" as FILE_ATTRIBUTE_NORMAL, which is valid only alone.
        SetFileAttributesA(path.c_str(), attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes);
    }
    std::uint32_t Attributes(const std::string& path) override {
        DWORD attributes = GetFileAttributesA(path.c_str());
        // 0 means that the attributes could not be read, as for a missing file; an existing plain
        // file gives a nonzero value.
        return attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes;
    }
    // Written as a user's program and an installer write them: below
    // HKEY_CURRENT_USER\Software\Classes and HKEY_LOCAL_MACHINE\Software\Classes.
    void MakeClassesKey(ClassesHive hive, const std::string& subKey, const std::string& value) override {
        HKEY root = hive == ClassesHive::User ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
        const std::string path = "Software\\Classes\\" + subKey;
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), ERROR_SUCCESS)
            << path;
        // The null name writes the key's default value. The size includes the terminating zero, so
        // "abc" is stored as 4 bytes.
        RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
        RegCloseKey(key);
        // The entry to remove at the end: the first key, or the class below CLSID.
        std::size_t end = subKey.find('\\');
        // CLSID itself is shared by the whole system and must not be deleted.
        // "CLSID\{c}\InprocServer32" is therefore recorded as "CLSID\{c}", but "Name\CLSID" as
        // "Name".
        if (subKey.compare(0, end, "CLSID") == 0) end = subKey.find('\\', end + 1);
        keys_.emplace_back(root, "Software\\Classes\\" + subKey.substr(0, end));
    }
    std::string ClassesKey() const override { return classesKey_; }
    void MakeClassesValue(const std::string& subKey, const std::string& name, const std::string& value) override {
        // Creates the key and records it for removal; it also sets the key's default value to
        // empty.
        MakeClassesKey(ClassesHive::Machine, subKey, "");
        HKEY key;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, ("Software\\Classes\\" + subKey).c_str(), 0, KEY_WRITE, &key),
                  ERROR_SUCCESS);
        RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
        RegCloseKey(key);
    }
    // Only below CLSID\{class}: the keys each view keeps apart.
    void MakeOtherViewClassesKey(const std::string& subKey, const std::string& value) override {
        // The cut at 6 below relies on this prefix.
        ASSERT_EQ(subKey.compare(0, 6, "CLSID\\"), 0) << subKey;
        const std::string path = "Software\\Classes\\" + subKey;
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE | OtherView(), nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS)
            << path;
        RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
        RegCloseKey(key);
        // Keeps the class alone: a 38-character {class} puts the next backslash at 44, and 44 - 6
        // = 38. Without a further backslash the count is huge and substr stops at the end.
        otherViewClasses_.push_back(subKey.substr(6, subKey.find('\\', 6) - 6));
    }
    std::string ComponentClassId() const override { return test_components::SampleClassId; }
    void SetEnvironment(const std::string& name, const std::string& value) override {
        char previous[32768];
        DWORD length = GetEnvironmentVariableA(name.c_str(), previous, sizeof previous);
        // Length 0 stands for an unset or an empty variable, and a length of at least the buffer's
        // size for one that did not fit; the destructor removes the variable in these cases.
        environment_.emplace_back(name, length > 0 && length < sizeof previous
                                            ? std::optional<std::string>(std::string(previous, length))
                                            : std::nullopt);
        SetEnvironmentVariableA(name.c_str(), value.c_str());
    }
    std::string WindowsDirectory() const override {
        char directory[MAX_PATH];
        UINT length = GetSystemWindowsDirectoryA(directory, MAX_PATH);
        // A result of MAX_PATH or more is the size needed, not a length, and gives an empty
        // string.
        return std::string(directory, length < MAX_PATH ? length : 0);
    }
    std::string MakePipe() override {
        static int pipes = 0;
        const std::string name =
            "\\\\.\\pipe\\torvelink-contract-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++pipes);
        // Instances enough for every open of a case: each client takes one,
        // connected at once, before the server waits for anybody.
        for (int instance = 0; instance < 8; ++instance) {
            HANDLE pipe = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                                           PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
            // The pipe's name exists only while an instance is open, so the handles stay in held_
            // until the destructor.
            if (pipe != INVALID_HANDLE_VALUE) held_.push_back(pipe);
        }
        return name;
    }
    void HoldOpen(const std::string& path) override {
        // Sharing only reads makes other opens for writing or deleting fail until the destructor
        // closes the handle.
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) held_.push_back(file);
    }
    engine::FileHolder HoldLoaded(const std::string& path) override {
        // The client runs on after this call and keeps the DLL loaded until clients_ is destroyed.
        clients_.push_back(std::make_unique<platform_test::ClientProcess>(path));
        EXPECT_TRUE(clients_.back()->Loaded()) << path;
        return {test_components::ClientName, clients_.back()->ProcessId()};
    }
    bool TellsRenamedModules() const override {
        // Wine's ntdll exports wine_get_version and Windows' does not, so this is true on Windows
        // alone.
        return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") == nullptr;
    }
    bool ViewsShareProgIds() const override { return TellsRenamedModules(); }
    void SetCurrentDirectory(const std::string& path) override {
        // Assigning directly would construct the new change first and destroy the old one
        // afterwards, leaving the old one's undo to run last.
        current_.reset();
        current_ = std::make_unique<platform_test::CurrentDirectoryChange>(path);
    }
    std::optional<std::string> FileBytes(const std::string& path) override {
        // The helpers take absolute paths only.
        char full[MAX_PATH];
        // Resolves a relative path against the current directory, which SetCurrentDirectory may
        // have moved. A missing file gives nullopt, an empty one an empty string.
        DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
        if (length == 0 || length >= sizeof full || !platform_test::IsFile(full)) return std::nullopt;
        return platform_test::ReadTextFile(full);
    }
    // Looks in this process only, so a DLL held by a HoldLoaded client does not count.
    bool IsLoaded(const std::string& path) override { return GetModuleHandleA(path.c_str()) != nullptr; }

private:
    // Pointer size tells the build: a 64-bit test reaches for the 32-bit view, a 32-bit test for
    // the 64-bit one.
    static REGSAM OtherView() { return sizeof(void*) == 8 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY; }

    // Members are destroyed in reverse order, so scratch_ must stay first: the clients below it
    // end, and release their DLLs, before the folder's turn comes.
    ScratchDirectory scratch_;
    engine::Win32Platform platform_;
    std::vector<HANDLE> held_;
    std::vector<std::unique_ptr<platform_test::ClientProcess>> clients_;
    std::unique_ptr<platform_test::CurrentDirectoryChange> current_;
    std::string classesKey_;
    std::vector<std::pair<HKEY, std::string>> keys_;
    std::vector<std::string> otherViewClasses_;  // below CLSID, in the other view
    std::vector<std::pair<std::string, std::optional<std::string>>> environment_;  // with the value before
};

}  // namespace

std::unique_ptr<ContractMachine> MakeContractMachine() { return std::make_unique<Win32ContractMachine>(); }

}  // namespace contract
