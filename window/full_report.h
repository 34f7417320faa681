// The state page's full report: the quick one (what start-up shows at once)
// and which programs can create the component, whose check runs a process of
// its own and may take seconds. Made on a thread of its own once the quick
// report shows, so that the window neither starts nor answers later for it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace window {

class FullReport {
public:
    FullReport();
    ~FullReport();
    FullReport(const FullReport&) = delete;
    FullReport& operator=(const FullReport&) = delete;

    // Starts the report; once it ends, `window` is posted `doneMessage`, its
    // wParam the ticket to Take it with. Nothing where one runs already.
    void Start(HWND window, UINT doneMessage);
    // Ends a report under way and waits until it, and the creation check's
    // process, have ended: nothing of the component stays loaded. Its message,
    // where it was posted already, is then Taken as nothing.
    void Stop();
    // The state page's lines, for the message with `ticket`; false for the
    // message of a report that was stopped, or that failed.
    bool Take(WPARAM ticket, std::vector<std::string>* lines);

private:
    static DWORD WINAPI Run(void* report);

    HANDLE stop_;
    HANDLE thread_ = nullptr;
    HWND window_ = nullptr;
    UINT doneMessage_ = 0;
    WPARAM ticket_ = 0;
    std::vector<std::string> lines_;  // written by the thread, read once it has ended
};

}  // namespace window
