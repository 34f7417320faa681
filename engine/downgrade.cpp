/*
 * Guards against replacing an installed server file with an older one. The question is put to the
 * user either when the staged file is at hand, or ahead of time from the file in the current
 * directory. In the second case the versions and the answer travel in a SettledDowngrade, and a
 * later check against the staged file decides whether that answer still holds.
 */
#include "downgrade.h"

#include "file_version.h"
#include "message_format.h"
#include "path.h"
#include "program_file.h"
#include "server_identity.h"
#include "texts.h"

namespace engine {

// The version comes from `staged`, while `source` is only the path named to the user. The memo
// gets a line for either answer that keeps the installed file, none for Replace.
DowngradeAnswer CheckDowngrade(Platform& platform, InstallerView& view, const std::string& staged,
                               const std::string& source, const std::string& installed) {
    if (!platform.FileExists(installed)) return DowngradeAnswer::Replace;
    const std::optional<FileVersion> installedVersion = ReadFileVersion(platform, installed);
    const std::optional<FileVersion> sourceVersion = ReadFileVersion(platform, staged);
    if (!IsDowngrade(installedVersion, sourceVersion)) return DowngradeAnswer::Replace;

    // Both dereferences rely on IsDowngrade being true only where both versions were read.
    const std::string newer = VersionText(*installedVersion);
    const std::string older = VersionText(*sourceVersion);
    const DowngradeAnswer answer = view.AskDowngrade(FormatText(text::DowngradeQuestion, {installed, newer, source, older}));
    switch (answer) {
    case DowngradeAnswer::Replace: break;
    case DowngradeAnswer::KeepInstalled:
        view.InstMemo().Append(FormatText(text::KeptNewer, {installed, newer, source, older}));
        break;
    case DowngradeAnswer::ChangeNothing:
        view.InstMemo().Append(FormatText(text::DowngradeDeclined, {installed, newer}));
        break;
    }
    return answer;
}

// Each early return leaves `asked` and `answer` as constructed, with no question put.
SettledDowngrade SettleDowngrade(Platform& platform, InstallerView& view, const std::string& systemDir) {
    SettledDowngrade settled;
    bool exact = true;
    const std::string currentDirectory = platform.ReadCurrentDirectory(&exact);
    if (currentDirectory.empty() || !exact || systemDir.empty()) return settled;
    const std::string source = JoinPath(currentDirectory, ServerFileName, platform.AnsiLeadBytes());
    const std::string installed = JoinPath(systemDir, ServerFileName, platform.AnsiLeadBytes());
    if (!platform.FileExists(installed) || !platform.FileExists(source)) return settled;
    settled.installed = ReadFileVersion(platform, installed);
    settled.source = ReadFileVersion(platform, source);
    if (!IsDowngrade(settled.installed, settled.source)) return settled;
    settled.asked = true;
    settled.answer = view.AskDowngrade(FormatText(
        text::DowngradeQuestion, {installed, VersionText(*settled.installed), source, VersionText(*settled.source)}));
    return settled;
}

namespace {

// Two missing versions count as the same; one missing and one present do not.
bool SameVersion(const std::optional<FileVersion>& first, const std::optional<FileVersion>& second) {
    return first && second ? CompareVersions(*first, *second) == 0 : !first && !second;
}

}  // namespace

DowngradeAnswer CheckSettledDowngrade(Platform& platform, ReportLog& memo, const SettledDowngrade& settled,
                                      const std::string& staged, const std::string& source,
                                      const std::string& installed) {
    const std::optional<FileVersion> installedVersion =
        platform.FileExists(installed) ? ReadFileVersion(platform, installed) : std::nullopt;
    const std::optional<FileVersion> sourceVersion = ReadFileVersion(platform, staged);
    // An answer holds only for the versions it was given for: asked about 2.0 over 1.0, it lapses
    // if 2.1 is installed by now. Where nothing was asked, it is enough that no downgrade has
    // appeared since.
    const bool stands = settled.asked
                            ? SameVersion(installedVersion, settled.installed) && SameVersion(sourceVersion, settled.source)
                            : !IsDowngrade(installedVersion, sourceVersion);
    if (stands) return settled.answer;
    memo.Append(FormatText(text::DowngradeVersionsChanged, {installed, source}));
    return DowngradeAnswer::ChangeNothing;
}

// A file whose version cannot be read gets no line.
void AppendVersionLine(Platform& platform, ReportLog& memo, const char* text, const std::string& fileName,
                       const std::string& path) {
    const std::optional<FileVersion> version = ReadFileVersion(platform, path);
    if (version) memo.Append(FormatText(text, {fileName, VersionText(*version)}));
}

}  // namespace engine
