/*
 * Works out the program's folder from the text of its path alone, and decides from the action and
 * the registration whether a run can do without its source folder. The first part touches no disk;
 * the second asks the platform, and only for an uninstall.
 */
#include "source_folder.h"

#include "lookup.h"
#include "path.h"

namespace unattended {

namespace {

// rfind from position 0 can match only at the start, so the rest of the text is not searched.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool IsDrive(const std::string& text) {
    return text.size() == 2 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')) &&
           text[1] == ':';
}

// server\share: one backslash, between two names.
bool IsShare(const std::string& text) {
    const std::size_t slash = text.find('\\');
    return slash != std::string::npos && slash > 0 && slash + 1 < text.size() &&
           text.find('\\', slash + 1) == std::string::npos;
}

// C:, \\server\share and their "\\?\" forms: a root, once its backslash is gone.
bool IsRootWithoutBackslash(const std::string& folder) {
    if (StartsWith(folder, "\\\\?\\UNC\\")) return IsShare(folder.substr(8));
    if (StartsWith(folder, "\\\\?\\")) return IsDrive(folder.substr(4));
    if (StartsWith(folder, "\\\\")) return IsShare(folder.substr(2));
    return IsDrive(folder);
}

}  // namespace

std::string ProgramFolder(const std::string& programPath) {
    const std::size_t slash = programPath.find_last_of('\\');
    if (slash == std::string::npos) return {};
    const std::string folder = programPath.substr(0, slash);
    return IsRootWithoutBackslash(folder) ? folder + '\\' : folder;
}

bool NeedsSourceFolder(engine::Platform& platform, Action action) {
    if (action == Action::Install) return true;
    if (action != Action::Uninstall) return false;
    std::string registered;
    bool exact = true;
    if (!engine::FindRegisteredServer(platform, &registered, &exact) || !exact) return false;
    // A relative path is settled before FileExists is asked, whose answer would hang on the
    // current directory.
    return !engine::IsAbsolutePath(registered) || !platform.FileExists(registered);
}

}  // namespace unattended
