// What the installer's procedures write to: the window's two pages, the title
// over the result memo, and the two read-only memos; and who answers the one
// question an install may ask. The window implements it; tests record it.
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

// What an install does where the installed file is newer than the one it
// brings.
enum class DowngradeAnswer {
    Replace,        // installs the older file all the same
    KeepInstalled,  // keeps the newer file and has it register itself again
    ChangeNothing,  // stops, with nothing changed
};

class InstallerView {
public:
    virtual ~InstallerView() = default;
    virtual void SelectPage(Page page) = 0;
    virtual void SetInstTitle(const std::string& caption) = 0;
    virtual ReportLog& StateMemo() = 0;  // page Menu
    virtual ReportLog& InstMemo() = 0;   // page Execute
    // Asked during an install, before the installed file is replaced by an
    // older one: `question` names both files and their versions. The window
    // asks the user; an unattended run answers from its command line.
    virtual DowngradeAnswer AskDowngrade(const std::string& question) = 0;
};

}  // namespace engine
