/*
 * Reruns the current test in a second copy of the test program and turns a bad exit code into a
 * failure here. Both copies run the same code; an environment variable holding the test's full
 * name tells them apart, set just before the start and removed right after. The child finds its
 * own name there and does the work, then leaves through EndOwnProcess with the result.
 */
#include "own_process.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "start_process.h"

namespace win_test {

namespace {

constexpr wchar_t kVariable[] = L"TORVELINK_TEST_IN_OWN_PROCESS";
constexpr DWORD kWaitMs = 120000;

std::wstring Wide(const std::string& text) {
    // UTF-16 never needs more units than UTF-8 has bytes, so this size suffices: a three-byte kana
    // shrinks to one unit.
    std::wstring wide(text.size(), L'\0');
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0],
                                     static_cast<int>(wide.size()));
    wide.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return wide;
}

std::wstring CurrentTestName() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return Wide(std::string(info->test_suite_name()) + "." + info->name());
}

std::wstring OwnProcessTest() {
    wchar_t value[1024];
    DWORD length = GetEnvironmentVariableW(kVariable, value, 1024);
    // For a value that does not fit, the call returns the size needed, not a copied length, so it
    // counts as unset, as 0 does.
    return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

}  // namespace

bool IsOwnProcess() { return !OwnProcessTest().empty(); }

void EndOwnProcess(int result) {
    // TerminateProcess flushes no C streams: buffered test output would be lost.
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
    std::abort();
}

bool RunsInOwnProcess(HANDLE token) {
    const std::wstring test = CurrentTestName();
    if (OwnProcessTest() == test) return true;

    wchar_t program[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    // A truncated path comes back as a length of MAX_PATH.
    if (length == 0 || length >= MAX_PATH) {
        ADD_FAILURE() << "cannot find this test program";
        return false;
    }
    std::wstring commandLine = L"\"" + std::wstring(program) + L"\" --gtest_filter=" + test;
    // The child inherits the variable, the current directory (a short one)
    // and the standard handles: its output goes where this program's goes.
    SetEnvironmentVariableW(kVariable, test.c_str());
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::wstring line = commandLine;
    const BOOL started = token ? CreateProcessAsUserW(token, program, &line[0], nullptr, nullptr, TRUE, 0, nullptr,
                                                      nullptr, &startup, &process)
                               : StartProcess(program, commandLine, TRUE, 0, nullptr, &startup, &process);
    // Read before the next call can overwrite it.
    const DWORD error = GetLastError();
    // Left set, it would make this program take itself for the child.
    SetEnvironmentVariableW(kVariable, nullptr);
    if (!started) {
        ADD_FAILURE() << "cannot start the test in a process of its own: error " << error;
        return false;
    }
    CloseHandle(process.hThread);
    DWORD exitCode = 1;
    if (WaitForSingleObject(process.hProcess, kWaitMs) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        ADD_FAILURE() << "the test in its own process did not end";
    } else if (!GetExitCodeProcess(process.hProcess, &exitCode) || exitCode != 0) {
        ADD_FAILURE() << "the test failed in its own process (exit code " << exitCode << "; its output is above)";
    }
    CloseHandle(process.hProcess);
    return false;
}

}  // namespace win_test
