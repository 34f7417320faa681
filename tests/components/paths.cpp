/*
 * Builds the absolute paths under which test programs find their components. The root is worked
 * out once, names are appended to it, and each result is handed out as a C string that stays valid
 * after the call.
 */
#include "paths.h"

#include <windows.h>

#include <cstdlib>
#include <string>

namespace test_components {

namespace {

std::string Full(const std::string& path) {
    char full[4096];
    DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    // A too-small buffer makes the call return the size needed, which fails this test, so the path
    // comes back unchanged.
    return length > 0 && length < sizeof full ? std::string(full, length) : path;
}

// The folder that holds tests/ (and window/): TORVELINK_TEST_ROOT, or three
// levels above this program (tests/win/<suite>/program.exe).
const std::string& TestRoot() {
    static const std::string root = [] {
        if (const char* named = std::getenv("TORVELINK_TEST_ROOT")) {
            // A variable set to nothing counts as unset.
            if (*named) return Full(named);
        }
        char program[4096];
        DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
        std::string folder(program, length < sizeof program ? length : 0);
        // C:\t\tests\win\s\p.exe loses its file name, then three folders, giving C:\t.
        return Full(folder.substr(0, folder.find_last_of('\\')) + "\\..\\..\\..");
    }();
    return root;
}

// The string is deliberately never freed, so its pointer outlives the caller's locals.
const char* Keep(const std::string& text) { return (new std::string(text))->c_str(); }

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

const char* UnderTestRoot(const char* relative) {
    std::string path = TestRoot();
    if (*relative) path += std::string("\\") + relative;
    return Keep(path);
}

const char* Component(const char* name) {
    std::string path = std::string(UnderTestRoot("tests\\components\\bin"));
    if (*name) path += std::string("\\") + name;
    return Keep(path);
}

const char* OtherProcessorComponent(const char* otherBuildFolder, const char* name) {
    std::string bundled = std::string(UnderTestRoot("tests\\components\\other")) + "\\" + name;
    if (Exists(bundled)) return Keep(bundled);
    return Keep(Full(std::string(UnderTestRoot("..")) + "\\" + otherBuildFolder + "\\tests\\components\\bin\\" + name));
}

}  // namespace test_components
