/*
 * Narrows the process's default DLL search through a kernel32 function looked up at run time.
 */
#include "dll_search.h"

#include <windows.h>

namespace engine {

void RestrictDllSearchToSystemDirectory() {
    HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
    if (!kernel32) return;
    using SetDirectories = BOOL(WINAPI*)(DWORD);
    // Not imported, since an import that kernel32 lacks would keep the program from starting at
    // all.
    auto setDefaultDllDirectories = reinterpret_cast<SetDirectories>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel32, "SetDefaultDllDirectories")));
    if (setDefaultDllDirectories) setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace engine
