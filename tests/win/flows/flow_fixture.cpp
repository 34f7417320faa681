/*
 * Brings the machine to a known state around each flow test and builds the texts that the tests
 * compare with what the installer shows or prints. Expected texts start as UTF-8 templates with
 * places in braces; they are filled in and turned into the driver's narrow encoding, and only text
 * meant for a run's output goes on to the system's code page. An {address} is left standing,
 * because its value cannot be known beforehand, and is matched by its form instead. The registry
 * and file helpers report what an install really left, apart from what the installer says.
 */
#include "flow_fixture.h"

#include <cctype>
#include <optional>

#include "code_pages.h"
#include "test_components.h"

namespace flows {

namespace {

constexpr char ProgId[] = "Quessam.Torvelink";

// Through the wide calls, as the installer reads it: a path in code page 932
// whatever the system's.
std::string ReadDefaultValue(const std::string& subKey) {
    // A missing key, a value that is not a string and one too long for this buffer all come back
    // as an empty string, so callers cannot tell them apart.
    wchar_t value[1024] = {};
    DWORD size = sizeof value - sizeof value[0];
    if (RegGetValueW(HKEY_CLASSES_ROOT, platform_test::Wide(subKey).c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value,
                     &size) != ERROR_SUCCESS) {
        return {};
    }
    return platform_test::Ansi(value);
}

bool KeyExists(const std::string& subKey) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

void ReplaceAll(std::string* text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains `from` is not
    // replaced again. `from` must not be empty.
    for (std::size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size())) {
        text->replace(at, from.size(), to);
    }
}

// Places are filled in while the text is UTF-8, where no byte of a Japanese
// character can pass for a brace.
std::string Fill(const char* utf8, const Places& places) {
    std::string text = utf8;
    ReplaceAll(&text, "{sys}", driver::Utf8(SystemDirectory()));
    // {bits} is the bitness of this test program, taken from its pointer size, and {other} is the
    // opposite one.
    const bool sixtyFour = sizeof(void*) == 8;
    ReplaceAll(&text, "{bits}", sixtyFour ? "64 ビット" : "32 ビット");
    ReplaceAll(&text, "{other}", sixtyFour ? "32 ビット" : "64 ビット");
    // A place without an entry stays in the text as written. That is how {address} reaches
    // LinesMatch and ExpectFaultBox.
    for (const auto& [name, value] : places) ReplaceAll(&text, "{" + name + "}", driver::Utf8(value));
    return driver::Ansi(text);
}

std::string Listing(const std::vector<std::string>& lines) {
    std::string listing;
    for (const std::string& line : lines) listing += "  [" + driver::Utf8(line) + "]\n";
    return listing.empty() ? "  (none)\n" : listing;
}

// The text that stands in `line` where `expected` says {address}, where the
// rest of the line is as expected; none otherwise.
std::optional<std::string> AddressIn(const std::string& line, const std::string& expected) {
    // `expected` must contain {address}, which both callers check before calling; 9 is the length
    // of that place.
    const std::size_t at = expected.find("{address}");
    const std::string before = expected.substr(0, at), after = expected.substr(at + 9);
    // The length is compared first so that the two parts cannot overlap: with "ab" before and "bc"
    // after, the line "abc" is refused, as 3 is less than 4. It also keeps the subtraction below
    // from wrapping around.
    if (line.size() < before.size() + after.size() || line.compare(0, before.size(), before) != 0 ||
        line.compare(line.size() - after.size(), after.size(), after) != 0) {
        return std::nullopt;
    }
    return line.substr(before.size(), line.size() - before.size() - after.size());
}

// Takes "0x" and at least one digit, in either case, not all of them zero: "0x00401000" passes,
// "0x0000" and "0x" do not.
bool IsNonzeroHex(const std::string& text) {
    if (text.size() < 3 || text.compare(0, 2, "0x") != 0) return false;
    bool nonzero = false;
    for (std::size_t i = 2; i < text.size(); ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
        nonzero = nonzero || text[i] != '0';
    }
    return nonzero;
}

void CleanMachine() {
    // The user's first: on Windows, HKEY_CLASSES_ROOT shows them in place of the machine's.
    RemoveUsersOwnClasses();
    driver::RemoveComponentRegistration();
    RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string("CLSID\\") + test_components::SampleClassId).c_str());
    // Windows does not delete a read-only file, so the attribute has to go first. Results are not
    // checked here; FlowTest::SetUp asserts that the file is gone.
    SetFileAttributesA(SystemCopy().c_str(), FILE_ATTRIBUTE_NORMAL);
    platform_test::DeleteFileIfThere(SystemCopy());
    // What the installer staged or set aside, where a test left it.
    for (const std::string& name : InstallersOwnFiles()) platform_test::DeleteFileIfThere(SystemDirectory() + "\\" + name);
}

}  // namespace

// Only keys below the ProgID and the two class IDs named in RemoveUsersOwnClasses are cleaned up;
// an entry written anywhere else would outlast the test.
void SetUsersOwnClass(const std::string& subKey, const std::string& value) {
    driver::WriteDefaultValue(HKEY_CURRENT_USER, "Software\\Classes\\" + subKey, value);
}

void RemoveUsersOwnClasses() {
    RegDeleteTreeA(HKEY_CURRENT_USER, (std::string("Software\\Classes\\") + ProgId).c_str());
    RegDeleteTreeA(HKEY_CURRENT_USER, (std::string("Software\\Classes\\CLSID\\") + test_components::SampleClassId).c_str());
    RegDeleteTreeA(HKEY_CURRENT_USER, (std::string("Software\\Classes\\CLSID\\") + OtherProductClassId).c_str());
}

std::string SystemDirectory() {
    wchar_t directory[MAX_PATH];
    UINT length = GetSystemDirectoryW(directory, MAX_PATH);
    // The call returns 0 on failure and the size needed when the buffer is too small; both give an
    // empty string.
    return platform_test::Ansi(std::wstring(directory, length < MAX_PATH ? length : 0));
}

std::string SystemCopy() { return SystemDirectory() + "\\" + ServerFileName; }

// The names come without their folder, so callers put SystemDirectory() before them. No match
// gives an empty list.
std::vector<std::string> InstallersOwnFiles() {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((SystemDirectory() + "\\~quesvel-*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        names.push_back(found.cFileName);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return names;
}

// Follows the ProgID to its class ID and that to the file. With the ProgID gone the result is
// empty even if the class is still there, which ClassIsRegistered would still notice.
std::string RegisteredServer() {
    std::string classId = ReadDefaultValue(std::string(ProgId) + "\\CLSID");
    if (classId.empty()) return {};
    return ReadDefaultValue("CLSID\\" + classId + "\\InprocServer32");
}

// Either key is enough, so a test that expects false demands that both are gone.
bool ClassIsRegistered() {
    return KeyExists(ProgId) || KeyExists(std::string("CLSID\\") + test_components::SampleClassId);
}

bool SameBytes(const std::string& path, const std::string& original) {
    return platform_test::IsFile(path) &&
           platform_test::ReadTextFile(path) == platform_test::ReadTextFile(original);
}

// `shareMode` decides what others can still do with the file while it is held: 0 refuses them any
// read, write or delete access. A failed open is not reported here.
HeldFile::HeldFile(const std::string& path, DWORD shareMode)
    : handle_(CreateFileW(platform_test::Wide(path).c_str(), GENERIC_READ, shareMode, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr)) {}

void HeldFile::Release() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    // Resetting the handle lets Release be called again without closing it twice.
    handle_ = INVALID_HANDLE_VALUE;
}

// Wine's ntdll.dll exports this function and that of Windows does not.
bool UnderWine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

// The holder named is this very process, so the text depends on the test program being called
// installer_flow_tests.exe.
std::string HeldByThisTest() {
    return Fill("{sys}\\quesvel.dll は次のプログラムが使用中です: installer_flow_tests.exe (プロセス ID {pid})。"
                "これらのプログラムを終了してから、もう一度実行してください。",
                {{"pid", std::to_string(GetCurrentProcessId())}});
}

std::vector<std::string> ExpectedLines(const std::vector<const char*>& utf8Lines, const Places& places) {
    std::vector<std::string> lines;
    for (const char* line : utf8Lines) lines.push_back(Fill(line, places));
    return lines;
}

void ExpectMemo(driver::Installer& installer, window::ControlId memo, const std::vector<std::string>& expected) {
    if (installer.WaitForLines(memo, expected)) return;
    ADD_FAILURE() << "the memo shows\n" << Listing(installer.Lines(memo)) << "instead of\n" << Listing(expected);
}

void ExpectCloseEndsTheProgram(driver::Installer& installer) {
    installer.Click(window::ControlId::InstCloseButton);
    // Starts at 1 so that a code never filled in cannot pass for success.
    DWORD exitCode = 1;
    ASSERT_TRUE(installer.WaitForExit(&exitCode));
    EXPECT_EQ(0u, exitCode);
}

void ExpectFaultBox(driver::Installer& installer, const char* utf8Message, const Places& places) {
    HWND box = installer.WaitForMessageBox();
    ASSERT_NE(nullptr, box) << "no message box";
    EXPECT_EQ(driver::Ansi("Torvelink インストーラ"), driver::Installer::MessageBoxCaption(box));

    std::string message = driver::Installer::MessageBoxMessage(box);
    std::string expected = Fill(utf8Message, places);
    ASSERT_NE(std::string::npos, expected.find("{address}"));
    const std::optional<std::string> address = AddressIn(message, expected);
    EXPECT_TRUE(address && IsNonzeroHex(*address)) << "the message box says [" << driver::Utf8(message) << "]";

    // Reached even when the text was wrong, since that check is not fatal: the box must go before
    // the installer can settle.
    driver::Installer::DismissMessageBox(box);
    installer.Settle();
}

// The 32-bit line comes first in either build: a 64-bit test returns {other, own}, a 32-bit one on
// 64-bit Windows {own, other}. The pointer `own` is kept, not its text, so the string must outlive
// the result.
std::vector<const char*> CreationLines(const char* own) {
    const char* other = "{other}のプログラムからは Quessam.Torvelink を作成できません。クラスが登録されていません。";
    if (!driver::SixtyFourBitWindows()) return {own};
    if (sizeof(void*) == 8) return {other, own};
    return {own, other};
}

std::string SystemErrorLine(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                                        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length ? platform_test::Ansi(std::wstring(text, length)) : std::string();
    // The system allocated the buffer, so it is freed here; after a failure `text` is still null,
    // which LocalFree accepts.
    LocalFree(text);
    // Working byte by byte is sound in code page 932, where the second byte of a character is at
    // least 0x40 and so is never a line break or a space.
    for (char& c : message) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    while (!message.empty() && message.back() == ' ') message.pop_back();
    return driver::Ansi("Windows のエラー " + std::to_string(code) + ": ") + message;
}

// On 64-bit Windows this makes three lines, as the other bitness is reported as not registered
// even after a good install; on 32-bit Windows it makes two.
std::vector<const char*> InstalledState() {
    std::vector<const char*> lines = {"{sys} に quesvel.dll がインストールされています。"};
    for (const char* line : CreationLines(kCreatable)) lines.push_back(line);
    return lines;
}
std::vector<const char*> NotInstalledState() { return {"まだインストールされていません。"}; }

std::string AsOutput(const std::string& ansi) { return engine::NarrowFrom(platform_test::Wide(ansi), GetACP()); }

std::string Output(const std::vector<std::string>& lines) {
    std::string output;
    for (const std::string& line : lines) output += line + "\r\n";
    return AsOutput(output);
}

std::vector<std::string> With(std::vector<std::string> lines, const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

std::vector<std::string> ExitLine(int code) {
    return ExpectedLines({"終了コード: {code}"}, {{"code", std::to_string(code)}});
}

// Compares the whole output exactly, so lines with {address} need LinesMatch instead. Both sides
// become UTF-8 to be readable in a failure message.
void ExpectQuietRun(const driver::Finished& run, int exitCode, const std::vector<std::string>& lines) {
    ASSERT_TRUE(run.ended) << "the program did not end";
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(exitCode));
    EXPECT_EQ(driver::Utf8(run.output), driver::Utf8(Output(With(lines, ExitLine(exitCode)))));
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(run.boxes.empty()) << "a message box: " << driver::Utf8(run.boxes.front());
    EXPECT_TRUE(run.shown.empty()) << "a window was shown: " << run.shown.front();
}

// Cleans beforehand too, since a test program that died midway never reached TearDown. A failed
// assertion here keeps the test's body from running.
void FlowTest::SetUp() {
    CleanMachine();
    ASSERT_FALSE(platform_test::IsFile(SystemCopy())) << "cannot remove " << SystemCopy();
}

bool LinesMatch(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
    if (actual.size() != expected.size()) return false;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        if (expected[i].find("{address}") == std::string::npos) {
            if (actual[i] != expected[i]) return false;
            continue;
        }
        // As the program writes it: in capitals.
        const std::optional<std::string> address = AddressIn(actual[i], expected[i]);
        // Stricter than ExpectFaultBox, which takes either case: 0x7FF61234 matches here and
        // 0x7ff61234 does not.
        if (!address || !IsNonzeroHex(*address) || address->find_first_of("abcdef", 2) != std::string::npos) {
            return false;
        }
    }
    return true;
}

void FlowTest::TearDown() { CleanMachine(); }

// Whatever the component's own file is called, the copy is named ServerFileName, so different
// components can stand in the same place.
std::string FlowTest::PutComponent(const char* component, const std::string& folder) {
    std::string path = folder + "\\" + ServerFileName;
    platform_test::CopyFileTo(component, path);
    return path;
}

}  // namespace flows
