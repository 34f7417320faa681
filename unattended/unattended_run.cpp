#include "unattended_run.h"

#include <windows.h>
#include <ole2.h>

#include <exception>
#include <string>

#include "code_pages.h"
#include "component_fault.h"
#include "install.h"
#include "installer_version.h"
#include "installer_view.h"
#include "message_format.h"
#include "installer_lock.h"
#include "source_folder.h"
#include "state_report.h"
#include "texts.h"
#include "uninstall.h"
#include "unattended_output.h"
#include "win32_platform.h"

namespace unattended {

using engine::AnsiFromWide;
using engine::NarrowFrom;
using engine::WideFrom;

namespace {

std::wstring WideFromUtf8(const std::string& utf8) { return WideFrom(utf8, CP_UTF8); }
std::string AnsiFromUtf8(const std::string& utf8) { return AnsiFromWide(WideFromUtf8(utf8)); }

std::wstring FullPath(const std::wstring& path) {
    std::wstring full(MAX_PATH, L'\0');
    for (int round = 0; round < 3; ++round) {
        DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
        if (length == 0) return path;
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);
    }
    return path;
}

// The folder install.exe lies in: the component is taken from there, not
// from the current directory, which deployment tools set elsewhere (a startup
// script runs in the system directory).
std::wstring ProgramFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return WideFromUtf8(unattended::ProgramFolder(NarrowFrom(path, CP_UTF8)));
}

// The line that tells why the log is not written.
std::string LogRefusal(LogOpening answer, const std::wstring& log, const std::wstring& realPath,
                       const std::string& owner) {
    const std::string path = AnsiFromWide(log);
    switch (answer) {
    case LogOpening::NotAFile: return engine::FormatText(text::LogNotAFile, {path});
    case LogOpening::ReparsePoint: return engine::FormatText(text::LogIsLink, {path});
    case LogOpening::OwnedByOther: return engine::FormatText(text::LogOwnedByOther, {path, owner});
    case LogOpening::HardLinked: return engine::FormatText(text::LogHasOtherNames, {path});
    case LogOpening::Elsewhere: return engine::FormatText(text::LogIsElsewhere, {path, AnsiFromWide(realPath)});
    case LogOpening::Opened:
    case LogOpening::CannotOpen: break;
    }
    return engine::FormatText(text::LogCannotOpen, {path});
}

// The procedures' view: every line of either memo is a line of the run. No
// one is there to be asked: where the installed file is newer, the run keeps
// it (and registers it again), unless the command line allows the older one.
class LinesView : public engine::InstallerView {
public:
    LinesView(Output& output, bool allowDowngrade) : log_(output), allowDowngrade_(allowDowngrade) {}
    void SelectPage(engine::Page) override {}
    void SetInstTitle(const std::string&) override {}
    engine::ReportLog& StateMemo() override { return log_; }
    engine::ReportLog& InstMemo() override { return log_; }
    engine::DowngradeAnswer AskDowngrade(const std::string&) override {
        return allowDowngrade_ ? engine::DowngradeAnswer::Replace : engine::DowngradeAnswer::KeepInstalled;
    }

private:
    class Log : public engine::ReportLog {
    public:
        explicit Log(Output& output) : output_(output) {}
        void Clear() override {}
        void Append(const std::string& line) override { output_.Line(line); }

    private:
        Output& output_;
    };
    Log log_;
    bool allowDowngrade_;
};

// The procedure, with OLE running as the window has it for the component.
int RunProcedure(const CommandLine& commandLine, Output& output) {
    engine::Win32Platform platform;
    LinesView view(output, commandLine.allowDowngrade);
    OleInitialize(nullptr);
    int code = kFailed;
    try {
        switch (commandLine.action) {
        case Action::Install:
            // A deployment tool reads 1603 as "nothing changed": a copy that
            // fails to register is taken away again.
            code = ExitCodeOf(engine::RunInstall(
                platform, view, platform.ReadSystemDirectory(),
                {engine::FileInUse::SetAsideUntilRestart, engine::FailedRegistration::PutBackInstalled, std::nullopt}));
            break;
        case Action::Uninstall:
            code = ExitCodeOf(engine::RunUninstall(platform, view, engine::FileInUse::SetAsideUntilRestart));
            break;
        // The state of what is installed only: the version of the package's
        // own quesvel.dll would pass for the installed one's in a script
        // that reads the output.
        // Also which programs can create the component, and the code that says they cannot.
        default:
            code = ExitCodeOf(
                engine::ShowState(platform, view, engine::LocalCopyLine::Omitted, engine::StateDetail::Full));
            break;
        }
    } catch (const engine::ComponentFault& fault) {
        // The window shows it in a message box; here it is a line, and no one
        // has to click anything.
        output.Line(fault.what());
    } catch (const std::exception& error) {
        output.Line(engine::FormatText(text::UnexpectedError, {error.what()}));
    }
    OleUninitialize();
    return code;
}

int Finish(Output& output, const CommandLine& commandLine, int code, bool failed) {
    output.Line(engine::FormatText(text::UnattendedExitCode, {std::to_string(code)}));
    output.ShowAtTheEnd(commandLine.quiet, failed);
    return code;
}

// The action from its source folder on, with the installer lock held for
// as long as it changes the machine: let go before the message box at the
// end, which may wait for a click for as long as nobody comes.
int RunAction(const CommandLine& commandLine, Output& output) {
    // Only what changes the machine waits its turn: a detection rule asking
    // for the state while a user has the window open gets its answer.
    engine::InstallerLock lock;
    if (commandLine.action != Action::Status) {
        const engine::LockAnswer answer = lock.Acquire();
        if (answer == engine::LockAnswer::HeldByInstaller) {
            output.Line(text::AnotherInstallerRunning);
            return kAnotherInstallerRunning;
        }
        // An object of the lock's name that no installer made: someone who
        // wants every deployment to wait for ever. Told, and passed over.
        if (answer == engine::LockAnswer::Squatted) {
            output.LogLine(engine::FormatText(text::LockSquatted, {AnsiFromWide(engine::InstallerMutexName)}));
        }
    }

    // The procedures look for quesvel.dll in the current directory, as from
    // the window: it becomes the folder to take the component from, and
    // every line names the real paths.
    // A run that takes nothing from there (the state report; an uninstall
    // whose installed file is in place) goes on whatever /source says, from
    // the program's folder when that one is no use.
    const std::wstring folder = FullPath(commandLine.source ? WideFromUtf8(*commandLine.source) : ProgramFolder());
    const DWORD attributes = folder.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(folder.c_str());
    const bool isFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (!(isFolder && SetCurrentDirectoryW(folder.c_str()))) {
        engine::Win32Platform platform;
        if (!NeedsSourceFolder(platform, commandLine.action)) {
            const std::wstring own = ProgramFolder();
            if (!own.empty()) SetCurrentDirectoryW(own.c_str());
        } else {
            output.Line(engine::FormatText(isFolder ? text::SourceFolderCannotOpen : text::SourceFolderMissing,
                                           {AnsiFromWide(folder)}));
            return kSourceMissing;
        }
    }
    return RunProcedure(commandLine, output);
}

}  // namespace

int Run(const CommandLine& commandLine, const std::string& switches) {
    // A deployment waits for no one: not even for the system's box about a
    // program that crashed.
    if (commandLine.quiet) SetErrorMode(GetErrorMode() | SEM_NOGPFAULTERRORBOX);

    Output output;
    // Opened before the run moves to its source folder: a relative /log is
    // taken from the current directory the caller gave.
    std::wstring logPath;
    if (commandLine.log) {
        const std::wstring log = FullPath(WideFromUtf8(*commandLine.log));
        std::string owner;
        const LogOpening answer = output.OpenLog(log, &logPath, &owner);
        if (answer != LogOpening::Opened) {
            output.Line(LogRefusal(answer, log, logPath, owner));
            return Finish(output, commandLine, kLogCannotOpen, true);
        }
    }
    output.LogLine(engine::FormatText(text::UnattendedStarted,
                                      {INSTALLER_VERSION, AnsiFromWide(logPath), AnsiFromUtf8(switches)}));

    if (commandLine.error) {
        std::vector<std::string> arguments;
        for (const std::string& argument : commandLine.error->arguments) arguments.push_back(AnsiFromUtf8(argument));
        output.Line(ErrorLine(commandLine.error->kind, arguments));
        for (const std::string& line : UsageLines()) output.Line(line);
        return Finish(output, commandLine, kCommandLineError, true);
    }
    if (commandLine.action == Action::Help) {
        for (const std::string& line : UsageLines()) output.Line(line);
        return Finish(output, commandLine, kSuccess, false);
    }

    const int code = RunAction(commandLine, output);
    const bool failed = commandLine.action == Action::Status ? false : code != kSuccess && code != kRestartRequired;
    return Finish(output, commandLine, code, failed);
}

}  // namespace unattended
