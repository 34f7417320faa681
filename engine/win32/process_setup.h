// How the installer's process is set up, once at start-up, by the program and
// by every Windows test program, so that what the tests load and do they do
// under the program's own rules.
#pragma once

namespace engine {

// The error mode and the DLL search rule of the process:
//   - The system shows none of its own error boxes on the way to an error the
//     program tells itself: loading a damaged DLL (the "bad image" box) or
//     looking at a path on a drive without a medium (「ドライブにディスクが
//     ありません」) come back as errors instead. A box of the system's would
//     wait for a click before the program's own line, and an unattended run
//     has no one to click it.
//   - A DLL loaded by name (a system DLL the program or a component needs) is
//     looked for in the system directory only: never in the current
//     directory or the program's folder, where a planted DLL could stand in
//     for a system one. The installer usually runs elevated from a download
//     folder. Windows 7 without the update that brings this rule takes the
//     current directory out of the search instead (an empty DLL directory
//     stands in its place); the program's folder stays in it there.
void SetUpProcess();

// The error mode SetUpProcess gives the process.
unsigned ProcessErrorMode();

}  // namespace engine
