#include "process_setup.h"

#include <windows.h>

#include "kernel32_function.h"

namespace engine {

unsigned ProcessErrorMode() { return SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX; }

void SetUpProcess() {
    // Kept with what was set before (a parent's wishes are inherited).
    SetErrorMode(GetErrorMode() | ProcessErrorMode());

    using SetDirectories = BOOL(WINAPI*)(DWORD);
    auto setDefaultDllDirectories = Kernel32Function<SetDirectories>("SetDefaultDllDirectories");
    if (setDefaultDllDirectories && setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
    // Windows 7 without the update that brings the call: the current
    // directory at least leaves the search, where an empty DLL directory
    // takes its place.
    SetDllDirectoryW(L"");
}

}  // namespace engine
