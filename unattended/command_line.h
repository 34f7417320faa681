// The installer's command line, read by portable rules so that they are tested
// anywhere: how Windows programs split a command line into arguments, which
// switches the unattended mode takes, and what a run's exit code is.
//
// Text here is UTF-8: the program reads its command line in UTF-16 and
// converts it, so that a path in any language survives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "run_result.h"

namespace unattended {

// The arguments of a whole command line, split as the C runtime of Windows
// programs splits it: the program's name first (quoted or up to the first
// space, no escapes), then arguments separated by spaces or tabs, where
// double quotes group, 2n backslashes before a quote give n backslashes and
// the quote groups, 2n+1 give n backslashes and a literal quote, "" inside a
// quoted part gives a literal quote, and other backslashes are literal.
// *quoteLeftOpen (optional): true when the line ended inside a quote that was
// never closed, which then holds the whole rest of the line in the last
// argument.
std::vector<std::string> SplitCommandLine(const std::string& commandLine, bool* quoteLeftOpen = nullptr);

enum class Action {
    None,  // no arguments: the window
    Install,
    Uninstall,
    Status,
    Help,  // /? or /help
};

// What is wrong with a command line; `arguments` are as written.
struct CommandLineError {
    enum class Kind {
        UnknownSwitch,    // /frobnicate
        NotASwitch,       // a word that is no switch and no switch's value
        MissingValue,     // /log with nothing after it
        UnexpectedValue,  // /install=yes
        Repeated,         // /log twice
        TwoActions,       // /install /uninstall
        NoAction,         // /quiet alone
        QuoteInValue,     // a path with a double quote, which no path holds: "C:\dir\" /quiet
        // a quote never closed swallowed a switch into the value: /log="C:\x.log /quiet
        SwitchInOpenQuote,
    };
    Kind kind;
    std::vector<std::string> arguments;
};

struct CommandLine {
    Action action = Action::None;
    bool quiet = false;
    std::optional<std::string> log;     // the file, as given
    std::optional<std::string> source;  // the folder, as given
    // /allowdowngrade: an install puts its file over a newer one all the same.
    bool allowDowngrade = false;
    std::optional<CommandLineError> error;  // the first thing wrong, if any
};

// The switches of `arguments` (the program's name left out). Each switch is
// written with '/' or '-', in any case; a value follows '=' or ':' or is the
// next argument. Exactly one of /install, /uninstall, /status or /? is wanted;
// /quiet (/q, /qn, /s, /verysilent), /log=FILE, /source=FOLDER,
// /allowdowngrade (which only an install acts on) and /norestart (accepted,
// without effect) may go with it. No arguments at all: the window.
// `quoteLeftOpen`: the last argument ended inside a quote never closed
// (SplitCommandLine tells); a switch it swallowed makes the line wrong.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments, bool quoteLeftOpen = false);

// The line that says what is wrong, in the ANSI code page: `arguments` are
// the error's arguments converted to it.
std::string ErrorLine(CommandLineError::Kind kind, const std::vector<std::string>& arguments);

// The usage text, one line each, in the ANSI code page.
std::vector<std::string> UsageLines();

// Exit codes, those that msiexec, Intune and Configuration Manager use.
constexpr int kSuccess = 0;
// ERROR_SUCCESS_REBOOT_REQUIRED: done, but a file in use goes only when
// Windows next starts. The program never restarts the machine itself.
constexpr int kRestartRequired = 3010;
constexpr int kLogCannotOpen = 1622;            // ERROR_INSTALL_LOG_FAILURE, as msiexec answers
constexpr int kFailed = 1603;                   // ERROR_INSTALL_FAILURE
constexpr int kAnotherInstallerRunning = 1618;  // ERROR_INSTALL_ALREADY_RUNNING: retried
constexpr int kSourceMissing = 1619;            // ERROR_INSTALL_PACKAGE_OPEN_FAILED
constexpr int kCommandLineError = 1639;         // ERROR_INVALID_COMMAND_LINE

// The exit code of an install or uninstall that ended so: success when the
// wanted state holds (an uninstall with nothing installed included).
int ExitCodeOf(engine::RunResult result);
// The exit code of /status, for a detection rule: 0 installed and its file
// there, 1 not installed, 2 registered but its file gone, 3 registered where
// the path cannot be checked, 4 registered and its file there but programs of
// the installer's bitness cannot create the class.
int ExitCodeOf(engine::InstallState state);

// One line of the log: the local date and time, a space, the line (UTF-8), CRLF.
struct LocalTime {
    int year, month, day, hour, minute, second;
};
std::string LogLine(const LocalTime& time, const std::string& utf8Line);

}  // namespace unattended
