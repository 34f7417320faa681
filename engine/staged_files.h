// The installer's own files beside the component: a copy staged before it is
// swapped in, and an installed file that programs still held, set aside under
// another name until Windows next starts. Both have names of one pattern, so
// that a run that died leaves nothing that the next run does not remove.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform.h"

namespace engine {

// "~quesvel-" and 16 hexadecimal digits, then ".new" (staged) or ".old" (set aside).
inline constexpr char kOwnFilePrefix[] = "~quesvel-";
std::string StagedFileName(std::uint64_t unique);
std::string SetAsideFileName(std::uint64_t unique);
// True for a name of that pattern, in any case; nothing else, so that no file
// of anyone else's in the system directory is ever taken for one.
bool IsOwnFileName(const std::string& name);
// True for an own file name of a file set aside (".old").
bool IsSetAsideFileName(const std::string& name);

// Deletes the copies staged in `directory` that runs before this one left (a
// run that died before its copy took the installed file's place); for the
// start of every run. Files set aside stay: one of them may be the working
// installation, kept by a run that died before its new copy was registered,
// or one waiting for its return to its name at the next start. True where
// such files are there (for RemoveOwnFilesOnceDone, once the run has
// installed or uninstalled).
bool RemoveLeftovers(Platform& platform, const std::string& directory);

// Once a run has installed the component (its copy registered) or taken it
// off the machine: deletes every file of the installer's own in `directory`
// that no program holds, files set aside included, since none of them is
// the working installation any more. One still held stays (its deletion at
// the next start is arranged, or left to a later run).
void RemoveOwnFilesOnceDone(Platform& platform, const std::string& directory);

// The programs, as a line names them: "excel.exe (プロセス ID 1234)、..."
std::string HolderList(const std::vector<FileHolder>& holders);

}  // namespace engine
