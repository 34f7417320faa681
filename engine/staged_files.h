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

// Deletes the installer's own files in `directory` that runs before this one
// left: staged copies of a run that died, and files set aside that no program
// holds any more. One still held stays (its deletion at restart is arranged).
// Files set aside also stay while the machine's registration names
// quesvel.dll in `directory` and no such file is there: one of them is the
// working installation that an install could not put back, waiting for its
// return at the next start. True when such files were kept for that reason.
bool RemoveLeftovers(Platform& platform, const std::string& directory);

// The programs, as a line names them: "excel.exe (プロセス ID 1234)、..."
std::string HolderList(const std::vector<FileHolder>& holders);

}  // namespace engine
