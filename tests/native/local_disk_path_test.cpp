// Which paths of another program's modules the holder search may open: only
// files on this computer's disks. A path on another computer would have the
// elevated installer sign in there with the computer's account.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "local_disk_path.h"

namespace {

using Drives = std::vector<engine::LocalDrive<char>>;

// C: and D: are disks of this computer; Z: (a network drive) is not among them.
const Drives kDrives = {{'C', "\\Device\\HarddiskVolume1"}, {'D', "\\Device\\CdRom0"}};

struct OpenCase {
    const char* path;  // as the system gives a module's path or its mapped file's
    const char* open;  // what is opened; empty: never opened, compared by name
};

TEST(LocalDiskPathTest, OpensOnlyFilesOnThisComputersDisks) {
    const OpenCase cases[] = {
        {"C:\\Windows\\System32\\quesvel.dll", "C:\\Windows\\System32\\quesvel.dll"},
        {"c:\\windows\\quesvel.dll", "C:\\windows\\quesvel.dll"},
        {"C:/Users/u/quesvel.dll", "C:/Users/u/quesvel.dll"},
        {"D:\\quesvel.dll", "D:\\quesvel.dll"},
        {"\\\\?\\C:\\Windows\\System32\\quesvel.dll", "C:\\Windows\\System32\\quesvel.dll"},
        // How Wine and Windows name a mapped file.
        {"\\??\\C:\\Windows\\System32\\quesvel.dll", "C:\\Windows\\System32\\quesvel.dll"},
        {"\\Device\\HarddiskVolume1\\Windows\\System32\\quesvel.dll", "C:\\Windows\\System32\\quesvel.dll"},
        {"\\DEVICE\\harddiskvolume1\\x.dll", "C:\\x.dll"},
        // Another volume whose name begins with the same letters.
        {"\\Device\\HarddiskVolume10\\x.dll", ""},
        {"\\Device\\HarddiskVolume1", ""},
        {"\\Device\\HarddiskVolume1\\", ""},
        // Another computer, however it is spelt.
        {"\\\\host\\share\\quesvel.dll", ""},
        {"//host/share/quesvel.dll", ""},
        {"\\\\host@80\\DavWWWRoot\\quesvel.dll", ""},
        {"\\\\host@SSL@443\\DavWWWRoot\\quesvel.dll", ""},
        {"\\\\?\\UNC\\host\\share\\quesvel.dll", ""},
        {"\\??\\UNC\\host\\share\\quesvel.dll", ""},
        {"\\Device\\Mup\\host\\share\\quesvel.dll", ""},
        {"\\Device\\LanmanRedirector\\;Z:0\\host\\share\\quesvel.dll", ""},
        {"Z:\\quesvel.dll", ""},
        {"\\??\\Z:\\quesvel.dll", ""},
        // Devices, volumes and the object namespace.
        {"\\\\.\\C:\\quesvel.dll", ""},
        {"\\\\.\\pipe\\quesvel.dll", ""},
        {"\\\\?\\GLOBALROOT\\Device\\Mup\\host\\share\\quesvel.dll", ""},
        {"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\quesvel.dll", ""},
        {"\\\\?\\C:/quesvel.dll", ""},
        // Nothing relative.
        {"C:quesvel.dll", ""},
        {"\\Windows\\quesvel.dll", ""},
        {"quesvel.dll", ""},
        {"1:\\quesvel.dll", ""},
        {"", ""},
    };
    for (const OpenCase& c : cases) {
        EXPECT_EQ(engine::LocalPathToOpen(std::string(c.path), kDrives), c.open) << c.path;
    }
    EXPECT_EQ(engine::LocalPathToOpen(std::string("C:\\x.dll"), Drives{}), "");
}

// The Windows side asks in UTF-16.
TEST(LocalDiskPathTest, TheSameRuleForUtf16) {
    const std::vector<engine::LocalDrive<wchar_t>> drives = {{L'C', L"\\Device\\HarddiskVolume1"}};
    EXPECT_EQ(engine::LocalPathToOpen(std::wstring(L"\\Device\\HarddiskVolume1\\q.dll"), drives), L"C:\\q.dll");
    EXPECT_EQ(engine::LocalPathToOpen(std::wstring(L"\\\\host\\share\\q.dll"), drives), L"");
}

}  // namespace
