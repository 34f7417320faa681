// The DLL search rule of the installer's process, made once at start-up by the
// program and by every Windows test program, so that what the tests load they
// load under the program's own rules.
#pragma once

namespace engine {

// From here on, a DLL loaded by name (a system DLL the program or a component
// needs) is looked for in the system directory only: never in the current
// directory or the program's folder, where a planted DLL could stand in for a
// system one. The installer usually runs elevated from a download folder.
// Systems before Windows 8 without the update that brings this call keep the
// old search.
void RestrictDllSearchToSystemDirectory();

}  // namespace engine
