// Drives the real install.exe from another process, as a user or an automation
// tool would: start it with a chosen current directory, find its window and
// controls, read what they show, click, type, and watch it end. Also sets up the
// machine state it reports on (the component's registration, files).
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "control_ids.h"
#include "scratch.h"

namespace driver {

using window::ControlId;

// How long any wait lasts before the test gives up: a bound, not a measurement.
constexpr DWORD WaitLimitMs = 10000;

// Code page 932 from UTF-8 and back, converted by the system, independently of
// the program's own text table: expected lines are written in UTF-8.
std::string Ansi(const std::string& utf8);
std::string Utf8(const std::string& ansi);

// Another process's window text, asked of the window itself (WM_GETTEXT) in
// UTF-16, as Unicode windows hold it; and that text in code page 932.
std::wstring WideWindowText(HWND window);
std::string WindowText(HWND window);
// The shown top-level window of that class in that process; null for none.
HWND FindTopLevel(DWORD processId, const char* className);
// The window with that control id anywhere below `parent`; null for none.
HWND FindDescendant(HWND parent, int id);

// Whether this Windows runs programs of another bitness: a 64-bit one.
bool SixtyFourBitWindows();

// The state page's lines of which programs can create Quessam.Torvelink
// where only this build's registry view registers it, after its own lines:
// this build's bitness's programs cannot, for `reason` (UTF-8), or where it is
// empty they can; on 64-bit Windows, the other bitness's find no class. In
// code page 932, the 32-bit line first.
std::vector<std::string> CreationLines(const std::string& reason);

// The install.exe the tests start: the built program, or the one that
// INSTALLER_UNDER_TEST names relative to the test root (the tests labelled
// cp1252 name startup\install-without-code-page.exe, the program as Windows
// 7, 8 and 10 run it).
std::string ProgramUnderTest();

// One running install.exe. The destructor ends it if it is still running.
class Installer {
public:
    // Starts the install.exe under test with `currentDirectory` as its current
    // directory and waits for its main window to be shown. Null (with a gtest
    // failure recorded) when it does not start or show a window.
    static std::unique_ptr<Installer> Start(const std::string& currentDirectory);
    static std::unique_ptr<Installer> Start(const std::wstring& currentDirectory);
    // The window of an installer already running (started by someone else, who
    // also ends it); null when none is shown in time.
    static std::unique_ptr<Installer> Find();
    ~Installer();
    Installer(const Installer&) = delete;
    Installer& operator=(const Installer&) = delete;

    HWND Window() const { return window_; }
    DWORD ThreadId() const { return threadId_; }

    // The control with this id anywhere inside the window (ControlId::Form: the
    // window itself); null when missing.
    HWND Control(ControlId id) const;
    // The control's text as it holds it now (WM_GETTEXT), in code page 932.
    std::string Text(ControlId id) const;
    // A memo's lines.
    std::vector<std::string> Lines(ControlId id) const;
    bool IsShown(ControlId id) const;

    // Clicks a button (BM_CLICK); returns at once, while the handler may still run.
    void Click(ControlId id);
    // Waits until the handlers of the clicks so far have returned, or until the
    // program shows a message box (which then waits for the user).
    void Settle();
    // Presses and releases a key (with Shift held when asked) on the program's
    // window, or on another of its windows (a message box), through the
    // system's input queue.
    void PressKey(WORD virtualKey, bool shift = false, HWND target = nullptr);

    bool WaitForLines(ControlId id, const std::vector<std::string>& lines);
    // The control that has the keyboard focus in the program; null for none.
    HWND Focus() const;
    bool WaitForFocus(ControlId id);

    // Waits until the handlers of the clicks so far have returned but for
    // `stillRunning` of them (a click whose handler shows a box runs on until
    // it is closed), also while a message box of the program is shown (its
    // message loop handles them).
    bool WaitForClicks(int stillRunning = 0);
    // A message box of the program; null when none appears in time.
    HWND WaitForMessageBox();
    // Every message box the program shows now.
    std::vector<HWND> MessageBoxes() const;
    // A message box's caption and message text.
    static std::string MessageBoxCaption(HWND box);
    static std::string MessageBoxMessage(HWND box);
    // Closes the box with OK, and returns once it is gone.
    static void DismissMessageBox(HWND box);
    // Clicks a button of the box (IDYES, IDNO), and returns once it is gone.
    static void AnswerMessageBox(HWND box, int button);

    void PostToWindow(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // True with the exit code once the process has ended.
    bool WaitForExit(DWORD* exitCode);

private:
    Installer(HANDLE process, DWORD threadId, bool owned) : process_(process), threadId_(threadId), owned_(owned) {}

    HANDLE process_;
    DWORD threadId_;
    bool owned_;
    HWND window_ = nullptr;
};

// How an install.exe started with switches (as a deployment tool starts it)
// ended: within the time limit or not, its exit code, the bytes it wrote to
// its standard output (a pipe), the text of each message box it showed (each
// is dismissed, as a user would click OK), and the class of every top-level
// window it showed, watched through the system's window events: a window made
// counts once it is seen visible, when its event arrives (a moment later) or
// at any later look; the system's own helper windows for OLE and the input
// method are left out.
struct Finished {
    bool ended = false;
    DWORD exitCode = 0;
    std::string output;
    std::vector<std::string> boxes;
    std::vector<std::string> shown;
};
// `program`: the install.exe to start (a copy may lie anywhere); `arguments`
// after its name, as a command line would hold them.
// `desktop`: the window station and desktop to start it on ("station\\desktop"),
// by default this test's own.
Finished RunWithSwitches(const std::wstring& program, const std::wstring& arguments,
                         const std::wstring& currentDirectory, const std::wstring& desktop = std::wstring());

// The component's registration in HKEY_CLASSES_ROOT, written by the test as the
// component would write it: ProgID -> class id -> InprocServer32 default value.
// Removing it also removes whatever class the ProgID names at that time.
// `classId`: the class to register; by default one of the driver's own, which
// no test component removes.
void RegisterComponentAt(const std::string& path, const std::string& classId = std::string());
void RemoveComponentRegistration();
// A default value of the machine's own classes (HKEY_LOCAL_MACHINE\Software\Classes).
void WriteMachineDefaultValue(const std::string& subKey, const std::string& value, DWORD type = REG_SZ);
// A key's default string value, created with its key; `value` in code page 932.
void WriteDefaultValue(HKEY root, const std::string& subKey, const std::string& value, DWORD type = REG_SZ);

// A folder of its own under the temporary directory, removed with everything
// in it at the end.
class ScratchFolder {
public:
    const std::string& Path() const { return directory_.Path(); }
    // Makes a subfolder (code-page-932 name) and returns its path.
    std::string MakeFolder(const std::string& name);
    // Writes a small file and returns its path.
    std::string MakeFile(const std::string& folder, const std::string& name);

private:
    platform_test::ScratchDirectory directory_;
};

}  // namespace driver
