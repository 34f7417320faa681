// The unattended mode's command line: how it is split into arguments, which
// switches it takes, what is wrong with one, and the exit codes and log lines
// a deployment tool reads.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "command_line.h"
#include "expected_text.h"

namespace {

using unattended::Action;
using unattended::CommandLine;
using unattended::CommandLineError;
using Args = std::vector<std::string>;

struct SplitCase {
    const char* line;
    Args arguments;  // the program's name first
    bool quoteLeftOpen = false;
};

std::ostream& operator<<(std::ostream& out, const SplitCase& c) { return out << c.line; }

// As the C runtime of Windows programs splits a command line (and as
// CreateProcess callers, cmd and PowerShell quote for it).
TEST(CommandLineTest, IsSplitAsWindowsProgramsSplitIt) {
    const SplitCase cases[] = {
        {"install.exe", {"install.exe"}},
        {"\"C:\\Program Files\\Torvelink\\install.exe\" /install",
         {"C:\\Program Files\\Torvelink\\install.exe", "/install"}},
        {"install.exe  /install\t/quiet  ", {"install.exe", "/install", "/quiet"}},
        {"install.exe /log=\"C:\\ログ フォルダ\\a.log\"", {"install.exe", "/log=C:\\ログ フォルダ\\a.log"}},
        {"install.exe /log \"C:\\a b\\x.log\" /quiet", {"install.exe", "/log", "C:\\a b\\x.log", "/quiet"}},
        {"install.exe \"\"", {"install.exe", ""}},
        // Backslashes are literal but before a quote: 2n give n and the quote
        // groups, 2n+1 give n and a literal quote.
        {"install.exe C:\\dir\\ x", {"install.exe", "C:\\dir\\", "x"}},
        {"install.exe \"C:\\dir\\\\\" x", {"install.exe", "C:\\dir\\", "x"}},
        {"install.exe a\\\"b", {"install.exe", "a\"b"}},
        {"install.exe a\\\\\\\"b", {"install.exe", "a\\\"b"}},
        {"install.exe \"a\"\"b\" c", {"install.exe", "a\"b", "c"}},
        {"install.exe a\"b c\"d", {"install.exe", "ab cd"}},
        // The program's name keeps its backslashes; a quote ends it.
        {"\"C:\\x\\\"install.exe /status", {"C:\\x\\", "install.exe", "/status"}},
        // A quote never closed holds the rest of the line, and says so.
        {"install.exe /log=\"C:\\Logs\\x.log /quiet", {"install.exe", "/log=C:\\Logs\\x.log /quiet"}, true},
        {"install.exe /source \"C:\\dir\\\" /quiet", {"install.exe", "/source", "C:\\dir\" /quiet"}, true},
        {"install.exe /log=\"C:\\x.log\"\"", {"install.exe", "/log=C:\\x.log\""}, true},
    };
    for (const SplitCase& c : cases) {
        bool quoteLeftOpen = !c.quoteLeftOpen;
        EXPECT_EQ(unattended::SplitCommandLine(c.line, &quoteLeftOpen), c.arguments) << c;
        EXPECT_EQ(quoteLeftOpen, c.quoteLeftOpen) << c;
    }
}

struct ParseCase {
    const char* name;
    Args arguments;  // after the program's name
    Action action;
    bool quiet;
    const char* log;     // null: none
    const char* source;  // null: none
    std::optional<CommandLineError::Kind> error;
    Args errorArguments;
    bool allowDowngrade = false;
    bool quoteLeftOpen = false;  // as SplitCommandLine tells it
};

void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class ParseCommandLineTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLineTest, ReadsTheSwitches) {
    const ParseCase& c = GetParam();
    const CommandLine parsed = unattended::ParseCommandLine(c.arguments, c.quoteLeftOpen);
    EXPECT_EQ(parsed.action, c.action);
    EXPECT_EQ(parsed.quiet, c.quiet);
    EXPECT_EQ(parsed.log, c.log ? std::optional<std::string>(c.log) : std::nullopt);
    EXPECT_EQ(parsed.source, c.source ? std::optional<std::string>(c.source) : std::nullopt);
    EXPECT_EQ(parsed.allowDowngrade, c.allowDowngrade);
    ASSERT_EQ(parsed.error.has_value(), c.error.has_value());
    if (c.error) {
        EXPECT_EQ(parsed.error->kind, *c.error);
        EXPECT_EQ(parsed.error->arguments, c.errorArguments);
    }
}

using Kind = CommandLineError::Kind;

INSTANTIATE_TEST_SUITE_P(
    Switches, ParseCommandLineTest,
    testing::Values(
        ParseCase{"NoArgumentsIsTheWindow", {}, Action::None, false, nullptr, nullptr, std::nullopt, {}},
        ParseCase{"Install", {"/install"}, Action::Install, false, nullptr, nullptr, std::nullopt, {}},
        ParseCase{"AnyCaseEitherPrefix", {"-UnInstall", "/Q"}, Action::Uninstall, true, nullptr, nullptr, std::nullopt, {}},
        ParseCase{"EveryQuietSpelling", {"/status", "/qn", "-s", "/VERYSILENT", "/quiet"}, Action::Status, true, nullptr,
                  nullptr, std::nullopt, {}},
        ParseCase{"HelpEitherWay", {"-?"}, Action::Help, false, nullptr, nullptr, std::nullopt, {}},
        ParseCase{"HelpByName", {"/HELP"}, Action::Help, false, nullptr, nullptr, std::nullopt, {}},
        ParseCase{"ValueAfterEquals", {"/install", "/log=C:\\ログ\\a.log"}, Action::Install, false, "C:\\ログ\\a.log",
                  nullptr, std::nullopt, {}},
        ParseCase{"ValueAfterColon", {"/install", "/LOG:C:\\a.log", "/source:D:\\配布"}, Action::Install, false,
                  "C:\\a.log", "D:\\配布", std::nullopt, {}},
        ParseCase{"ValueAsTheNextArgument", {"/source", "C:\\a b", "/install", "/log", "x.log"}, Action::Install, false,
                  "x.log", "C:\\a b", std::nullopt, {}},
        // "C:\dir\" quoted leaves a quote at the end, which no path holds.
        ParseCase{"QuoteLeftByAFinalBackslash", {"/install", "/source=C:\\dir\\\""}, Action::Install, false, nullptr,
                  "C:\\dir\\", std::nullopt, {}},
        ParseCase{"NoRestartIsAccepted", {"/install", "/norestart"}, Action::Install, false, nullptr, nullptr,
                  std::nullopt, {}},
        ParseCase{"AllowDowngrade", {"/install", "-AllowDowngrade", "/q"}, Action::Install, true, nullptr, nullptr,
                  std::nullopt, {}, true},
        ParseCase{"AllowDowngradeTakesNoValue", {"/install", "/allowdowngrade=yes"}, Action::Install, false, nullptr,
                  nullptr, Kind::UnexpectedValue, {"/allowdowngrade=yes"}},
        ParseCase{"SameActionTwice", {"/install", "-INSTALL"}, Action::Install, false, nullptr, nullptr, std::nullopt, {}},
        ParseCase{"UnknownSwitch", {"/install", "/force"}, Action::Install, false, nullptr, nullptr, Kind::UnknownSwitch,
                  {"/force"}},
        ParseCase{"PrefixOfASwitchIsNoSwitch", {"/inst"}, Action::None, false, nullptr, nullptr, Kind::UnknownSwitch,
                  {"/inst"}},
        ParseCase{"WordThatIsNoSwitch", {"/install", "now"}, Action::Install, false, nullptr, nullptr, Kind::NotASwitch,
                  {"now"}},
        ParseCase{"MissingValueAtTheEnd", {"/install", "/log"}, Action::Install, false, nullptr, nullptr,
                  Kind::MissingValue, {"/log"}},
        ParseCase{"MissingValueBeforeASwitch", {"/log", "/install"}, Action::Install, false, nullptr, nullptr,
                  Kind::MissingValue, {"/log"}},
        ParseCase{"EmptyValue", {"/install", "/source="}, Action::Install, false, nullptr, nullptr, Kind::MissingValue,
                  {"/source="}},
        ParseCase{"ValueWhereNoneGoes", {"/install=yes"}, Action::None, false, nullptr, nullptr, Kind::UnexpectedValue,
                  {"/install=yes"}},
        ParseCase{"LogTwice", {"/install", "/log=a.log", "-Log:b.log"}, Action::Install, false, "a.log", nullptr,
                  Kind::Repeated, {"-Log"}},
        ParseCase{"TwoActions", {"/install", "/Uninstall"}, Action::Install, false, nullptr, nullptr, Kind::TwoActions,
                  {"/install", "/Uninstall"}},
        ParseCase{"HelpWithAnAction", {"/?", "/status"}, Action::Help, false, nullptr, nullptr, Kind::TwoActions,
                  {"/?", "/status"}},
        ParseCase{"NoAction", {"/quiet", "/log=a.log"}, Action::None, true, "a.log", nullptr, Kind::NoAction, {}},
        // The first mistake is told; a /quiet after it still keeps every box away.
        ParseCase{"QuietAfterAMistake", {"/instal", "/force", "/quiet"}, Action::None, true, nullptr, nullptr,
                  Kind::UnknownSwitch, {"/instal"}},
        ParseCase{"EmptyArgument", {""}, Action::None, false, nullptr, nullptr, Kind::NotASwitch, {""}},
        // "C:\dir\" /quiet: the final backslash makes the quote literal, and
        // the rest of the line is the value. Wrong, and still quiet.
        ParseCase{"QuoteSwallowsTheRest", {"/install", "/source", "C:\\dir\" /quiet"}, Action::Install, true, nullptr,
                  nullptr, Kind::QuoteInValue, {"/source", "C:\\dir\" /quiet"}},
        // /log="C:\Logs\x.log /quiet with its closing quote forgotten: the
        // log would be a file of that odd name. Told, and still no box.
        ParseCase{"OpenQuoteSwallowsQuiet", {"/install", "/log=C:\\Logs\\x.log /quiet"}, Action::Install, true,
                  nullptr, nullptr, Kind::SwitchInOpenQuote, {"/log", "C:\\Logs\\x.log /quiet"}, false, true},
        ParseCase{"OpenQuoteSwallowsAnAction", {"/install", "/source", "D:\\配布 /uninstall"}, Action::Install, false,
                  nullptr, nullptr, Kind::SwitchInOpenQuote, {"/source", "D:\\配布 /uninstall"}, false, true},
        ParseCase{"OpenQuoteSwallowsASwitchWithItsValue", {"/install", "/source=D:\\a /log=x.log"}, Action::Install,
                  false, nullptr, nullptr, Kind::SwitchInOpenQuote, {"/source", "D:\\a /log=x.log"}, false, true},
        // Left open at the end with no switch in it: read as if closed.
        ParseCase{"OpenQuoteAtTheEnd", {"/install", "/quiet", "/log=C:\\Logs\\x.log"}, Action::Install, true,
                  "C:\\Logs\\x.log", nullptr, std::nullopt, {}, false, true},
        // A '-' word may be part of a folder's name: the value stands.
        ParseCase{"OpenQuoteAroundADashWord", {"/install", "/source", "C:\\Tools -s"}, Action::Install, false, nullptr,
                  "C:\\Tools -s", std::nullopt, {}, false, true},
        // A closed quote may hold anything a path holds.
        ParseCase{"ClosedQuoteWithASlashWord", {"/install", "/log=C:\\a /b.log"}, Action::Install, false,
                  "C:\\a /b.log", nullptr, std::nullopt, {}},
        // A folder may be named so; only '/' never stands in a name.
        ParseCase{"FolderNamedLikeADashSwitch", {"/install", "/source=C:\\Tools -s"}, Action::Install, false, nullptr,
                  "C:\\Tools -s", std::nullopt, {}}),
    [](const testing::TestParamInfo<ParseCase>& p) { return std::string(p.param.name); });

TEST(CommandLineTest, ErrorLinesNameWhatIsWrong) {
    using unattended::ErrorLine;
    EXPECT_EQ(ErrorLine(Kind::UnknownSwitch, {"/force"}), Cp932("コマンドラインの誤り: /force は使えないスイッチです。"));
    EXPECT_EQ(ErrorLine(Kind::TwoActions, {"/install", "/uninstall"}),
              Cp932("コマンドラインの誤り: /install と /uninstall は同時に指定できません。"));
    EXPECT_EQ(ErrorLine(Kind::NoAction, {}),
              Cp932("コマンドラインの誤り: /install、/uninstall、/status のどれか一つを指定してください。"));
    EXPECT_EQ(ErrorLine(Kind::QuoteInValue, {"/source", "C:\\dir\" /quiet"}),
              Cp932("コマンドラインの誤り: /source の値 C:\\dir\" /quiet に引用符 (\") が含まれています。"
                    "フォルダ名の最後の \\ の直後に \" を書かないでください。"));
    EXPECT_EQ(ErrorLine(Kind::SwitchInOpenQuote, {"/log", "C:\\Logs\\x.log /quiet"}),
              Cp932("コマンドラインの誤り: /log の値 C:\\Logs\\x.log /quiet には、閉じていない引用符 (\") のために"
                    "後ろのスイッチまで含まれています。値を囲む引用符を閉じてください。"));
    EXPECT_EQ(unattended::UsageLines().size(), 12u);
    EXPECT_EQ(unattended::UsageLines()[11],
              Cp932("/status の終了コード 4: インストールされているが、インストーラと同じビット数のプログラムから "
                    "Quessam.Torvelink を作成できない"));
    EXPECT_EQ(unattended::UsageLines()[7],
              Cp932("  /allowdowngrade   インストール済みの quesvel.dll のほうが新しくても、古いもので置き換えます。"));
    EXPECT_EQ(unattended::UsageLines()[0],
              Cp932("使い方: install.exe /install | /uninstall | /status [/quiet] [/log=ファイル] [/source=フォルダ] "
                    "[/allowdowngrade] [/norestart]"));
}

TEST(CommandLineTest, ExitCodesAreThoseDeploymentToolsRead) {
    using engine::InstallState;
    using engine::RunResult;
    using unattended::ExitCodeOf;
    EXPECT_EQ(ExitCodeOf(RunResult::Succeeded), 0);
    EXPECT_EQ(ExitCodeOf(RunResult::NotInstalled), 0);  // the wanted state holds
    EXPECT_EQ(ExitCodeOf(RunResult::SourceMissing), 1619);
    EXPECT_EQ(ExitCodeOf(RunResult::Failed), 1603);
    EXPECT_EQ(ExitCodeOf(InstallState::Installed), 0);
    EXPECT_EQ(ExitCodeOf(InstallState::NotInstalled), 1);
    EXPECT_EQ(ExitCodeOf(InstallState::FileMissing), 2);
    EXPECT_EQ(ExitCodeOf(InstallState::Unverifiable), 3);
    EXPECT_EQ(ExitCodeOf(InstallState::NotCreatable), 4);
}

TEST(CommandLineTest, LogLinesStartWithTheLocalDateAndTime) {
    EXPECT_EQ(unattended::LogLine({2026, 12, 5, 3, 4, 7}, "終了コード: 0"), "2026-12-05 03:04:07 終了コード: 0\r\n");
    EXPECT_EQ(unattended::LogLine({2026, 12, 15, 13, 45, 0}, ""), "2026-12-15 13:45:00 \r\n");
}

}  // namespace
