#include "installer_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>

#include "server_identity.h"
#include "start_process.h"
#include "test_components.h"

namespace driver {
namespace {

// The class id the tests register the component under; the program learns it
// from the ProgID, as it would any other.
constexpr char TestClassId[] = "{6B1F3E2A-94C7-4D58-A0E3-7C2D19B84F60}";
constexpr char MessageBoxClass[] = "#32770";
// The static control that holds a message box's text.
constexpr int MessageBoxTextId = 0xFFFF;
constexpr DWORD PollMs = 10;

// Clicks sent to an installer whose handlers have not returned yet.
int pendingClicks = 0;

void CALLBACK ClickReturned(HWND, UINT, ULONG_PTR, LRESULT) {
    if (pendingClicks > 0) --pendingClicks;
}

// Runs what the system delivers to this thread: the ClickReturned calls.
void PumpOwnMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

bool WaitUntil(const std::function<bool()>& done) {
    DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > WaitLimitMs) return false;
        Sleep(PollMs);
    }
    return true;
}

std::string Convert(const std::string& text, UINT from, UINT to) {
    if (text.empty()) return text;
    int wideLength = MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), &wide[0], wideLength);
    int length = WideCharToMultiByte(to, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(to, 0, wide.data(), wideLength, &result[0], length, nullptr, nullptr);
    return result;
}

std::string ReadDefaultValue(HKEY root, const std::string& subKey) {
    wchar_t value[256] = {};
    DWORD size = sizeof value - sizeof value[0];
    if (RegGetValueW(root, platform_test::Wide(subKey).c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS) {
        return {};
    }
    return platform_test::Ansi(value);
}

}  // namespace

// Through the wide calls: a value in code page 932 is stored as its text
// whatever the system's code page.
void WriteDefaultValue(HKEY root, const std::string& subKey, const std::string& value, DWORD type) {
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, platform_test::Wide(subKey).c_str(), 0, nullptr, 0, KEY_WRITE,
                                             nullptr, &key, nullptr))
        << subKey;
    const std::wstring text = platform_test::Wide(value);
    RegSetValueExW(key, nullptr, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

namespace {

}  // namespace

// Another process's window text: only WM_GETTEXT asks the control itself (under
// Wine, GetWindowText on another process's control gives its creation text).
// Read in UTF-16, as the window holds it, whatever this system's code page.
std::wstring WideWindowText(HWND window) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, WaitLimitMs, &length)) return {};
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]), SMTO_ABORTIFHUNG,
                        WaitLimitMs, &copied);
    text.resize(copied);
    return text;
}

std::string WindowText(HWND window) { return platform_test::Ansi(WideWindowText(window)); }

struct WindowSearch {
    DWORD processId;
    const char* className;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM lParam) {
    auto* search = reinterpret_cast<WindowSearch*>(lParam);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    char className[64] = {};
    GetClassNameA(window, className, sizeof className);
    if (processId == search->processId && lstrcmpA(className, search->className) == 0 && IsWindowVisible(window)) {
        search->found.push_back(window);
    }
    return TRUE;
}

// Every shown top-level window of that class in that process.
std::vector<HWND> TopLevels(DWORD processId, const char* className) {
    WindowSearch search = {processId, className, {}};
    EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND FindTopLevel(DWORD processId, const char* className) {
    const std::vector<HWND> found = TopLevels(processId, className);
    return found.empty() ? nullptr : found.front();
}

struct ControlSearch {
    int id;
    HWND found;
};

BOOL CALLBACK MatchControl(HWND window, LPARAM lParam) {
    auto* search = reinterpret_cast<ControlSearch*>(lParam);
    if (GetDlgCtrlID(window) != search->id) return TRUE;
    search->found = window;
    return FALSE;
}

HWND FindDescendant(HWND parent, int id) {
    ControlSearch search = {id, nullptr};
    EnumChildWindows(parent, MatchControl, reinterpret_cast<LPARAM>(&search));
    return search.found;
}


std::string Ansi(const std::string& utf8) { return Convert(utf8, CP_UTF8, 932); }
std::string Utf8(const std::string& ansi) { return Convert(ansi, 932, CP_UTF8); }

std::string ProgramUnderTest() {
    const char* named = std::getenv("INSTALLER_UNDER_TEST");
    std::string relative = named && *named ? named : "startup\\install.exe";
    std::replace(relative.begin(), relative.end(), '/', '\\');
    return test_components::UnderTestRoot(relative.c_str());
}

std::unique_ptr<Installer> Installer::Start(const std::string& currentDirectory) {
    return Start(platform_test::Wide(currentDirectory));
}

std::unique_ptr<Installer> Installer::Start(const std::wstring& currentDirectory) {
    std::wstring program = platform_test::Wide(ProgramUnderTest());
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // With the error mode a program started from Explorer has, not this
    // test's: what the installer sets up, it must set up itself.
    if (!win_test::StartProcess(program.c_str(), commandLine, FALSE, CREATE_DEFAULT_ERROR_MODE,
                                currentDirectory.c_str(), &startup, &process)) {
        ADD_FAILURE() << "cannot start " << platform_test::Ansi(program) << ": error " << GetLastError();
        return nullptr;
    }
    CloseHandle(process.hThread);
    std::unique_ptr<Installer> installer(new Installer(process.hProcess, process.dwThreadId, true));
    DWORD processId = process.dwProcessId;
    HWND window = nullptr;
    if (!WaitUntil([&] {
            return (window = FindTopLevel(processId, window::MainWindowClass)) != nullptr ||
                   WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0;
        }) ||
        !window) {
        // What it did instead tells why: ended (another installer held the
        // machine), a box of its own, or still starting.
        DWORD exitCode = STILL_ACTIVE;
        GetExitCodeProcess(process.hProcess, &exitCode);
        HWND box = FindTopLevel(processId, MessageBoxClass);
        ADD_FAILURE() << "install.exe showed no window"
                      << (exitCode != STILL_ACTIVE ? "; it ended with exit code " + std::to_string(exitCode) : "")
                      << (box ? "; it shows a box: " + Utf8(MessageBoxMessage(box)) : "");
        return nullptr;
    }
    installer->window_ = window;
    installer->Settle();
    return installer;
}

std::unique_ptr<Installer> Installer::Find() {
    HWND window = nullptr;
    if (!WaitUntil([&] { return (window = FindWindowA(window::MainWindowClass, nullptr)) != nullptr; })) return nullptr;
    DWORD processId = 0;
    DWORD threadId = GetWindowThreadProcessId(window, &processId);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process) return nullptr;
    std::unique_ptr<Installer> installer(new Installer(process, threadId, false));
    installer->window_ = window;
    installer->Settle();
    return installer;
}

Installer::~Installer() {
    if (owned_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
        if (window_) PostMessageA(window_, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(process_, WaitLimitMs) == WAIT_TIMEOUT) {
            // Ended for good before the next test starts another, which would
            // otherwise find this one still holding the machine and give way.
            TerminateProcess(process_, 1);
            WaitForSingleObject(process_, WaitLimitMs);
        }
    }
    // Clicks whose handlers never returned (the program was closed from inside
    // one, or ended) keep no later Settle waiting.
    if (owned_) {
        PumpOwnMessages();
        pendingClicks = 0;
    }
    CloseHandle(process_);
}

HWND Installer::Control(ControlId id) const {
    return id == ControlId::Form ? window_ : FindDescendant(window_, static_cast<int>(id));
}

std::string Installer::Text(ControlId id) const {
    HWND control = Control(id);
    return control ? WindowText(control) : std::string();
}

std::vector<std::string> Installer::Lines(ControlId id) const {
    std::string text = Text(id);
    std::vector<std::string> lines;
    if (text.empty()) return lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find("\r\n", start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return lines;
        start = end + 2;
    }
}

bool Installer::IsShown(ControlId id) const {
    HWND control = Control(id);
    return control && IsWindowVisible(control);
}

void Installer::Click(ControlId id) {
    HWND control = Control(id);
    ASSERT_NE(nullptr, control) << "no control " << static_cast<int>(id);
    // Sent, not posted: a posted click would wait behind anything sent later,
    // and Settle could not tell when its handler has returned.
    if (SendMessageCallbackA(control, BM_CLICK, 0, 0, ClickReturned, 0)) ++pendingClicks;
}

void Installer::Settle() {
    DWORD processId = GetProcessId(process_);
    WaitUntil([&] {
        PumpOwnMessages();
        return pendingClicks == 0 || FindTopLevel(processId, MessageBoxClass) != nullptr;
    });
    DWORD_PTR result;
    SendMessageTimeoutA(window_, WM_NULL, 0, 0, SMTO_NORMAL, WaitLimitMs, &result);
}

void Installer::PressKey(WORD virtualKey, bool shift, HWND target) {
    SetForegroundWindow(target ? target : window_);
    std::vector<INPUT> inputs;
    auto key = [&inputs](WORD code, bool up) {
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = code;
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(input);
    };
    if (shift) key(VK_SHIFT, false);
    key(virtualKey, false);
    key(virtualKey, true);
    if (shift) key(VK_SHIFT, true);
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    Settle();
}

bool Installer::WaitForLines(ControlId id, const std::vector<std::string>& lines) {
    return WaitUntil([&] { return Lines(id) == lines; });
}

HWND Installer::Focus() const {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(threadId_, &info) ? info.hwndFocus : nullptr;
}

bool Installer::WaitForFocus(ControlId id) {
    HWND control = Control(id);
    return control && WaitUntil([&] { return Focus() == control; });
}

bool Installer::WaitForClicks(int stillRunning) {
    return WaitUntil([stillRunning] {
        PumpOwnMessages();
        return pendingClicks <= stillRunning;
    });
}

std::vector<HWND> Installer::MessageBoxes() const { return TopLevels(GetProcessId(process_), MessageBoxClass); }

HWND Installer::WaitForMessageBox() {
    DWORD processId = GetProcessId(process_);
    HWND box = nullptr;
    WaitUntil([&] { return (box = FindTopLevel(processId, MessageBoxClass)) != nullptr; });
    return box;
}

std::string Installer::MessageBoxCaption(HWND box) { return WindowText(box); }

std::string Installer::MessageBoxMessage(HWND box) {
    HWND text = GetDlgItem(box, MessageBoxTextId);
    return text ? WindowText(text) : std::string();
}

void Installer::DismissMessageBox(HWND box) { AnswerMessageBox(box, IDOK); }

// Returns once the box is gone: a box still on screen would let Settle
// return at once, as if the program still waited for the user, while the run
// behind it goes on.
void Installer::AnswerMessageBox(HWND box, int button) {
    PostMessageA(box, WM_COMMAND, button, 0);
    WaitUntil([box] { return !IsWindow(box); });
}

void Installer::PostToWindow(UINT message, WPARAM wParam, LPARAM lParam) {
    PostMessageA(window_, message, wParam, lParam);
}

bool Installer::WaitForExit(DWORD* exitCode) {
    if (WaitForSingleObject(process_, WaitLimitMs) != WAIT_OBJECT_0) return false;
    return GetExitCodeProcess(process_, exitCode) != 0;
}

namespace {

// The top-level windows the process watched made or showed, as the window
// events report them (Wine reports a window's creation to another process,
// not its showing; Windows reports both). A window counts as shown once it is
// seen visible: when its event arrives, or at any look at it afterwards.
// Controls belong to their window.
struct ShownWindows {
    std::vector<HWND> candidates;
    std::vector<HWND> windows;
    std::vector<std::string> classes;
};
ShownWindows* watched = nullptr;

// Windows the system makes for a program's own use and never shows: OLE's
// message window and the input method's.
bool IsSystemHelper(const std::string& className) {
    return className == "OleMainThreadWndClass" || className == "IME" || className == "MSCTFIME UI";
}

// Records the window if it is shown now.
void LookAt(ShownWindows& shown, HWND window) {
    if (!IsWindow(window) || !IsWindowVisible(window)) return;
    if (std::find(shown.windows.begin(), shown.windows.end(), window) != shown.windows.end()) return;
    char className[64] = "";
    GetClassNameA(window, className, sizeof className);
    if (IsSystemHelper(className)) return;
    shown.windows.push_back(window);
    shown.classes.push_back(className);
}

void CALLBACK WindowMadeOrShown(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD, DWORD) {
    if (!watched || object != OBJID_WINDOW || child != CHILDID_SELF || !window) return;
    // One gone before its event arrived (a moment later) was up for less than
    // that moment, as the system's helpers are in a short run: nothing a user
    // could have seen, let alone had to click.
    if (!IsWindow(window) || (GetWindowLongPtrA(window, GWL_STYLE) & WS_CHILD)) return;
    if (std::find(watched->candidates.begin(), watched->candidates.end(), window) == watched->candidates.end()) {
        watched->candidates.push_back(window);
    }
    LookAt(*watched, window);
}

DWORD WINAPI ReadAll(void* parameter) {
    auto* pipe = static_cast<std::pair<HANDLE, std::string>*>(parameter);
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(pipe->first, buffer, sizeof buffer, &read, nullptr) && read > 0) pipe->second.append(buffer, read);
    return 0;
}

}  // namespace

bool SixtyFourBitWindows() {
    BOOL wow64 = FALSE;
    return sizeof(void*) == 8 || (IsWow64Process(GetCurrentProcess(), &wow64) && wow64);
}

std::vector<std::string> CreationLines(const std::string& reason) {
    const std::string own = sizeof(void*) == 8 ? "64 ビット" : "32 ビット";
    const std::string other = sizeof(void*) == 8 ? "32 ビット" : "64 ビット";
    const std::string ownLine = reason.empty() ? Ansi(own + "のプログラムから Quessam.Torvelink を作成できます。")
                                               : Ansi(own + "のプログラムからは Quessam.Torvelink を作成できません。" + reason);
    const std::string otherLine = Ansi(other + "のプログラムからは Quessam.Torvelink を作成できません。クラスが登録されていません。");
    if (!SixtyFourBitWindows()) return {ownLine};
    if (sizeof(void*) == 8) return {otherLine, ownLine};
    return {ownLine, otherLine};
}

Finished RunWithSwitches(const std::wstring& program, const std::wstring& arguments,
                         const std::wstring& currentDirectory, const std::wstring& desktop) {
    Finished finished;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        ADD_FAILURE() << "no pipe";
        return finished;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE nothing = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing;
    startup.hStdOutput = writeEnd;
    startup.hStdError = nothing;
    std::wstring desktopName = desktop;
    if (!desktopName.empty()) startup.lpDesktop = &desktopName[0];
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    PROCESS_INFORMATION process = {};
    // With the error mode a program started by a service or Explorer has,
    // not this test's; held until its windows are watched.
    const BOOL started = win_test::StartProcess(program.c_str(), commandLine, TRUE,
                                                CREATE_DEFAULT_ERROR_MODE | CREATE_SUSPENDED, currentDirectory.c_str(),
                                                &startup, &process);
    CloseHandle(writeEnd);
    CloseHandle(nothing);
    if (!started) {
        ADD_FAILURE() << "cannot start " << platform_test::Ansi(program) << ": error " << GetLastError();
        CloseHandle(readEnd);
        return finished;
    }

    ShownWindows shown;
    watched = &shown;
    // Input wakes the loop below at once, so a window is looked at while it exists.
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_SHOW, nullptr, WindowMadeOrShown,
                                         process.dwProcessId, 0, WINEVENT_OUTOFCONTEXT);
    std::pair<HANDLE, std::string> pipe{readEnd, {}};
    HANDLE reader = CreateThread(nullptr, 0, ReadAll, &pipe, 0, nullptr);
    ResumeThread(process.hThread);

    std::vector<HWND> dismissed;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 3 * WaitLimitMs) {
        if (MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, PollMs, QS_ALLINPUT) == WAIT_OBJECT_0) {
            finished.ended = true;
            break;
        }
        PumpOwnMessages();
        for (HWND candidate : shown.candidates) LookAt(shown, candidate);
        HWND box = FindTopLevel(process.dwProcessId, MessageBoxClass);
        if (box && std::find(dismissed.begin(), dismissed.end(), box) == dismissed.end()) {
            // Seen visible here, perhaps before its event has come; once
            // dismissed, the event would find it gone.
            LookAt(shown, box);
            finished.boxes.push_back(Installer::MessageBoxMessage(box));
            dismissed.push_back(box);
            Installer::DismissMessageBox(box);
        }
    }
    if (!finished.ended) TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, WaitLimitMs);
    // Events the system queued before the end.
    PumpOwnMessages();
    if (hook) UnhookWinEvent(hook);
    watched = nullptr;
    GetExitCodeProcess(process.hProcess, &finished.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    WaitForSingleObject(reader, WaitLimitMs);
    CloseHandle(reader);
    CloseHandle(readEnd);
    finished.output = pipe.second;
    finished.shown = shown.classes;
    if (!hook) ADD_FAILURE() << "cannot watch the program's windows";
    return finished;
}

void RegisterComponentAt(const std::string& path, const std::string& classId) {
    RemoveComponentRegistration();
    const std::string registered = classId.empty() ? std::string(TestClassId) : classId;
    WriteDefaultValue(HKEY_CLASSES_ROOT, std::string(engine::ServerProgID) + "\\CLSID", registered);
    WriteDefaultValue(HKEY_CLASSES_ROOT, "CLSID\\" + registered + "\\InprocServer32", path);
}

void WriteMachineDefaultValue(const std::string& subKey, const std::string& value, DWORD type) {
    WriteDefaultValue(HKEY_LOCAL_MACHINE, "Software\\Classes\\" + subKey, value, type);
}

void RemoveComponentRegistration() {
    std::string classId = ReadDefaultValue(HKEY_CLASSES_ROOT, std::string(engine::ServerProgID) + "\\CLSID");
    if (!classId.empty()) RegDeleteTreeA(HKEY_CLASSES_ROOT, ("CLSID\\" + classId).c_str());
    RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string("CLSID\\") + TestClassId).c_str());
    RegDeleteTreeA(HKEY_CLASSES_ROOT, engine::ServerProgID);
}

std::string ScratchFolder::MakeFolder(const std::string& name) {
    std::string folder = directory_ / name;
    platform_test::CreateDirectories(folder);
    return folder;
}

std::string ScratchFolder::MakeFile(const std::string& folder, const std::string& name) {
    std::string file = folder + "\\" + name;
    platform_test::WriteTextFile(file, "MZ");
    return file;
}

}  // namespace driver
