// What the installer's procedures write to: the window's two pages, the title
// over the result memo, and the two read-only memos. The window implements it;
// tests record it.
#pragma once

#include <string>

namespace engine {

enum class Page { Menu = 0, Execute = 1 };

// The ordered lines of a read-only memo.
class ReportLog {
public:
    virtual ~ReportLog() = default;
    virtual void Clear() = 0;
    virtual void Append(const std::string& line) = 0;
};

class InstallerView {
public:
    virtual ~InstallerView() = default;
    virtual void SelectPage(Page page) = 0;
    virtual void SetInstTitle(const std::string& caption) = 0;
    virtual ReportLog& StateMemo() = 0;  // page Menu
    virtual ReportLog& InstMemo() = 0;   // page Execute
};

}  // namespace engine
