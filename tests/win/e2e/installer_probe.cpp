// Looks at an installer that is already running, for scripts/run.sh:
//   installer_probe state        waits for the state report, and where anything is
//                                registered for the lines of which programs can create
//                                it (each names Quessam.Torvelink), prints its lines
//   installer_probe geometry     prints the window's place as WIDTHxHEIGHT+LEFT+TOP
//   installer_probe click NAME   clicks a button by its control name, waits for its handler
//   installer_probe lines NAME   prints a memo's lines
//   installer_probe close        closes the window
// Text is printed in UTF-8. Exit code 1 when there is no installer or the
// command is not understood.
#include <windows.h>

#include <cstring>
#include <string>

#include "installer_driver.h"

namespace {

using window::ControlId;

struct NamedControl {
    const char* name;
    ControlId id;
};

const NamedControl Controls[] = {
    {"StateMemo", ControlId::StateMemo},         {"InstMemo", ControlId::InstMemo},
    {"InstallButton", ControlId::InstallButton}, {"UninstallButton", ControlId::UninstallButton},
    {"ExitButton", ControlId::ExitButton},       {"InstCloseButton", ControlId::InstCloseButton},
    {"InstBackButton", ControlId::InstBackButton},
};

bool Named(const char* name, ControlId* id) {
    for (const NamedControl& control : Controls) {
        if (std::strcmp(control.name, name) == 0) {
            *id = control.id;
            return true;
        }
    }
    return false;
}

// Straight to the handle: the bytes reach a Unix pipe unchanged.
void Print(const std::string& text) {
    DWORD written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void PrintLines(driver::Installer& installer, ControlId id) {
    for (const std::string& line : installer.Lines(id)) Print(driver::Utf8(line) + "\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    std::string command = argv[1];
    auto installer = driver::Installer::Find();
    if (!installer) {
        Print("no installer window\n");
        return 1;
    }
    ControlId id;
    if (command == "state") {
        const std::string notInstalled = driver::Ansi("まだインストールされていません。");
        auto complete = [&] {
            const std::vector<std::string> lines = installer->Lines(ControlId::StateMemo);
            if (lines.empty()) return false;
            if (lines.size() == 1 && lines[0] == notInstalled) return true;
            for (const std::string& line : lines) {
                if (line.find("Quessam.Torvelink") != std::string::npos) return true;
            }
            return false;
        };
        for (DWORD start = GetTickCount(); !complete() && GetTickCount() - start < driver::WaitLimitMs;) Sleep(10);
        PrintLines(*installer, ControlId::StateMemo);
    } else if (command == "geometry") {
        RECT frame;
        GetWindowRect(installer->Window(), &frame);
        Print(std::to_string(frame.right - frame.left) + "x" + std::to_string(frame.bottom - frame.top) + "+" +
              std::to_string(frame.left) + "+" + std::to_string(frame.top) + "\n");
    } else if (command == "click" && argc > 2 && Named(argv[2], &id)) {
        installer->Click(id);
        installer->Settle();
    } else if (command == "lines" && argc > 2 && Named(argv[2], &id)) {
        PrintLines(*installer, id);
    } else if (command == "close") {
        installer->PostToWindow(WM_CLOSE);
    } else {
        return 1;
    }
    return 0;
}
