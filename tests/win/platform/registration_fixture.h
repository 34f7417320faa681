// Tests that write the component's registration under HKEY_CLASSES_ROOT (and
// the user's own classes): they start from a machine where it is absent and
// leave it absent again.
#pragma once

#include <windows.h>

#include <objbase.h>

#include <string>

#include <gtest/gtest.h>

#include "server_identity.h"
#include "test_components.h"

namespace platform_test {

// The class id the lookup tests register the ProgID with; the sample component
// brings its own (test_components::SampleClassId).
inline constexpr char LookupClassId[] = "{B4F527A7-A74A-423E-A75A-B0186C2859A6}";

inline void RemoveRegistration() {
    // The user's first: on Windows, HKEY_CLASSES_ROOT shows them in place of the machine's.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_CLASSES_ROOT}) {
        const std::string classes = root == HKEY_CURRENT_USER ? "Software\\Classes\\" : "";
        RegDeleteTreeA(root, (classes + engine::ServerProgID).c_str());
        RegDeleteTreeA(root, (classes + "CLSID\\" + LookupClassId).c_str());
        RegDeleteTreeA(root, (classes + "CLSID\\" + test_components::SampleClassId).c_str());
        RegDeleteTreeA(root, (classes + "CLSID\\{00000000-0000-0000-0000-0000000000EE}").c_str());
    }
}

class RegistrationTest : public testing::Test {
protected:
    void SetUp() override {
        // As in the installer, which calls OleInitialize before anything else.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        RemoveRegistration();
    }
    void TearDown() override {
        RemoveRegistration();
        CoUninitialize();
    }
};

}  // namespace platform_test
