// Starting a program from a test, robust against a fault of Wine's.
#pragma once

#include <windows.h>

#include <string>

namespace win_test {

// CreateProcessW, tried again where Wine's own start of the new process
// failed (ERROR_INTERNAL_ERROR: the process died inside Wine before any of
// its code ran), which a loaded machine brings on now and then. A program
// that starts and then fails is no such case, and one that never starts
// still fails after the third try. `currentDirectory`: null for this one's.
BOOL StartProcess(const wchar_t* program, const std::wstring& commandLine, BOOL inheritHandles, DWORD flags,
                  const wchar_t* currentDirectory, STARTUPINFOW* startup, PROCESS_INFORMATION* process);

}  // namespace win_test
