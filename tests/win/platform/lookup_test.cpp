// FindRegisteredServer over the real registry: the ProgID leads to a class id,
// and the default value of the class's InprocServer32 key is read as a string,
// whatever the test has stored there, from the machine's own classes.
#include <windows.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "lookup.h"
#include "registration_fixture.h"
#include "scratch.h"
#include "win32_platform.h"

namespace platform_test {
namespace {

const std::string kClassKey = std::string("CLSID\\") + LookupClassId;
const std::string kServerKey = kClassKey + "\\InprocServer32";

// The data as the ANSI call stores it on a Japanese Windows: a string type's
// bytes (NULs and all) read in code page 932 and kept in UTF-16, whatever
// this system's code page; any other type as it is.
void SetDefaultValue(const std::string& subKey, DWORD type, const std::string& data) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, subKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    LONG status;
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
        const std::wstring text = Wide(data);
        status = RegSetValueExW(key, nullptr, 0, type, reinterpret_cast<const BYTE*>(text.data()),
                                static_cast<DWORD>(text.size() * sizeof(wchar_t)));
    } else {
        status = RegSetValueExA(key, nullptr, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                                static_cast<DWORD>(data.size()));
    }
    RegCloseKey(key);
    ASSERT_EQ(status, ERROR_SUCCESS);
}

// A string value written in the system's own (UTF-16) form, as a component
// registered from a folder with any name would write it.
void SetDefaultValueWide(const std::string& subKey, DWORD type, const std::wstring& text) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, subKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    LONG status = RegSetValueExW(key, nullptr, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    ASSERT_EQ(status, ERROR_SUCCESS);
}

void CreateKey(const std::string& subKey) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, subKey.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

void RegisterProgId() { SetDefaultValue(std::string(engine::ServerProgID) + "\\CLSID", REG_SZ, LookupClassId); }

std::string Expanded(const char* text) {
    char expanded[MAX_PATH];
    DWORD length = ExpandEnvironmentStringsA(text, expanded, MAX_PATH);
    return length > 0 && length <= MAX_PATH ? std::string(expanded) : std::string();
}

// A key of the user's own classes, which any program the user runs can write.
void SetUsersDefaultValue(const std::string& subKey, const std::string& value) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, ("Software\\Classes\\" + subKey).c_str(), 0, nullptr, 0, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
}

class LookupTest : public RegistrationTest {
protected:
    bool Find(std::string* path) { return engine::FindRegisteredServer(platform_, path); }
    engine::Win32Platform platform_;
};

// Whether the path read through the ANSI code page (932) is the stored one.
TEST_F(LookupTest, PathWithCharactersOutsideTheCodePageIsKnownNotToBeTheStoredOne) {
    struct Case {
        const char* name;
        std::wstring stored;
        DWORD type;
        bool exact;
    } cases[] = {
        {"Korean folder", L"C:\\\uCE74\uD398\\quesvel.dll", REG_SZ, false},                  // 카페
        {"accented letters", L"C:\\Caf\u00E9 na\u00EFve\\quesvel.dll", REG_EXPAND_SZ, false},  // é, ï
        {"emoji", L"C:\\\U0001F600\\quesvel.dll", REG_SZ, false},
        {"Japanese folder", L"C:\\\u30BD\u30D5\u30C8\\quesvel.dll", REG_SZ, true},  // ソフト: in code page 932
        {"ASCII", L"C:\\Windows\\system32\\quesvel.dll", REG_SZ, true},
    };
    RegisterProgId();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetDefaultValueWide(kServerKey, c.type, c.stored);
        std::string path;
        bool exact = !c.exact;
        ASSERT_TRUE(engine::FindRegisteredServer(platform_, &path, &exact));
        EXPECT_EQ(exact, c.exact) << path;
        EXPECT_FALSE(path.empty());
    }
}

TEST_F(LookupTest, UnregisteredProgIdIsNotRegistered) {
    std::string path = "untouched";
    EXPECT_FALSE(Find(&path));
    EXPECT_EQ(path, "untouched");
}

TEST_F(LookupTest, ClassWithoutInprocServerKeyIsNotRegistered) {
    RegisterProgId();
    CreateKey(kClassKey);
    std::string path;
    EXPECT_FALSE(Find(&path));
}

TEST_F(LookupTest, ServerKeyWithoutDefaultValueIsRegisteredWithEmptyPath) {
    RegisterProgId();
    CreateKey(kServerKey);
    std::string path = "untouched";
    EXPECT_TRUE(Find(&path));
    EXPECT_EQ(path, "");
}

TEST_F(LookupTest, ReadsEachKindOfDefaultValue) {
    using namespace std::string_literals;
    const std::string longPath = "C:\\" + std::string(1000, 'x') + "\\quesvel.dll";
    struct Case {
        const char* name;
        DWORD type;
        std::string data;
        bool registered;
        std::string path;
    } cases[] = {
        {"REG_SZ", REG_SZ, "C:\\WINDOWS\\system32\\quesvel.dll\0"s, true, "C:\\WINDOWS\\system32\\quesvel.dll"},
        {"empty REG_SZ", REG_SZ, "\0"s, true, ""},
        {"REG_SZ without data", REG_SZ, "", true, ""},
        {"REG_EXPAND_SZ is expanded", REG_EXPAND_SZ, "%SystemRoot%\\system32\\quesvel.dll\0"s, true,
         Expanded("%SystemRoot%\\system32\\quesvel.dll")},
        // Those the system sets for every process from the machine's registry
        // (Wine keeps no ProgramW6432Dir there, so %ProgramW6432% is left out).
        {"REG_EXPAND_SZ with the system's folders", REG_EXPAND_SZ,
         "%ProgramFiles%;%ProgramFiles(x86)%;%CommonProgramFiles%;%CommonProgramFiles(x86)%;"
         "%ProgramData%;%ALLUSERSPROFILE%;%PUBLIC%\\quesvel.dll\0"s,
         true,
         Expanded("%ProgramFiles%;%ProgramFiles(x86)%;%CommonProgramFiles%;%CommonProgramFiles(x86)%;"
                  "%ProgramData%;%ALLUSERSPROFILE%;%PUBLIC%\\quesvel.dll")},
        {"REG_SZ is not", REG_SZ, "%SystemRoot%\\system32\\quesvel.dll\0"s, true,
         "%SystemRoot%\\system32\\quesvel.dll"},
        {"bytes after the first NUL", REG_SZ, "C:\\a\\quesvel.dll\0C:\\b\\other.dll\0"s, true, "C:\\a\\quesvel.dll"},
        {"data without a terminating NUL", REG_SZ, "C:\\a\\quesvel.dll", true, "C:\\a\\quesvel.dll"},
        // ソフト: its first character ends in the byte 0x5C, the code of a backslash.
        {"Shift-JIS path", REG_SZ, "C:\\\x83\x5C\x83\x74\x83\x67\\quesvel.dll\0"s, true,
         "C:\\\x83\x5C\x83\x74\x83\x67\\quesvel.dll"},
        {"path longer than any buffer of MAX_PATH", REG_SZ, longPath + '\0', true, longPath},
        {"REG_DWORD", REG_DWORD, "\x01\x00\x00\x00"s, false, ""},
        {"REG_BINARY without data", REG_BINARY, "", true, ""},
        {"REG_BINARY with data", REG_BINARY, "C:\\a\\quesvel.dll\0"s, false, ""},
        {"REG_MULTI_SZ", REG_MULTI_SZ, "C:\\a\\quesvel.dll\0\0"s, false, ""},
    };
    RegisterProgId();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetDefaultValue(kServerKey, c.type, c.data);
        std::string path = "untouched";
        EXPECT_EQ(Find(&path), c.registered);
        EXPECT_EQ(path, c.registered ? c.path : "untouched");
    }
}

TEST_F(LookupTest, ClassIdInLowerCaseNamesTheSameClass) {
    SetDefaultValue(std::string(engine::ServerProgID) + "\\CLSID", REG_SZ, "{b4f527a7-a74a-423e-a75a-b0186c2859a6}");
    SetDefaultValue(kServerKey, REG_SZ, std::string("C:\\a\\quesvel.dll"));
    std::string path;
    ASSERT_TRUE(Find(&path));
    EXPECT_EQ(path, "C:\\a\\quesvel.dll");
}

// What a REG_EXPAND_SZ path expands to, when a machine's variable holds
// characters the code page lacks (a folder in Korean), is no path to act on.
TEST_F(LookupTest, ExpansionOutsideTheCodePageIsKnownNotToBeExact) {
    const wchar_t* environment = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
    const std::wstring korean = L"C:\\\uCE74\uD398";
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, environment, L"TORVELINK_LOOKUP_HOME", REG_SZ, korean.c_str(),
                              static_cast<DWORD>((korean.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegisterProgId();
    SetDefaultValue(kServerKey, REG_EXPAND_SZ, std::string("%TORVELINK_LOOKUP_HOME%\\quesvel.dll") + '\0');
    std::string path;
    bool exact = true;
    EXPECT_TRUE(engine::FindRegisteredServer(platform_, &path, &exact));
    EXPECT_FALSE(exact) << path;
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, environment, L"TORVELINK_LOOKUP_HOME");
}

// A process started elevated from a user's desktop inherits the user's
// environment, which the user sets without elevation: a %SystemRoot% of
// theirs must not decide which file the registration names.
TEST_F(LookupTest, TheProcesssOwnEnvironmentIsNotUsed) {
    char previous[MAX_PATH];
    const DWORD length = GetEnvironmentVariableA("SystemRoot", previous, MAX_PATH);
    ASSERT_TRUE(length > 0 && length < MAX_PATH);
    char windows[MAX_PATH];
    const UINT windowsLength = GetSystemWindowsDirectoryA(windows, MAX_PATH);
    ASSERT_TRUE(SetEnvironmentVariableA("SystemRoot", "C:\\Users\\Public"));
    ASSERT_TRUE(SetEnvironmentVariableA("TORVELINK_LOOKUP_HOME", "C:\\Users\\Public"));
    RegisterProgId();
    SetDefaultValue(kServerKey, REG_EXPAND_SZ, std::string("%SystemRoot%\\%TORVELINK_LOOKUP_HOME%.dll") + '\0');
    std::string path;
    const bool found = Find(&path);
    SetEnvironmentVariableA("SystemRoot", previous);
    SetEnvironmentVariableA("TORVELINK_LOOKUP_HOME", nullptr);
    ASSERT_TRUE(found);
    EXPECT_EQ(path, std::string(windows, windowsLength) + "\\%TORVELINK_LOOKUP_HOME%.dll");
}

// The user's own classes can say anything: the lookup reads the machine's.
// On Windows, HKEY_CLASSES_ROOT would show the user's entries in place of the
// machine's; Wine does not merge them into it, so there even a lookup through
// HKEY_CLASSES_ROOT passes this test, and only Windows (the test bundle) can
// fail it so.
TEST_F(LookupTest, TheUsersOwnClassesAreNotRead) {
    RegisterProgId();
    SetDefaultValue(kServerKey, REG_SZ, std::string("C:\\machine\\quesvel.dll"));
    SetUsersDefaultValue(kServerKey, "C:\\Users\\u\\evil.dll");
    SetUsersDefaultValue(std::string(engine::ServerProgID) + "\\CLSID", "{00000000-0000-0000-0000-0000000000EE}");
    SetUsersDefaultValue("CLSID\\{00000000-0000-0000-0000-0000000000EE}\\InprocServer32", "C:\\Other\\product.dll");
    std::string path;
    ASSERT_TRUE(Find(&path));
    EXPECT_EQ(path, "C:\\machine\\quesvel.dll");

    RemoveRegistration();
    SetUsersDefaultValue(std::string(engine::ServerProgID) + "\\CLSID", LookupClassId);
    SetUsersDefaultValue(kServerKey, "C:\\Users\\u\\evil.dll");
    path = "untouched";
    EXPECT_FALSE(Find(&path));
    EXPECT_EQ(path, "untouched");
}

TEST_F(LookupTest, KeyMeasuredBeforeItGrewIsNotReadPastItsSize) {
    RegisterProgId();
    SetDefaultValue(kServerKey, REG_SZ, std::string("C:\\a.dll") + '\0');
    auto key = platform_.OpenMachineClassesKeyForRead(kServerKey);
    ASSERT_NE(key, nullptr);
    std::uint32_t size = 0;
    ASSERT_TRUE(key->QueryDefaultValueSize(&size));
    SetDefaultValue(kServerKey, REG_SZ, "C:\\" + std::string(500, 'x') + "\\quesvel.dll" + '\0');
    std::uint32_t type = 0;
    std::string data;
    bool exact = true;
    EXPECT_FALSE(key->QueryDefaultValue(size, &type, &data, &exact));
}

}  // namespace
}  // namespace platform_test
