#include "process_setup.h"

#include <windows.h>

namespace engine {

unsigned ProcessErrorMode() { return SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX; }

void SetUpProcess() {
    // Kept with what was set before (a parent's wishes are inherited).
    SetErrorMode(GetErrorMode() | ProcessErrorMode());

    HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
    if (!kernel32) return;
    using SetDirectories = BOOL(WINAPI*)(DWORD);
    auto setDefaultDllDirectories = reinterpret_cast<SetDirectories>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel32, "SetDefaultDllDirectories")));
    if (setDefaultDllDirectories) setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace engine
