// A fault inside the component's export escapes the click's handler: the program
// shows it in a message box titled with its own name and carries on, with the
// page and the lines written so far as they were.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "installer_driver.h"
#include "test_components.h"

namespace {

using driver::Ansi;
using driver::Installer;
using window::ControlId;

struct FaultCase {
    const char* name;
    const char* component;       // a faulting build, put in place as quesvel.dll
    bool registered;             // registered at that copy (uninstall), or in the current directory only (install)
    ControlId button;
    const char* exportName;
    std::vector<const char*> linesBeforeTheFault;  // UTF-8; {sys}: the system directory, {cwd}: the current one
    std::vector<const char*> stateAfterBack;       // the same
};

void PrintTo(const FaultCase& faultCase, std::ostream* out) { *out << faultCase.name; }

std::string SystemDirectory() {
    char directory[MAX_PATH];
    UINT length = GetSystemDirectoryA(directory, sizeof directory);
    return std::string(directory, length);
}

class FaultInAHandler : public testing::TestWithParam<FaultCase> {
protected:
    void SetUp() override { driver::RemoveComponentRegistration(); }
    void TearDown() override {
        driver::RemoveComponentRegistration();
        DeleteFileA((SystemDirectory() + "\\quesvel.dll").c_str());
    }

    driver::ScratchFolder scratch_;
};

TEST_P(FaultInAHandler, IsShownInAMessageBoxAndTheProgramCarriesOn) {
    const FaultCase& fault = GetParam();
    std::string copy = scratch_.Path() + "\\quesvel.dll";
    ASSERT_TRUE(CopyFileA(fault.component, copy.c_str(), FALSE));
    if (fault.registered) driver::RegisterComponentAt(copy, test_components::SampleClassId);

    auto installer = Installer::Start(scratch_.Path());
    ASSERT_TRUE(installer);
    installer->Click(fault.button);
    installer->Settle();

    HWND box = installer->WaitForMessageBox();
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(Ansi("Torvelink インストーラ"), Installer::MessageBoxCaption(box));
    std::string message = Installer::MessageBoxMessage(box);
    EXPECT_NE(std::string::npos, message.find(fault.exportName)) << driver::Utf8(message);

    auto expected = [&](const std::vector<const char*>& lines) {
        std::vector<std::string> filled;
        for (const char* line : lines) {
            std::string text = Ansi(line);
            for (const auto& [name, value] : {std::pair<std::string, std::string>{"{sys}", SystemDirectory()},
                                              std::pair<std::string, std::string>{"{cwd}", scratch_.Path()}}) {
                std::size_t at = text.find(name);
                if (at != std::string::npos) text.replace(at, name.size(), value);
            }
            filled.push_back(text);
        }
        return filled;
    };
    Installer::DismissMessageBox(box);
    installer->Settle();
    EXPECT_TRUE(installer->IsShown(ControlId::InstMemo));
    EXPECT_EQ(expected(fault.linesBeforeTheFault), installer->Lines(ControlId::InstMemo));

    // The fault undid nothing and did nothing more: Back reports the machine as it was left.
    installer->Click(ControlId::InstBackButton);
    installer->Settle();
    EXPECT_TRUE(installer->IsShown(ControlId::StateMemo));
    EXPECT_TRUE(installer->WaitForFocus(ControlId::StateMemo));
    // Where it is registered, programs can create it: its class factory works.
    std::vector<std::string> state = expected(fault.stateAfterBack);
    if (fault.registered) {
        for (const std::string& line : driver::CreationLines("")) state.push_back(line);
    }
    EXPECT_TRUE(installer->WaitForLines(ControlId::StateMemo, state)) << driver::Utf8(installer->Text(ControlId::StateMemo));
}

INSTANTIATE_TEST_SUITE_P(
    Components, FaultInAHandler,
    testing::Values(FaultCase{"AccessViolationInDllRegisterServer",
                              test_components::RegisterFaults,
                              false,
                              ControlId::InstallButton,
                              "DllRegisterServer",
                              {"インストールしています...", "quesvel.dll を {sys} にコピーしました。"},
                              {"まだインストールされていません。"}},
                    FaultCase{"CppExceptionInDllUnregisterServer",
                              test_components::UnregisterFaults,
                              true,
                              ControlId::UninstallButton,
                              "DllUnregisterServer",
                              {"アンインストールしています..."},
                              {"{cwd} に quesvel.dll がインストールされています。"}}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
