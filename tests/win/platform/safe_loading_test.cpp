// Where the dependencies of a component come from. quesvel_needs_marker.dll
// imports torvmark.dll; the tests plant that marker in different folders and
// see which copy, if any, the component's load takes.
#include <windows.h>

#include <string>

#include <gtest/gtest.h>

#include "scratch.h"
#include "test_components.h"
#include "win32_platform.h"

namespace platform_test {
namespace {

namespace tc = test_components;

constexpr char kComponentName[] = "quesvel_needs_marker.dll";

std::string ProgramFolder() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string program(path, length);
    return program.substr(0, program.rfind('\\'));
}

// The file the loaded marker came from; empty when it is not loaded.
std::string LoadedMarker() {
    HMODULE marker = GetModuleHandleA(tc::MarkerName);
    if (!marker) return "";
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(marker, path, sizeof path);
    return std::string(path, length);
}

class SafeLoadingTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(LoadedMarker(), "");
        CreateDirectories(componentFolder_);
        CreateDirectories(currentFolder_);
        CopyFileTo(tc::NeedsMarker, component_);
        DeleteFileIfThere(programMarker_);
    }
    void TearDown() override {
        DeleteFileIfThere(programMarker_);
        EXPECT_EQ(LoadedMarker(), "") << "the marker outlived the component";
    }

    void Plant(const std::string& folder) { CopyFileTo(tc::Marker, folder + "\\" + tc::MarkerName); }

    ScratchDirectory scratch_;
    const std::string componentFolder_ = scratch_ / "component";
    const std::string currentFolder_ = scratch_ / "current";
    const std::string component_ = componentFolder_ + "\\" + kComponentName;
    const std::string programMarker_ = ProgramFolder() + "\\" + tc::MarkerName;
    engine::Win32Platform platform_;
};

// Control: the plain search of LoadLibraryA does look in the current directory
// and the program's folder under Wine, so the tests below can see the
// difference.
TEST_F(SafeLoadingTest, PlainSearchWouldTakeAPlantedMarker) {
    for (const std::string& folder : {currentFolder_, ProgramFolder()}) {
        SCOPED_TRACE(folder);
        Plant(folder);
        CurrentDirectoryChange change(currentFolder_);
        HMODULE module = LoadLibraryA(component_.c_str());
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(LoadedMarker(), folder + "\\" + tc::MarkerName);
        FreeLibrary(module);
        DeleteFileIfThere(folder + "\\" + tc::MarkerName);
    }
}

TEST_F(SafeLoadingTest, MarkerPlantedInCurrentDirectoryOrProgramFolderIsNotLoaded) {
    Plant(currentFolder_);
    Plant(ProgramFolder());
    CurrentDirectoryChange change(currentFolder_);
    EXPECT_EQ(platform_.LoadModule(component_), nullptr);
    EXPECT_EQ(LoadedMarker(), "");
}

TEST_F(SafeLoadingTest, DependencyBesideTheComponentIsTheOneLoaded) {
    Plant(componentFolder_);
    Plant(currentFolder_);
    CurrentDirectoryChange change(currentFolder_);
    auto module = platform_.LoadModule(component_);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(LoadedMarker(), componentFolder_ + "\\" + tc::MarkerName);
}

TEST_F(SafeLoadingTest, RelativePathKeepsThePlainSearch) {
    // A registration may name the DLL without a folder: it is looked for as the
    // system always did, the current directory included.
    Plant(componentFolder_);
    CurrentDirectoryChange change(componentFolder_);
    auto module = platform_.LoadModule(kComponentName);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(LoadedMarker(), componentFolder_ + "\\" + tc::MarkerName);
}

}  // namespace
}  // namespace platform_test
