// Tests that write the component's registration under HKEY_CLASSES_ROOT: they
// start from a machine where it is absent and leave it absent again. (The
// registry cannot be redirected for them: ole32's CLSIDFromProgID ignores
// RegOverridePredefKey.)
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
    RegDeleteTreeA(HKEY_CLASSES_ROOT, engine::ServerProgID);
    RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string("CLSID\\") + LookupClassId).c_str());
    RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string("CLSID\\") + test_components::SampleClassId).c_str());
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
