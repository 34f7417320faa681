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

// The file a loaded module of that name came from; empty when none is loaded.
std::string LoadedFile(const char* name) {
    HMODULE module = GetModuleHandleA(name);
    if (!module) return "";
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(module, path, sizeof path);
    return std::string(path, length);
}

std::string LoadedMarker() { return LoadedFile(tc::MarkerName); }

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

// Control: a marker in a folder that the search does include is taken, so the
// tests below can see the difference. (This process, like the installer, looks
// for DLLs by name in the system directory only.)
TEST_F(SafeLoadingTest, MarkerInASearchedFolderIsTaken) {
    for (const std::string& folder : {currentFolder_, ProgramFolder()}) {
        SCOPED_TRACE(folder);
        Plant(folder);
        DLL_DIRECTORY_COOKIE cookie = AddDllDirectory(Wide(folder).c_str());
        ASSERT_NE(cookie, nullptr);
        // The system directory too, for the system DLLs the component imports.
        HMODULE module =
            LoadLibraryExA(component_.c_str(), nullptr, LOAD_LIBRARY_SEARCH_USER_DIRS | LOAD_LIBRARY_SEARCH_SYSTEM32);
        RemoveDllDirectory(cookie);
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

// A registration may name the DLL without a folder, or relative to the current
// directory: it is the file found there, although this process looks for DLLs
// by name in the system directory only, and it loads the safe way.
TEST_F(SafeLoadingTest, RelativeNameIsTheCurrentDirectorysFileLoadedTheSafeWay) {
    Plant(componentFolder_);
    Plant(currentFolder_);
    for (const std::string& name : {std::string(kComponentName), std::string("..\\component\\") + kComponentName}) {
        SCOPED_TRACE(name);
        CurrentDirectoryChange change(name == kComponentName ? componentFolder_ : currentFolder_);
        auto module = platform_.LoadModule(name);
        EXPECT_NE(module, nullptr);
        if (!module) continue;
        EXPECT_EQ(LoadedFile(kComponentName), component_);
        EXPECT_EQ(LoadedMarker(), componentFolder_ + "\\" + tc::MarkerName);
    }
}

}  // namespace
}  // namespace platform_test
