// Stable control ids of the main window. The window's own code and the tests
// that drive the running program both find its controls by these ids.
#pragma once

namespace window {

// The main window's class name: the form's class, as a VCL program names it.
inline constexpr char MainWindowClass[] = "TMainForm";
inline constexpr wchar_t MainWindowClassWide[] = L"TMainForm";

// Ids start above IDOK/IDCANCEL, which the dialog manager sends for Enter and Esc.
enum class ControlId : int {
    Form = 0,  // the main window itself, as a parent in the layout table
    Image1 = 100,
    Label2,
    Panel1,
    Notebook1,
    MenuPage,     // page 0 "Menu" of Notebook1
    ExecutePage,  // page 1 "Execute" of Notebook1
    Label1,
    StateMemo,
    InstallButton,
    UninstallButton,
    ExitButton,
    InstTitleLabel,
    InstMemo,
    InstCloseButton,
    InstBackButton,
};

}  // namespace window
