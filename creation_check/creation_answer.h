// The creation check's answering side: the installer's program started again
// with kCreationCheckArgument (engine/win32/creation_check.h) does, in a
// process of its own, what a program that starts after the install does to
// use the component, and writes how it went to the pipe it was given.
#pragma once

#include <string>

namespace creation_check {

// The whole work of a process started with kCreationCheckArgument and
// `pipeHandle` (the inherited handle of the pipe's writing end, in decimal):
//   - the DLL search of a program started from the system directory (its
//     current directory): the system directory, the Windows directory and
//     the folders of the PATH it was given (the machine's), not the folder
//     this program lies in, where an elevated installer is often started from
//     (Downloads) and where no program that uses the component looks;
//   - the system's error boxes off, and a fault that leaves the component
//     told on the pipe by this process's own filter, which then ends it, so
//     that neither an error box nor a debugger starts;
//   - where the user's own classes (HKEY_CURRENT_USER\Software\Classes) hold
//     the ProgID or the class id, nothing loaded: a program of this user
//     would create what the user's entry names, not the machine's component;
//   - CLSIDFromProgID, then CoCreateInstance as an in-process server for
//     IUnknown, the object released.
// Never returns but where `pipeHandle` names no pipe (2): the process ends
// without running the component's unloading code.
int RunCreationCheck(const std::string& pipeHandle);

}  // namespace creation_check
