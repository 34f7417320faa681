/*
 * Finds which server file the machine's class registration names. The short way reads the ProgID's
 * CLSID value, brings it to one spelling and reads that class's InprocServer32; when that fails
 * and the caller asked for it, the class keys are searched for one that names the ProgID. Both
 * ways read values through ReadDefaultValueAsString. Text that was not read exactly is refused as
 * an identifier, but a path is still handed on with its exact flag false.
 */
#include "lookup.h"

#include <exception>

#include "environment.h"
#include "path.h"
#include "server_identity.h"

namespace engine {

namespace {
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegExpandSz = 2;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
}  // namespace

// A missing value reads as an empty string here, which CanonicalClassId then turns down by its
// length.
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

// Succeeds with an empty path when InprocServer32 exists but has no default value, so true means
// that the key is there, not that it names a file. On failure both outputs keep what they held.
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
    // A size that cannot be had counts as an empty string, not as a failure; only a failed read or
    // a type other than the two string types returns false.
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

// Accepts exactly 38 characters with braces and hyphens in their places, and raises the hex
// letters to upper case, so {0a1b... becomes {0A1B.... *classId is written only on success.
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

namespace {

bool EqualsNoCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    // Both must end together: "ab" against "abc" stops at i = 2 with 'c' left over, so a mere
    // prefix is not equal.
    return i == a.size() && b[i] == '\0';
}

bool NamesServerProgId(Platform& platform, const std::string& key) {
    auto opened = platform.OpenMachineClassesKeyForRead(key);
    if (!opened) return false;
    std::string value;
    bool exact = true, expandable = false;
    return ReadDefaultValueAsString(*opened, &value, &exact, &expandable) && exact && EqualsNoCase(value, ServerProgID);
}

// The class found by its own keys (lookup.h), where the system directory
// holds quesvel.dll; false where it does not, or no class names the ProgID.
bool ScanForClass(Platform& platform, Registration* registration) {
    const std::string systemDirectory = platform.ReadSystemDirectory();
    if (systemDirectory.empty() ||
        !platform.FileExists(JoinPath(systemDirectory, ServerFileName, platform.AnsiLeadBytes()))) {
        return false;
    }
    auto classes = platform.OpenMachineClassesKeyForRead("CLSID");
    std::vector<std::string> names;
    if (!classes || !classes->SubKeyNames(&names)) return false;
    for (const std::string& name : names) {
        std::string classId;
        // Skips subkeys whose names are no class ID. The canonical spelling still reaches the
        // listed key in FindClassServer, because registry key names ignore case.
        if (!CanonicalClassId(name, &classId)) continue;
        const std::string key = "CLSID\\" + name + "\\";
        // A class that names the ProgID but whose InprocServer32 cannot be read does not end the
        // scan; the next one is tried.
        if ((NamesServerProgId(platform, key + "ProgID") || NamesServerProgId(platform, key + "VersionIndependentProgID")) &&
            FindClassServer(platform, classId, &registration->path, &registration->pathExact)) {
            registration->classId = classId;
            return true;
        }
    }
    return false;
}

}  // namespace

bool FindRegistration(Platform& platform, ClassSearch search, Registration* registration) {
    try {
        // Filled as a local first, so a class ID whose server lookup fails never reaches the
        // caller; the scan may then still find another class.
        Registration found;
        if (FindRegisteredClassId(platform, &found.classId) &&
            FindClassServer(platform, found.classId, &found.path, &found.pathExact)) {
            *registration = found;
            return true;
        }
        return search == ClassSearch::ScanToo && ScanForClass(platform, registration);
    } catch (const std::exception&) {
        return false;
    }
}

bool FindRegisteredServer(Platform& platform, std::string* path, bool* pathExact, ClassSearch search) {
    Registration found;
    if (!FindRegistration(platform, search, &found)) return false;
    *path = found.path;
    if (pathExact) *pathExact = found.pathExact;
    return true;
}

}  // namespace engine
