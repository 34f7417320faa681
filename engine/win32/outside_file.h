// Opening a file by a path that came from outside the program (the log on
// the command line, the component in the source folder or the current
// directory, a file a registration names) as a program that runs elevated
// or as SYSTEM must:
// - lending its identity to no one: whoever serves the name (a named pipe a
//   user created, reached directly or through a link) sees at most who the
//   program is and cannot act as it (SECURITY_SQOS_PRESENT |
//   SECURITY_IDENTIFICATION);
// - keeping only a file on a disk (GetFileType), never a pipe, a device or a
//   console;
// - where links are refused, opening a reparse point that redirects names
//   (outside_files.h) as itself and refusing it, while the file behind any
//   other reparse point (deduplicated, a cloud placeholder, compressed by
//   the system) is read through the filter that keeps its data.
#pragma once

#include <windows.h>

#include <string>

#include "win32_handles.h"

namespace engine {

enum class OutsideFile {
    Opened,
    NotOnDisk,  // a pipe, a device or a console: closed again
    Link,       // a reparse point that redirects its name: closed again
    Failed,     // the system refused it: GetLastError() says why
};

enum class Links { Follow, Refuse };

// CreateFileW with these rules added to `flags`. `security`: for a file the
// call creates; may be null.
OutsideFile OpenOutsideFile(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                            Links links, SECURITY_ATTRIBUTES* security, UniqueFile* file);

}  // namespace engine
