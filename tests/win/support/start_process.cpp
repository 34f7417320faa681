/*
 * Starts a process through CreateProcessW, giving each try a fresh copy of the command line.
 */
#include "start_process.h"

namespace win_test {

BOOL StartProcess(const wchar_t* program, const std::wstring& commandLine, BOOL inheritHandles, DWORD flags,
                  const wchar_t* currentDirectory, STARTUPINFOW* startup, PROCESS_INFORMATION* process) {
    for (int attempt = 1;; ++attempt) {
        std::wstring line = commandLine;  // CreateProcessW may write into it
        if (CreateProcessW(program, &line[0], nullptr, nullptr, inheritHandles, flags, nullptr, currentDirectory,
                           startup, process)) {
            return TRUE;
        }
        // Any other error returns at once; three tries mean at most two pauses, 200 ms in all.
        if (GetLastError() != ERROR_INTERNAL_ERROR || attempt == 3) return FALSE;
        Sleep(100);
    }
}

}  // namespace win_test
