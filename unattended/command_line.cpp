#include "command_line.h"

#include "ascii.h"
#include "message_format.h"
#include "texts.h"

namespace unattended {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

enum class SwitchKind { Action, Quiet, Log, Source, AllowDowngrade, Ignored };

struct Switch {
    const char* name;
    SwitchKind kind;
    Action action;
};

constexpr Switch kSwitches[] = {
    {"install", SwitchKind::Action, Action::Install}, {"uninstall", SwitchKind::Action, Action::Uninstall},
    {"status", SwitchKind::Action, Action::Status},   {"?", SwitchKind::Action, Action::Help},
    {"help", SwitchKind::Action, Action::Help},       {"quiet", SwitchKind::Quiet, Action::None},
    {"q", SwitchKind::Quiet, Action::None},           {"qn", SwitchKind::Quiet, Action::None},
    {"s", SwitchKind::Quiet, Action::None},           {"verysilent", SwitchKind::Quiet, Action::None},
    {"log", SwitchKind::Log, Action::None},           {"source", SwitchKind::Source, Action::None},
    {"allowdowngrade", SwitchKind::AllowDowngrade, Action::None},
    // Deployment tools add it out of habit; the installer never restarts Windows.
    {"norestart", SwitchKind::Ignored, Action::None},
};

const Switch* FindSwitch(const std::string& name) {
    const std::string lower = engine::LowerAscii(name);
    for (const Switch& each : kSwitches) {
        if (lower == each.name) return &each;
    }
    return nullptr;
}

bool LooksLikeSwitch(const std::string& argument) {
    return !argument.empty() && (argument[0] == '/' || argument[0] == '-');
}

// A word of a value that names a switch written with '/', such as /quiet or
// /log=x.log. Not one with '-': a folder may well be named "Tools -s", while
// no name holds a '/'.
bool NamesASwitch(const std::string& word) {
    if (word.size() < 2 || word[0] != '/') return false;
    return FindSwitch(word.substr(1, word.find_first_of("=:", 1) - 1)) != nullptr;
}

// A quote never closed holds the rest of the line; where a switch stands
// in it, the line was meant otherwise (a closing quote forgotten), and
// acting on it would send the run after a file of that odd name instead.
bool SwallowsASwitch(const std::string& value) {
    std::size_t at = 0;
    while (at < value.size()) {
        const std::size_t end = value.find_first_of(" \t", at);
        if (NamesASwitch(value.substr(at, end == std::string::npos ? std::string::npos : end - at))) return true;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return false;
}

// A path holds no double quote: one left at the end is what a closing quote
// after a final backslash ("C:\dir\") turns into under the splitting rules.
std::string PathValue(std::string value) {
    if (!value.empty() && value.back() == '"') value.pop_back();
    return value;
}

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& commandLine, bool* quoteLeftOpen) {
    std::vector<std::string> arguments;
    if (quoteLeftOpen) *quoteLeftOpen = false;
    std::size_t at = 0;
    const std::size_t size = commandLine.size();

    // The program's name: quoted or not, backslashes and all as they are.
    std::string program;
    if (at < size && commandLine[at] == '"') {
        for (++at; at < size && commandLine[at] != '"'; ++at) program += commandLine[at];
        if (at < size) ++at;
    } else {
        for (; at < size && !IsBlank(commandLine[at]); ++at) program += commandLine[at];
    }
    arguments.push_back(program);

    for (;;) {
        while (at < size && IsBlank(commandLine[at])) ++at;
        if (at >= size) break;
        std::string argument;
        bool quoted = false;
        while (at < size && (quoted || !IsBlank(commandLine[at]))) {
            std::size_t backslashes = 0;
            while (at < size && commandLine[at] == '\\') {
                ++backslashes;
                ++at;
            }
            if (at < size && commandLine[at] == '"') {
                argument.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    argument += '"';
                } else if (quoted && at + 1 < size && commandLine[at + 1] == '"') {
                    argument += '"';  // "" inside quotes: one quote, still quoted
                    ++at;
                } else {
                    quoted = !quoted;
                }
                ++at;
            } else {
                argument.append(backslashes, '\\');
                if (at < size && (quoted || !IsBlank(commandLine[at]))) argument += commandLine[at++];
            }
        }
        arguments.push_back(argument);
        if (quoteLeftOpen) *quoteLeftOpen = quoted;
    }
    return arguments;
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments, bool quoteLeftOpen) {
    CommandLine parsed;
    std::string actionAsWritten;
    // The first thing wrong is the one told; the rest is still read, so that
    // a /quiet after a mistake keeps every box away all the same.
    auto fail = [&](CommandLineError::Kind kind, std::vector<std::string> what) {
        if (!parsed.error) parsed.error = CommandLineError{kind, std::move(what)};
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!LooksLikeSwitch(argument)) {
            fail(CommandLineError::Kind::NotASwitch, {argument});
            continue;
        }
        const std::size_t separator = argument.find_first_of("=:", 1);
        const std::string name = argument.substr(1, separator == std::string::npos ? std::string::npos : separator - 1);
        const Switch* found = FindSwitch(name);
        if (!found) {
            fail(CommandLineError::Kind::UnknownSwitch, {argument});
            continue;
        }
        const bool takesValue = found->kind == SwitchKind::Log || found->kind == SwitchKind::Source;
        if (!takesValue) {
            if (separator != std::string::npos) {
                fail(CommandLineError::Kind::UnexpectedValue, {argument});
                continue;
            }
            if (found->kind == SwitchKind::Quiet) parsed.quiet = true;
            if (found->kind == SwitchKind::AllowDowngrade) parsed.allowDowngrade = true;
            if (found->kind == SwitchKind::Action) {
                if (parsed.action == Action::None) {
                    parsed.action = found->action;
                    actionAsWritten = argument;
                } else if (parsed.action != found->action) {
                    fail(CommandLineError::Kind::TwoActions, {actionAsWritten, argument});
                }
            }
            continue;
        }
        std::string value;
        if (separator != std::string::npos) {
            value = argument.substr(separator + 1);
        } else if (i + 1 < arguments.size() && !LooksLikeSwitch(arguments[i + 1])) {
            value = arguments[++i];
        }
        value = PathValue(value);
        if (value.find('"') != std::string::npos) {
            fail(CommandLineError::Kind::QuoteInValue, {argument.substr(0, separator), value});
            continue;
        }
        if (quoteLeftOpen && i + 1 == arguments.size() && SwallowsASwitch(value)) {
            fail(CommandLineError::Kind::SwitchInOpenQuote, {argument.substr(0, separator), value});
            continue;
        }
        if (value.empty()) {
            fail(CommandLineError::Kind::MissingValue, {argument});
            continue;
        }
        std::optional<std::string>& slot = found->kind == SwitchKind::Log ? parsed.log : parsed.source;
        if (slot) {
            fail(CommandLineError::Kind::Repeated, {argument.substr(0, separator)});
            continue;
        }
        slot = value;
    }
    if (!arguments.empty() && parsed.action == Action::None) fail(CommandLineError::Kind::NoAction, {});
    // A quote left open swallows what follows it into one argument: "C:\dir\"
    // /quiet (the final backslash makes the quote literal), or a closing
    // quote forgotten, /log="C:\Logs\x.log /quiet. That /quiet still keeps
    // every box away. A word with '/' is a switch wherever it stands, since no
    // file name holds a '/'; one with '-' counts only where the line went
    // wrong, since a folder may well be named "Tools -s".
    if (!parsed.quiet) {
        for (const std::string& argument : arguments) {
            std::size_t at = 0;
            while (at < argument.size()) {
                const std::size_t end = argument.find_first_of(" \t\"", at);
                const std::string word = argument.substr(at, end == std::string::npos ? std::string::npos : end - at);
                const bool counts = word.size() > 1 && (word[0] == '/' || (parsed.error && word[0] == '-'));
                const Switch* found = counts ? FindSwitch(word.substr(1)) : nullptr;
                if (found && found->kind == SwitchKind::Quiet) parsed.quiet = true;
                if (end == std::string::npos) break;
                at = end + 1;
            }
        }
    }
    return parsed;
}

std::string ErrorLine(CommandLineError::Kind kind, const std::vector<std::string>& arguments) {
    auto argument = [&](std::size_t i) { return i < arguments.size() ? arguments[i] : std::string(); };
    switch (kind) {
    case CommandLineError::Kind::UnknownSwitch: return engine::FormatText(text::CommandLineUnknownSwitch, {argument(0)});
    case CommandLineError::Kind::NotASwitch: return engine::FormatText(text::CommandLineNotASwitch, {argument(0)});
    case CommandLineError::Kind::MissingValue: return engine::FormatText(text::CommandLineMissingValue, {argument(0)});
    case CommandLineError::Kind::UnexpectedValue:
        return engine::FormatText(text::CommandLineUnexpectedValue, {argument(0)});
    case CommandLineError::Kind::Repeated: return engine::FormatText(text::CommandLineRepeated, {argument(0)});
    case CommandLineError::Kind::TwoActions:
        return engine::FormatText(text::CommandLineTwoActions, {argument(0), argument(1)});
    case CommandLineError::Kind::QuoteInValue:
        return engine::FormatText(text::CommandLineQuoteInValue, {argument(0), argument(1)});
    case CommandLineError::Kind::SwitchInOpenQuote:
        return engine::FormatText(text::CommandLineSwitchInOpenQuote, {argument(0), argument(1)});
    case CommandLineError::Kind::NoAction: break;
    }
    return text::CommandLineNoAction;
}

std::vector<std::string> UsageLines() {
    return {text::Usage1, text::Usage2, text::Usage3, text::Usage4,
            text::Usage5, text::Usage6, text::Usage7, text::UsageAllowDowngrade,
            text::Usage8, text::Usage9, text::Usage10, text::UsageStatusNotCreatable};
}

int ExitCodeOf(engine::RunResult result) {
    switch (result) {
    case engine::RunResult::Succeeded:
    case engine::RunResult::NotInstalled: return kSuccess;
    case engine::RunResult::RestartRequired: return kRestartRequired;
    case engine::RunResult::SourceMissing: return kSourceMissing;
    case engine::RunResult::Failed: break;
    }
    return kFailed;
}

int ExitCodeOf(engine::InstallState state) {
    switch (state) {
    case engine::InstallState::Installed: return 0;
    case engine::InstallState::NotInstalled: return 1;
    case engine::InstallState::FileMissing: return 2;
    case engine::InstallState::NotCreatable: return 4;
    case engine::InstallState::Unverifiable: break;
    }
    return 3;
}

// Written out by hand: the C library's formatted printing would add much to
// the shipped program for one line.
std::string LogLine(const LocalTime& time, const std::string& utf8Line) {
    auto digits = [](int value, int count) {
        std::string text(static_cast<std::size_t>(count), '0');
        for (int i = count - 1; i >= 0 && value > 0; --i, value /= 10) text[static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
        return text;
    };
    return digits(time.year, 4) + '-' + digits(time.month, 2) + '-' + digits(time.day, 2) + ' ' + digits(time.hour, 2) +
           ':' + digits(time.minute, 2) + ':' + digits(time.second, 2) + ' ' + utf8Line + "\r\n";
}

}  // namespace unattended
