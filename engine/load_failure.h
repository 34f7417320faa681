// Why a DLL could not be loaded, told in the most specific form that holds.
// The commonest puzzle of a failed registration is "the module could not be
// found" for a DLL that plainly exists, because what is missing is a DLL that it
// needs; the installer reads the file itself and can say which.
#pragma once

#include <string>

#include "platform.h"

namespace engine {

// One line for the result log, after the line saying that `path` cannot be
// loaded, right after the LoadModule of `path` failed:
//   - the file is empty, no Windows program file, or a program (EXE), not a DLL;
//   - it is built for another processor than the installer's;
//   - a DLL it imports is not found where the loader looks under the
//     installer's rules (the DLL's own folder, then the system directory; API
//     sets and modules already loaded count as found), named with the chain
//     of DLLs that leads to it when one found beside it lacks its own;
//   - else the system's error number and its own text for it.
// The file is read as data only.
std::string ExplainLoadFailure(Platform& platform, const std::string& path);

}  // namespace engine
