// Rules for the files the installer opens by a path it was given from
// outside (the log named on the command line, the component in its source
// folder): which reparse points are links, and whose existing file it may
// write. Apart from the Win32 calls, so that they are tested on their own.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

// Whether a reparse point of this tag makes its name lead to another place:
// a symbolic link, a junction and whatever else Windows marks as a name
// surrogate (bit 29 of the tag, IsReparseTagNameSurrogate). The others keep
// the file where its name is and only change how its data is stored:
// deduplicated files, cloud placeholders (OneDrive), files compressed by
// the system (WOF), files moved to slower storage (HSM).
bool IsLinkReparseTag(std::uint32_t tag);

// Whether an existing file owned by `ownerSid` (a SID's string form) may be
// written by an installer that runs as `runningUserSid`: its owner is
// Administrators, SYSTEM or TrustedInstaller, which no standard user can
// give a file, or the very account the installer runs as. A file a standard
// user made beforehand is theirs: they could read what the installer writes
// there, write lines of their own in between, or lock parts of it. An owner
// that could not be read (empty) is trusted by no one.
bool IsTrustedOwner(const std::string& ownerSid, const std::string& runningUserSid);

}  // namespace engine
