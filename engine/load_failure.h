// Why a DLL could not be loaded, told in the most specific form that holds.
// The commonest puzzle of a failed registration is "the module could not be
// found" for a DLL that plainly exists, because what is missing is a DLL that it
// needs; the installer reads the file itself and can say which.
#pragma once

#include <string>

#include "platform.h"

namespace engine {

// The processor an IMAGE_FILE_MACHINE_* value names, as the lines name it:
// 「32 ビット (x86)」, 「64 ビット (x64)」, ...
std::string MachineName(std::uint16_t machine);

// 「Windows のエラー 126: …」: the system's error number and its own text for
// it, on one line.
std::string SystemErrorLine(Platform& platform, std::uint32_t code);

// One line for the result log, after the line saying that `path` cannot be
// loaded, right after the LoadModule of `path` failed:
//   - the file is empty, no Windows program file, or a program (EXE), not a DLL;
//   - it is built for another processor than the installer's;
//   - when the system says a module was not found (error 126): a DLL it
//     imports is not found where the loader looks under the installer's rules
//     (the DLL's own folder, then the system directory; API sets, modules
//     already loaded and DLLs that the importer's own manifest takes from a
//     side-by-side assembly count as found), named with the chain of DLLs
//     that leads to it when one found beside it lacks its own; or a DLL of
//     that chain is found, but built for another processor;
//   - else the system's error number and its own text for it, also where a
//     manifest leaves open whether a name is missing.
// The file is read as data only: its headers and import table. The line
// names the file as `shownAs` (by default `path`): a copy staged to be
// checked is named as the source it was copied from.
std::string ExplainLoadFailure(Platform& platform, const std::string& path, const std::string& shownAs);
inline std::string ExplainLoadFailure(Platform& platform, const std::string& path) {
    return ExplainLoadFailure(platform, path, path);
}
// The same for a load of `path` that failed with `error` elsewhere (in the
// creation check's process).
std::string ExplainLoadError(Platform& platform, const std::string& path, std::uint32_t error);

// True, with the line that names it as above ("... が必要とする torvmark.dll
// が見つかりません。"), when a DLL that the file at `path` loads only when first
// used (its delay-load imports), or one that those need, is not found where
// the loader looks. False where each is found, or where that cannot be told.
bool ExplainMissingDelayLoad(Platform& platform, const std::string& path, std::string* line);

// True, with the line that says why (the first two kinds above), when the
// file at `path` certainly cannot load in this installer whatever else the
// machine holds: it is empty, no Windows program file, a program rather than
// a DLL, built for another processor, or cut short (it ends before the data
// its own headers say it holds). False, with *line untouched, for a
// DLL that may load, and for a file that cannot be read.
bool ExplainUnloadableFile(Platform& platform, const std::string& path, std::string* line);

// As ExplainUnloadableFile for `copy`, a copy staged in the folder it is to be
// loaded from, and also true when a DLL it needs (or one those need) is found
// neither in that folder, nor in the system directory, nor through the copy's
// own manifest, nor among the modules the process holds: the load is then
// certain to fail. The line names the file as `shownAs` (the source it was
// copied from). False where the copy cannot be read or its load may succeed.
bool ExplainUnusableCopy(Platform& platform, const std::string& copy, const std::string& shownAs, std::string* line);

}  // namespace engine
