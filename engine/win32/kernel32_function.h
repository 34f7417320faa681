// A kernel32.dll function that older Windows lack, looked up where it is
// called rather than imported, so that the program still starts there.
#pragma once

#include <windows.h>

namespace engine {

// The function `name` as a `Function` pointer; null where kernel32.dll has none.
template <typename Function>
Function Kernel32Function(const char* name) {
    HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
    // Through void(*)(): the one function-pointer type every other converts to silently.
    return kernel32 ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(kernel32, name)))
                    : nullptr;
}

}  // namespace engine
