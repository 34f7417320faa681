#include "full_report.h"

#include "installer_view.h"
#include "state_report.h"
#include "win32_platform.h"

namespace window {

namespace {

// The procedures' view of the report: the state page's lines, and nothing else.
class LinesView : public engine::InstallerView {
public:
    void SelectPage(engine::Page) override {}
    void SetInstTitle(const std::string&) override {}
    engine::ReportLog& StateMemo() override { return memo_; }
    engine::ReportLog& InstMemo() override { return memo_; }
    engine::DowngradeAnswer AskDowngrade(const std::string&) override { return engine::DowngradeAnswer::ChangeNothing; }
    std::vector<std::string>& Lines() { return memo_.lines; }

private:
    struct Memo : engine::ReportLog {
        void Clear() override { lines.clear(); }
        void Append(const std::string& line) override { lines.push_back(line); }
        std::vector<std::string> lines;
    };
    Memo memo_;
};

}  // namespace

FullReport::FullReport() : stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

FullReport::~FullReport() {
    Stop();
    if (stop_) CloseHandle(stop_);
}

void FullReport::Start(HWND window, UINT doneMessage) {
    if (thread_ || !stop_) return;
    window_ = window;
    doneMessage_ = doneMessage;
    lines_.clear();
    ResetEvent(stop_);
    thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
}

void FullReport::Stop() {
    if (!thread_) return;
    SetEvent(stop_);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
    ++ticket_;
}

bool FullReport::Take(WPARAM ticket, std::vector<std::string>* lines) {
    if (!thread_ || ticket != ticket_) return false;
    // It posted its message as its last act.
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
    ++ticket_;
    if (lines_.empty()) return false;
    *lines = std::move(lines_);
    return true;
}

DWORD WINAPI FullReport::Run(void* parameter) {
    auto* report = static_cast<FullReport*>(parameter);
    try {
        engine::Win32Platform platform;
        platform.SetStopEvent(report->stop_);
        LinesView view;
        engine::ShowState(platform, view, engine::LocalCopyLine::Shown, engine::StateDetail::Full);
        if (WaitForSingleObject(report->stop_, 0) != WAIT_OBJECT_0) report->lines_ = std::move(view.Lines());
    } catch (...) {
        // Out of memory, say: the quick report stays as it is.
        report->lines_.clear();
    }
    PostMessageW(report->window_, report->doneMessage_, report->ticket_, 0);
    return 0;
}

}  // namespace window
