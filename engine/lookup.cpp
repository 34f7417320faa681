#include "lookup.h"

#include <exception>

#include "environment.h"
#include "server_identity.h"

namespace engine {

namespace {
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegExpandSz = 2;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
}  // namespace

bool FindRegisteredClassId(Platform& platform, std::string* classId) {
    try {
        auto key = platform.OpenMachineClassesKeyForRead(std::string(ServerProgID) + "\\CLSID");
        if (!key) return false;
        std::string text;
        bool exact = true, expandable = false;
        return ReadDefaultValueAsString(*key, &text, &exact, &expandable) && exact && CanonicalClassId(text, classId);
    } catch (const std::exception&) {
        return false;
    }
}

bool FindClassServer(Platform& platform, const std::string& classId, std::string* path, bool* pathExact) {
    try {
        auto key = platform.OpenMachineClassesKeyForRead("CLSID\\" + classId + "\\InprocServer32");
        if (!key) return false;
        std::string value;
        bool exact = true, expandable = false;
        if (!ReadDefaultValueAsString(*key, &value, &exact, &expandable)) return false;
        // Expanded as COM expands it, but with the machine's variables only. A
        // text that is not what was stored is not expanded either: its
        // stand-ins could form a reference of their own.
        if (exact && expandable) value = ExpandMachineVariables(platform, value, &exact);
        *path = value;
        if (pathExact) *pathExact = exact;
        return true;
    } catch (const std::exception&) {
        // Out of memory for a value of absurd size, say: still just "not registered".
        return false;
    }
}

bool ReadDefaultValueAsString(RegistryKey& key, std::string* value, bool* exact, bool* expandable) {
    std::uint32_t size = 0;
    if (!key.QueryDefaultValueSize(&size) || size == 0) {
        value->clear();
        *exact = true;
        *expandable = false;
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
    *expandable = type == kRegExpandSz;
    return true;
}

bool CanonicalClassId(const std::string& text, std::string* classId) {
    static constexpr char kShape[] = "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
    if (text.size() != sizeof kShape - 1) return false;
    std::string canonical = text;
    for (std::size_t i = 0; i < canonical.size(); ++i) {
        if (kShape[i] != 'x') {
            if (canonical[i] != kShape[i]) return false;
        } else if (!IsHexDigit(canonical[i])) {
            return false;
        } else if (canonical[i] >= 'a') {
            canonical[i] = static_cast<char>(canonical[i] - 'a' + 'A');
        }
    }
    *classId = canonical;
    return true;
}

bool FindRegisteredServer(Platform& platform, std::string* path, bool* pathExact) {
    std::string classId;
    return FindRegisteredClassId(platform, &classId) && FindClassServer(platform, classId, path, pathExact);
}

}  // namespace engine
