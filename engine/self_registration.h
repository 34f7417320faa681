#pragma once

#include <string>

#include "platform.h"

namespace engine {

// Loads the DLL at `path`, calls its DllRegisterServer (or DllUnregisterServer)
// export and frees it again. True when the export ran and returned a code with
// the top bit clear (S_FALSE included); *message is then untouched. False with
// one line in *message when the DLL cannot be loaded, lacks the export or the
// export returned a failure code. When the DLL cannot be loaded, *reason (if
// given) receives one more line saying why (see load_failure.h); it is
// untouched otherwise. A fault inside the export frees the DLL and throws
// ComponentFault.
bool CallDllRegisterServer(Platform& platform, const std::string& path, std::string* message,
                           std::string* reason = nullptr);
bool CallDllUnregisterServer(Platform& platform, const std::string& path, std::string* message,
                             std::string* reason = nullptr);

}  // namespace engine
