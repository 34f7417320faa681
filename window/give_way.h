// What a window started while another installer runs does instead of opening.
#pragma once

namespace window {

// Brings the running installer's window to the front where it has one
// (restored if minimised); else says in a message box that an installation
// is running.
void GiveWayToTheRunningInstaller();

}  // namespace window
