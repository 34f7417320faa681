// The platform contract against the real Win32 platform, on real files in a
// scratch folder, with the sample component as the DLL.
#include <windows.h>

#include <memory>
#include <vector>

#include "platform_contract.h"
#include "scratch.h"
#include "test_components.h"
#include "win32_platform.h"

namespace contract {
namespace {

using platform_test::ScratchDirectory;

class Win32ContractMachine : public ContractMachine {
public:
    Win32ContractMachine() { current_ = std::make_unique<platform_test::CurrentDirectoryChange>(scratch_.Path()); }
    ~Win32ContractMachine() override {
        for (HANDLE held : held_) CloseHandle(held);
        current_.reset();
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
    void HoldOpen(const std::string& path) override {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) held_.push_back(file);
    }
    void SetCurrentDirectory(const std::string& path) override {
        current_.reset();
        current_ = std::make_unique<platform_test::CurrentDirectoryChange>(path);
    }
    std::optional<std::string> FileBytes(const std::string& path) override {
        // The helpers take absolute paths only.
        char full[MAX_PATH];
        DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
        if (length == 0 || length >= sizeof full || !platform_test::IsFile(full)) return std::nullopt;
        return platform_test::ReadTextFile(full);
    }
    bool IsLoaded(const std::string& path) override { return GetModuleHandleA(path.c_str()) != nullptr; }

private:
    ScratchDirectory scratch_;
    engine::Win32Platform platform_;
    std::vector<HANDLE> held_;
    std::unique_ptr<platform_test::CurrentDirectoryChange> current_;
};

}  // namespace

std::unique_ptr<ContractMachine> MakeContractMachine() { return std::make_unique<Win32ContractMachine>(); }

}  // namespace contract
