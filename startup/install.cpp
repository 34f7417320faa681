// Start-up and shut-down of the installer. Without arguments: the one window
// and its message loop, with OLE running for the whole life of the window.
// With switches: the unattended mode, which never makes the window. Started
// by itself to check that programs can create the component: that check's
// answer, and nothing else.
#include <windows.h>
#include <ole2.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "code_pages.h"
#include "command_line.h"
#include "creation_answer.h"
#include "creation_check.h"
#include "main.h"
#include "process_setup.h"
#include "give_way.h"
#include "unattended_run.h"

// What the C++ library calls when an exception is left uncaught (none is: the
// window catches every one). Its own version prints the exception's demangled
// type to the standard error a GUI program lacks, and its demangler alone would
// be a sixth of this program's size.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

namespace {

// Tab and Shift+Tab move through the shown page's controls, as in a dialog box.
// The wide calls: the window and its controls are Unicode windows.
void RunMessageLoop(HWND form) {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (IsDialogMessageW(form, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// The command line in UTF-8, whatever the ANSI code page can hold.
std::string CommandLineUtf8() { return engine::NarrowFrom(GetCommandLineW(), CP_UTF8); }

// The switches as given, for the log: the arguments after the program's name,
// quoted again where they hold a space.
std::string Switches(const std::vector<std::string>& arguments) {
    std::string switches;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool quote = argument.empty() || argument.find_first_of(" \t") != std::string::npos;
        switches += (i > 1 ? " " : "") + (quote ? "\"" + argument + "\"" : argument);
    }
    return switches;
}

// One window of the program at a time; the installer lock is the window's
// only at a click (main.cpp), so that an open window keeps no deployment
// waiting.
int RunWindow(HINSTANCE instance, int showCommand) {
    if (window::BringOwnWindowForward()) return unattended::kAnotherInstallerRunning;
    OleInitialize(nullptr);
    bool created;
    {
        TMainForm MainForm(instance);
        created = MainForm.Create();
        if (created) {
            MainForm.Show(showCommand);
            RunMessageLoop(MainForm.Handle());
        }
    }
    OleUninitialize();
    return created ? 0 : 1;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    bool quoteLeftOpen = false;
    const std::vector<std::string> arguments = unattended::SplitCommandLine(CommandLineUtf8(), &quoteLeftOpen);
    // The installer's own creation check, before the process is set up as
    // the installer's: it searches for DLLs as other programs do.
    if (arguments.size() == 3 && arguments[1] == engine::kCreationCheckArgument) {
        return creation_check::RunCreationCheck(arguments[2]);
    }
    engine::SetUpProcess();
    if (arguments.size() > 1) {
        const unattended::CommandLine commandLine = unattended::ParseCommandLine(
            std::vector<std::string>(arguments.begin() + 1, arguments.end()), quoteLeftOpen);
        return unattended::Run(commandLine, Switches(arguments));
    }
    return RunWindow(instance, showCommand);
}
