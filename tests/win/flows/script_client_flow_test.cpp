// A client this project did not write: the system's own cscript.exe, running
// a VBScript that creates Quessam.Torvelink by its ProgID and calls it, as a
// user's script does, after install.exe installed the sample and after it
// uninstalled it. The cscript of this build's bitness: a 32-bit test program
// starts the one in SysWOW64 (the system redirects it there).
#include <windows.h>

#include <string>

#include "flow_fixture.h"
#include "test_components.h"

namespace flows {
namespace {

using driver::Finished;

// Prints what the object's method and property give, or the error number of
// CreateObject (429: "ActiveX component can't create object") and exits 1.
constexpr char kScript[] =
    "On Error Resume Next\r\n"
    "Set torvelink = CreateObject(\"Quessam.Torvelink\")\r\n"
    "If Err.Number <> 0 Then\r\n"
    "  WScript.Echo \"error \" & Err.Number\r\n"
    "  WScript.Quit 1\r\n"
    "End If\r\n"
    "WScript.Echo torvelink.Echo(\"Torvelink\")\r\n"
    "WScript.Echo torvelink.Version\r\n";

class ScriptClient : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        script_ = scratch_ / "torvelink.vbs";
        platform_test::WriteTextFile(script_, kScript);
        PutComponent(test_components::SampleServer, scratch_.Path());
        platform_test::CopyFileTo(driver::ProgramUnderTest(), scratch_ / "install.exe");
    }

    Finished Run(const wchar_t* switches) {
        return driver::RunWithSwitches(platform_test::Wide(scratch_ / "install.exe"), switches,
                                       platform_test::Wide(scratch_.Path()));
    }

    // cscript.exe from `systemDirectory`, as a user starts it at a command prompt.
    Finished Script(const std::string& systemDirectory) {
        return driver::RunWithSwitches(platform_test::Wide(systemDirectory + "\\cscript.exe"),
                                       L"//nologo \"" + platform_test::Wide(script_) + L"\"",
                                       platform_test::Wide(scratch_.Path()));
    }

    std::string script_;
};

TEST_F(ScriptClient, CreatesTheSampleAfterAnInstallAndNotAfterAnUninstall) {
    ASSERT_TRUE(platform_test::IsFile(SystemDirectory() + "\\cscript.exe")) << "no cscript.exe of this bitness";
    ASSERT_EQ(Run(L"/install /quiet").exitCode, 0u);

    Finished run = Script(SystemDirectory());
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.output, "Torvelink\r\n1.0\r\n");
    EXPECT_EQ(run.exitCode, 0u);

    ASSERT_EQ(Run(L"/uninstall /quiet").exitCode, 0u);
    run = Script(SystemDirectory());
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.output, "error 429\r\n");
    EXPECT_EQ(run.exitCode, 1u);
}

// What the state page says of the other bitness holds for that bitness's
// cscript: it cannot create the class of this build's view. Wine lets a
// program of one bitness create the other's in-process server through a
// surrogate of its own, which Windows does not: this runs on Windows only
// (the test bundle).
TEST_F(ScriptClient, TheOtherBitnessCannotCreateWhatThisOneInstalled) {
    if (UnderWine()) GTEST_SKIP() << "Wine creates the other bitness's in-process servers through a surrogate";
    if (!driver::SixtyFourBitWindows()) GTEST_SKIP() << "32-bit Windows runs no programs of another bitness";
    char windows[MAX_PATH];
    const UINT length = GetSystemWindowsDirectoryA(windows, MAX_PATH);
    ASSERT_GT(length, 0u);
    const std::string other = std::string(windows, length) + (sizeof(void*) == 8 ? "\\SysWOW64" : "\\Sysnative");
    ASSERT_EQ(Run(L"/install /quiet").exitCode, 0u);

    const Finished status = Run(L"/status /quiet");
    EXPECT_EQ(status.exitCode, 0u);
    EXPECT_NE(status.output.find(AsOutput(ExpectedLines(
                  {"{other}のプログラムからは Quessam.Torvelink を作成できません。クラスが登録されていません。"})[0])),
              std::string::npos);
    const Finished run = Script(other);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.output, "error 429\r\n");
}

}  // namespace
}  // namespace flows
