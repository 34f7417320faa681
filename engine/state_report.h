#pragma once

#include "installer_view.h"
#include "platform.h"
#include "run_result.h"

namespace engine {

// Whether the state report also names the version of the quesvel.dll in the
// current directory: the one an install would bring.
enum class LocalCopyLine { Shown, Omitted };

// How much the state report finds out.
enum class StateDetail {
    // The registration as the ProgID names it, at once: what the window shows
    // when it starts, before anything slower runs.
    Quick,
    // Also a class of this view that only the scan finds (lookup.h), and
    // after the lines above, which programs can create the component
    // (creation_report.h), which starts the creation check's process.
    Full,
};

// Fills page Menu with one or two lines: not installed yet; installed in which
// directory; or registered there but the file is gone. An installed file with
// a version adds a line that names it; so does the quesvel.dll of the current
// directory, where one with a version is there and `localCopy` asks for it.
// `detail` Full adds the lines of which programs can create the component.
// Changes nothing on the machine. Returns what it found.
InstallState ShowState(Platform& platform, InstallerView& view, LocalCopyLine localCopy = LocalCopyLine::Shown,
                       StateDetail detail = StateDetail::Quick);

}  // namespace engine
