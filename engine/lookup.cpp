#include "lookup.h"

#include <exception>

#include "server_identity.h"

namespace engine {

namespace {
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegExpandSz = 2;
}  // namespace

bool ReadDefaultValueAsString(RegistryKey& key, std::string* value, bool* exact) {
    std::uint32_t size = 0;
    if (!key.QueryDefaultValueSize(&size) || size == 0) {
        value->clear();
        *exact = true;
        return true;
    }
    std::uint32_t type = 0;
    std::string data;
    bool dataExact = true;
    if (!key.QueryDefaultValue(size, &type, &data, &dataExact)) return false;
    if (type != kRegSz && type != kRegExpandSz) return false;
    // The string ends at its first NUL; data written without one ends with the data.
    *value = data.substr(0, data.find('\0'));
    *exact = dataExact;
    return true;
}

bool FindRegisteredServer(Platform& platform, std::string* path, bool* pathExact) {
    try {
        std::string classId;
        if (!platform.ClassIdTextFromProgId(ServerProgID, &classId)) return false;
        auto key = platform.OpenClassesRootKeyForRead("CLSID\\" + classId + "\\InprocServer32");
        if (!key) return false;
        std::string value;
        bool exact = true;
        if (!ReadDefaultValueAsString(*key, &value, &exact)) return false;
        *path = value;
        if (pathExact) *pathExact = exact;
        return true;
    } catch (const std::exception&) {
        // Out of memory for a value of absurd size, say: still just "not registered".
        return false;
    }
}

}  // namespace engine
