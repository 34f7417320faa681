// A component built with an older Visual C++ takes its runtime from the
// side-by-side store (WinSxS), found through the component's own manifest,
// never in its folder or the system directory. Here a private assembly beside
// the component, Torvelink.Link, stands in for that store: the component's
// manifest takes torvlink.dll from it. The explanation of a failed load must
// count such a DLL as present and name what is really missing.
#include <windows.h>

#include <gtest/gtest.h>

#include "load_failure.h"
#include "scratch.h"
#include "test_components.h"
#include "win32_platform.h"

namespace platform_test {
namespace {

class SideBySideTest : public testing::Test {
protected:
    // The component as quesvel.dll, with the assembly in its folder.
    std::string Place(const char* component) {
        const std::string folder = scratch_.Path();
        CreateDirectories(folder + "\\Torvelink.Link");
        CopyFileTo(test_components::LinkAssemblyManifest, folder + "\\Torvelink.Link\\Torvelink.Link.manifest");
        CopyFileTo(test_components::Link, folder + "\\Torvelink.Link\\torvlink.dll");
        CopyFileTo(component, folder + "\\quesvel.dll");
        return folder + "\\quesvel.dll";
    }

    ScratchDirectory scratch_;
    engine::Win32Platform platform_;
};

TEST_F(SideBySideTest, TheManifestSaysWhichDllsComeFromItsAssembly) {
    const std::string component = Place(test_components::SideBySide);
    // torvlink.dll needs torvmark.dll in turn: beside the component.
    CopyFileTo(test_components::Marker, scratch_ / "torvmark.dll");
    EXPECT_EQ(platform_.SideBySideRedirection(component, "torvlink.dll"), engine::SideBySide::Redirected);
    EXPECT_EQ(platform_.SideBySideRedirection(component, "TORVLINK.DLL"), engine::SideBySide::Redirected);
    EXPECT_EQ(platform_.SideBySideRedirection(component, "torvmark.dll"), engine::SideBySide::NotRedirected);
    EXPECT_EQ(platform_.SideBySideRedirection(test_components::SampleServer, "torvlink.dll"),
              engine::SideBySide::NotRedirected);
    EXPECT_EQ(GetModuleHandleA(component.c_str()), nullptr) << "read as data, never loaded";
    // The loader agrees: it finds torvlink.dll in the assembly.
    EXPECT_NE(platform_.LoadModule(component), nullptr) << "error " << platform_.LastLoadError();
}

TEST_F(SideBySideTest, WhatIsMissingIsNamedNotWhatTheAssemblyHolds) {
    const std::string component = Place(test_components::SideBySideNeedsMarker);
    ASSERT_EQ(platform_.LoadModule(component), nullptr);
    ASSERT_EQ(platform_.LastLoadError(), static_cast<std::uint32_t>(ERROR_MOD_NOT_FOUND));
    // torvlink.dll, first in the import table, is the assembly's; torvmark.dll is nowhere.
    EXPECT_EQ(engine::ExplainLoadFailure(platform_, component),
              component + " \x82\xAA\x95K\x97v\x82\xC6\x82\xB7\x82\xE9 torvmark.dll \x82\xAA\x8C\xA9\x82\xC2\x82\xA9"
                          "\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81\x42");
}

}  // namespace
}  // namespace platform_test
