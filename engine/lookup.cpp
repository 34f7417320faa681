#include "lookup.h"

#include <exception>

#include "server_identity.h"

namespace engine {

namespace {
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegExpandSz = 2;
}  // namespace

bool ReadDefaultValueAsString(RegistryKey& key, std::string* value) {
    std::uint32_t size = 0;
    if (!key.QueryDefaultValueSize(&size) || size == 0) {
        value->clear();
        return true;
    }
    std::uint32_t type = 0;
    std::string data;
    if (!key.QueryDefaultValue(size, &type, &data)) return false;
    if (type != kRegSz && type != kRegExpandSz) return false;
    // The string ends at its first NUL; data written without one ends with the data.
    *value = data.substr(0, data.find('\0'));
    return true;
}

bool FindRegisteredServer(Platform& platform, std::string* path) {
    try {
        std::string classId;
        if (!platform.ClassIdTextFromProgId(ServerProgID, &classId)) return false;
        auto key = platform.OpenClassesRootKeyForRead("CLSID\\" + classId + "\\InprocServer32");
        if (!key) return false;
        std::string value;
        if (!ReadDefaultValueAsString(*key, &value)) return false;
        *path = value;
        return true;
    } catch (const std::exception&) {
        // Out of memory for a value of absurd size, say: still just "not registered".
        return false;
    }
}

}  // namespace engine
