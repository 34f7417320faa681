// Which paths of another program's files the installer may open. It runs
// elevated, often as SYSTEM: opening a file on another computer (a share, a
// WebDAV folder) makes Windows sign in there with the computer's account, and
// a standard user who points a program of theirs at such a file could have
// that sign-in relayed. A path is opened only where it lies on a disk of this
// computer; anything else is compared by its name. A template, because the
// Windows side works on UTF-16 and the rule is the same; the tests give it bytes.
#pragma once

#include <string>
#include <vector>

#include "path.h"

namespace engine {

// A drive letter of a disk of this computer (fixed, removable, CD or RAM
// disk, never a network drive or a SUBST of a folder), with the system's
// device name for it (\Device\HarddiskVolume3).
template <typename Char>
struct LocalDrive {
    Char letter;                     // upper case
    std::basic_string<Char> device;  // "\Device\..."
};

// The path to open for `path` when it names a file on one of `drives`, in
// the form "X:\...": a drive path (C:\x, and C:/x), its extended form
// (\\?\C:\x), the system's own form of it (\??\C:\x, as Wine names a mapped
// file) or a device path (\Device\HarddiskVolume3\x, as Windows names one).
// Empty for everything else: UNC paths (\\host\share, //host/share,
// \\host@80\..., \\?\UNC\..., \??\UNC\...), the device namespace (\\.\...),
// \\?\GLOBALROOT, volume names, network devices (\Device\Mup\...), relative
// paths and drives that are not in `drives`. Letters and device names are
// compared without regard to the case of ASCII letters.
template <typename Char>
std::basic_string<Char> LocalPathToOpen(const std::basic_string<Char>& path,
                                        const std::vector<LocalDrive<Char>>& drives) {
    auto upper = [](Char c) { return c >= 'a' && c <= 'z' ? static_cast<Char>(c - 'a' + 'A') : c; };
    auto separator = [](Char c) { return c == '\\' || c == '/'; };
    // "X:\rest" at `at`, where X is one of the drives.
    auto drivePath = [&](std::size_t at, bool slashes) -> std::basic_string<Char> {
        if (path.size() < at + 3 || path[at + 1] != ':') return {};
        if (!(path[at + 2] == '\\' || (slashes && path[at + 2] == '/'))) return {};
        const Char letter = upper(path[at]);
        for (const LocalDrive<Char>& drive : drives) {
            if (drive.letter == letter && letter >= 'A' && letter <= 'Z') {
                std::basic_string<Char> local = path.substr(at);
                local[0] = letter;
                return local;
            }
        }
        return {};
    };
    // "\\?\" and "\??\" name the same root; after either, only a drive letter is a local disk.
    if (StartsWithAscii(path, "\\\\?\\") || StartsWithAscii(path, "\\??\\")) return drivePath(4, false);
    if (!path.empty() && separator(path[0])) {
        for (const LocalDrive<Char>& drive : drives) {
            const std::size_t length = drive.device.size();
            if (!StartsWithAscii(drive.device, "\\Device\\") || path.size() <= length + 1 || path[length] != '\\') {
                continue;
            }
            bool same = true;
            for (std::size_t i = 0; same && i < length; ++i) same = upper(path[i]) == upper(drive.device[i]);
            if (same) return std::basic_string<Char>{drive.letter, Char(':')} + path.substr(length);
        }
        return {};
    }
    return drivePath(0, true);
}

}  // namespace engine
