#include "downgrade.h"

#include "file_version.h"
#include "message_format.h"
#include "program_file.h"
#include "texts.h"

namespace engine {

DowngradeAnswer CheckDowngrade(Platform& platform, InstallerView& view, const std::string& staged,
                               const std::string& source, const std::string& installed) {
    if (!platform.FileExists(installed)) return DowngradeAnswer::Replace;
    const std::optional<FileVersion> installedVersion = ReadFileVersion(platform, installed);
    const std::optional<FileVersion> sourceVersion = ReadFileVersion(platform, staged);
    if (!IsDowngrade(installedVersion, sourceVersion)) return DowngradeAnswer::Replace;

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

void AppendVersionLine(Platform& platform, ReportLog& memo, const char* text, const std::string& fileName,
                       const std::string& path) {
    const std::optional<FileVersion> version = ReadFileVersion(platform, path);
    if (version) memo.Append(FormatText(text, {fileName, VersionText(*version)}));
}

}  // namespace engine
