#include "unattended_output.h"

#include "code_pages.h"
#include "command_line.h"
#include "texts.h"

namespace unattended {

using engine::NarrowFrom;
using engine::WideFromAnsi;

namespace {

void WriteAll(HANDLE file, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, nullptr) ||
            written == 0) {
            return;
        }
        done += written;
    }
}

}  // namespace

Output::Output() {
    // A window program has a standard output only where its caller redirected
    // it (cmd's "> file", a pipe of PowerShell or a deployment agent).
    HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    if (handle && handle != INVALID_HANDLE_VALUE) {
        const DWORD type = GetFileType(handle);
        if (type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE) {
            standardOutput_ = handle;
            outputCodePage_ = engine::SystemAnsiCodePage();
        }
    }
}

Output::~Output() {
    if (log_ != INVALID_HANDLE_VALUE) CloseHandle(log_);
}

LogOpening Output::OpenLog(const std::wstring& fullPath, std::wstring* realPath, std::string* owner) {
    engine::UniqueFile file;
    const LogOpening answer = OpenLogFile(fullPath, &file, realPath, owner);
    if (answer != LogOpening::Opened) return answer;
    log_ = file.Release();
    LARGE_INTEGER size;
    if (GetFileSizeEx(log_, &size) && size.QuadPart == 0) WriteAll(log_, "\xEF\xBB\xBF");
    return answer;
}

void Output::Line(const std::string& ansi) {
    lines_.push_back(ansi);
    // In the code page its reader on this system decodes it in: on a Japanese
    // Windows the line's own bytes; elsewhere what that code page can show.
    if (standardOutput_ != INVALID_HANDLE_VALUE) {
        WriteAll(standardOutput_, NarrowFrom(WideFromAnsi(ansi + "\r\n"), outputCodePage_));
    }
    LogLine(ansi);
}

void Output::LogLine(const std::string& ansi) {
    if (log_ == INVALID_HANDLE_VALUE) return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    WriteAll(log_, unattended::LogLine({now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond},
                                       NarrowFrom(WideFromAnsi(ansi), CP_UTF8)));
}

// A service's window station (a deployment agent under SYSTEM) shows nothing
// to anyone, nor does session 0 (a Group Policy startup script, psexec -s -i 0)
// since Windows Vista: a box there would only wait, unseen, until the agent
// gives up or the PC is turned off.
bool CanBeSeen() {
    DWORD session = 0;
    if (ProcessIdToSessionId(GetCurrentProcessId(), &session) && session == 0) return false;
    USEROBJECTFLAGS flags = {};
    DWORD needed = 0;
    if (!GetUserObjectInformationA(GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof flags, &needed)) return true;
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}

void Output::ShowAtTheEnd(bool quiet, bool failed) const {
    if (quiet || !CanBeSeen()) return;
    std::string message;
    for (const std::string& line : lines_) message += (message.empty() ? "" : "\r\n") + line;
    MessageBoxW(nullptr, WideFromAnsi(message).c_str(), WideFromAnsi(text::AppTitle).c_str(),
                MB_OK | MB_SETFOREGROUND | (failed ? MB_ICONERROR : MB_ICONINFORMATION));
}

}  // namespace unattended
