// The log of an unattended run, opened as a program running as SYSTEM or
// elevated must open a file whose name it is given: without following a link,
// lending its identity to no one, and only a file on a disk that no other
// user owns. Whoever can write in a folder above the log could otherwise
// send an administrator's writes into any file of the system (a symbolic
// link or a junction in place of the log, a hard link to another file under
// the log's name, a junction in place of a folder on the way), have the
// program connect to a pipe of theirs and act as it, or read and write the
// log they made beforehand.
#pragma once

#include <windows.h>

#include <string>

#include "win32_handles.h"

namespace unattended {

enum class LogOpening {
    Opened,
    CannotOpen,    // the system refused it (a missing folder, no right to write), or its place cannot be read
    NotAFile,      // a named pipe, a device or a console: no file on a disk
    ReparsePoint,  // the name is a symbolic link, a junction or another link
    OwnedByOther,  // an existing file that another user owns (outside_files.h)
    HardLinked,    // the file has other names too: writing it writes another file
    Elsewhere,     // the file opened lies elsewhere than asked (a junction or link in a folder on the way)
};

// Opens `fullPath` (made full already) for appending, created when missing,
// shared for reading and appending (a second installer giving way writes its
// line too). When Opened, *file holds it and *realPath names where the file
// is (for a 32-bit program on 64-bit Windows, a log asked for in System32 is
// in SysWOW64). On every other answer *file stays closed, *realPath is where
// the file turned out to be when that is known, *owner the SID of the owner
// of a file OwnedByOther, and a file this call created for the refusal is
// deleted again. A log this call creates is owned by Administrators where
// the program's token may give it that owner.
LogOpening OpenLogFile(const std::wstring& fullPath, engine::UniqueFile* file, std::wstring* realPath,
                       std::string* owner);

}  // namespace unattended
