// What the install and uninstall tests share: a clean machine before and after
// each test, the machine read back independently of the installer, another
// process's hold on a file, and the expected lines of a run.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "installer_driver.h"
#include "scratch.h"

namespace flows {

constexpr char ServerFileName[] = "quesvel.dll";

std::string SystemDirectory();
// Where the installer copies the component: quesvel.dll in the system directory.
std::string SystemCopy();
// The names of the files the installer stages or sets aside in the system
// directory (~quesvel-...), as they are there now.
std::vector<std::string> InstallersOwnFiles();

// The file the registration names, read the way COM finds it (ProgID, class id,
// InprocServer32); empty when the ProgID names no class.
std::string RegisteredServer();
// True while the ProgID or the sample component's class key is left in
// HKEY_CLASSES_ROOT.
bool ClassIsRegistered();

bool SameBytes(const std::string& path, const std::string& original);

// Keys of the user's own classes (HKEY_CURRENT_USER\Software\Classes), which
// any program the user runs can write without elevation; removed by every
// test's clean-up. OtherProductClassId: a class of another product's.
inline constexpr char OtherProductClassId[] = "{00000000-0000-0000-0000-0000000000EE}";
void SetUsersOwnClass(const std::string& subKey, const std::string& value);
void RemoveUsersOwnClasses();

// A file held open as another program would hold it, until released.
class HeldFile {
public:
    // `shareMode`: what the holder lets others do; 0 lets them do nothing.
    HeldFile(const std::string& path, DWORD shareMode);
    ~HeldFile() { Release(); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool IsHeld() const { return handle_ != INVALID_HANDLE_VALUE; }
    void Release();

private:
    HANDLE handle_;
};

bool UnderWine();

// The line that names this test program as the one that holds the installed
// file (Windows' Restart Manager finds a file this test holds open; Wine's
// finds nobody).
std::string HeldByThisTest();

// The expected lines of a memo, written in UTF-8 with named places:
// {sys} the system directory, {bits} this build's bitness and {other} the
// other one's (「32 ビット」, 「64 ビット」), and, given in `places`, {cwd} the
// run's current directory and the like (code page 932 values). Returned in
// code page 932.
using Places = std::map<std::string, std::string>;
std::vector<std::string> ExpectedLines(const std::vector<const char*>& utf8Lines, const Places& places = {});

// The lines of a well-behaved install and uninstall, unattended or in the window.
inline const std::vector<const char*> kInstalled = {"インストールしています...",
                                                    "quesvel.dll を {sys} にコピーしました。",
                                                    "{sys}\\quesvel.dll をレジストリに登録しました。",
                                                    "正常にインストールできました。"};
inline const std::vector<const char*> kUninstalled = {"アンインストールしています...",
                                                      "{sys}\\quesvel.dll をレジストリから解除しました。",
                                                      "{sys}\\quesvel.dll を削除しました。",
                                                      "正常にアンインストールできました。"};

// The lines as expected, where "{address}" in an expected line stands for
// any nonzero hexadecimal number in capitals (0x...): where a fault happened differs from
// run to run.
bool LinesMatch(const std::vector<std::string>& actual, const std::vector<std::string>& expected);

// Waits for the memo to show `expected`; a failure lists both in UTF-8.
void ExpectMemo(driver::Installer& installer, window::ControlId memo, const std::vector<std::string>& expected);

// The fault's message box: the application's title as caption, and the text
// `utf8Message` (places as above) in which {address} stands for the fault's
// address, a nonzero hexadecimal number. The box is dismissed afterwards.
void ExpectFaultBox(driver::Installer& installer, const char* utf8Message, const Places& places = {});

// Clicks 「閉じる」 on page "Execute" and expects the program to end with exit code 0.
void ExpectCloseEndsTheProgram(driver::Installer& installer);

// The state page's lines of which programs can create Quessam.Torvelink where
// only this build registered it: `own` for this build's bitness, and on
// 64-bit Windows, that the other bitness's programs find no class; the 32-bit
// line first.
std::vector<const char*> CreationLines(const char* own);
// This build's programs create it.
inline constexpr char kCreatable[] = "{bits}のプログラムから Quessam.Torvelink を作成できます。";
// The user's own classes name it: the check loads nothing.
inline constexpr char kUsersOwnClasses[] =
    "このユーザー独自のクラス (HKEY_CURRENT_USER\\Software\\Classes) に Quessam.Torvelink があり、"
    "このユーザーのプログラムはそちらを作成するため、確認しません。";

// The line the installer writes for a system error number, with the
// system's own text for it (in the code page the lines are written in).
std::string SystemErrorLine(DWORD code);

// The state page's lines for the sample installed in the system directory, and
// for nothing installed.
std::vector<const char*> InstalledState();
std::vector<const char*> NotInstalledState();

// An unattended run's standard output: text of code page 932 in the system's
// ANSI code page, which a reader on this system decodes it in (this test's
// own, which no manifest changes), the text's own bytes on a Japanese
// Windows. Where install.exe runs in 932 itself (Windows 11 and Wine read its
// manifest), it must still write in the system's code page.
std::string AsOutput(const std::string& ansi);
// The standard output's bytes for these lines, CRLF.
std::string Output(const std::vector<std::string>& lines);
std::vector<std::string> With(std::vector<std::string> lines, const std::vector<std::string>& more);
std::vector<std::string> ExitLine(int code);
// A run with /quiet: ended with `exitCode`, its output `lines` and the exit
// line, and nothing shown.
void ExpectQuietRun(const driver::Finished& run, int exitCode, const std::vector<std::string>& lines);

// Each test starts and ends with no registration of the component and no
// quesvel.dll in the system directory. Its folders lie in scratch_.
class FlowTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Copies a test component into `folder` as quesvel.dll; returns its path.
    std::string PutComponent(const char* component, const std::string& folder);

    platform_test::ScratchDirectory scratch_;
};

}  // namespace flows
