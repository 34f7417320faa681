#pragma once

#include <string>

#include "platform.h"

namespace engine {

// Is the component registered, and which DLL does its registration name?
// True when HKEY_CLASSES_ROOT\CLSID\{class id}\InprocServer32 could be opened and
// its default value read as a string; *path then holds that value, which may be
// empty. Otherwise false, *path untouched, and nothing reported: every failure
// (unregistered ProgID, unreadable or wrongly typed value) means "not registered".
// Only reads the registry.
// `pathExact` (optional) tells, when the answer is true, whether *path is the
// stored text: false when the stored path holds characters that the ANSI code
// page cannot represent, so *path (with the system's stand-ins for them) names
// no file. Such a path must not be acted on.
bool FindRegisteredServer(Platform& platform, std::string* path, bool* pathExact = nullptr);

// The default value of an open key read as a string: empty when it has none or
// its size is 0; REG_SZ or REG_EXPAND_SZ data (not expanded) up to its first NUL.
// False for any other type or a failing read. *exact as for FindRegisteredServer.
bool ReadDefaultValueAsString(RegistryKey& key, std::string* value, bool* exact);

}  // namespace engine
