// The unattended mode: the installer's procedures run with their lines going
// to a log, the standard output and one message box at the end (or nowhere
// to be seen, with /quiet), and their outcome returned as the process's exit
// code, for deployment tools that start the program with switches and no one
// at the screen. The main window is never made.
#pragma once

#include "command_line.h"

namespace unattended {

// Runs what the command line asks and returns the process's exit code.
// `switches`: the command line as given after the program's name (UTF-8),
// named in the log's first line.
int Run(const CommandLine& commandLine, const std::string& switches);

}  // namespace unattended
