// What a window started while another copy of the program shows its window
// does instead of opening a second one.
#pragma once

namespace window {

// Brings the other copy's window to the front (restored if minimised) and
// answers true; false where none is open. Any program can register a window
// of the installer's class name: only one whose process runs this very
// program file, elevated (at High integrity or above, which no program of a
// standard user runs, nor an administrator's without elevation), counts.
bool BringOwnWindowForward();

}  // namespace window
