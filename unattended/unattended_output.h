// Where an unattended run's lines go: the log file (when asked for), the
// standard output (when the caller redirected it), and the one message box at
// the end (unless quiet). Lines come in code page 932, as the memos hold them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "log_file.h"

namespace unattended {

class Output {
public:
    Output();
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Opens the log at `fullPath` for appending, without following a link
    // (log_file.h): UTF-8 with a byte-order mark when the file is new, never
    // truncated. Others may read and append to it meanwhile (a second
    // installer giving way writes its line there too). *realPath: where the
    // file is; *owner: who owns a log refused as another user's. Any answer
    // but Opened leaves the run without a log.
    LogOpening OpenLog(const std::wstring& fullPath, std::wstring* realPath, std::string* owner);

    // Writes the line everywhere and keeps it for the message box.
    void Line(const std::string& ansi);
    // Writes the line to the log only (its first line, which names the run).
    void LogLine(const std::string& ansi);

    // The message box with every line, unless the run is quiet or nobody can
    // see it (a service's window station).
    void ShowAtTheEnd(bool quiet, bool failed) const;

private:
    HANDLE log_ = INVALID_HANDLE_VALUE;
    HANDLE standardOutput_ = INVALID_HANDLE_VALUE;  // only a file or a pipe
    UINT outputCodePage_ = CP_ACP;                   // the system's ANSI code page
    std::vector<std::string> lines_;
};

}  // namespace unattended
