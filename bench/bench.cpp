// Times install.exe under Wine against what a user would otherwise have:
//   start-up    install.exe until its state memo holds the report, against the
//               floor program (one window, one filled EDIT) timed the same way;
//   install     the click on インストールする until 正常にインストールできました。,
//               against `cmd /c copy` of quesvel.dll into the system directory
//               followed by `regsvr32 /s` on the copy;
//   uninstall   the click on アンインストールする until 正常にアンインストールできました。,
//               against `regsvr32 /u /s` followed by `cmd /c del`;
//   unattended  `install.exe /install /quiet` and `install.exe /uninstall /quiet`
//               as whole processes, from start to exit, against the same two
//               pairs of commands.
// Each run is a fresh process of each program; after every run the component's
// registration and its copy in the system directory are removed again.
//
//   bench.exe [RUNS [INSTALLER [unattended]]]
//       RUNS measured runs (default 15) after one warm-up run; INSTALLER, when
//       given and not "-", is timed instead of this build's install.exe (to
//       compare a variant); "unattended": only the unattended runs and their
//       commands, no window (qemu's emulation of i386 crashes in the window's)
//
// Prints one line per series: name, median, min, max (milliseconds) and every
// sample, separated by tabs; progress goes to the standard error.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "floor.h"
#include "installer_driver.h"
#include "processes.h"
#include "server_identity.h"
#include "test_components.h"
#include "texts.h"

namespace {

using window::ControlId;

// How long any one step may take before the benchmark gives up.
constexpr DWORD LimitMs = 30000;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "bench: %s\n", what.c_str());
    std::fflush(stderr);
    ExitProcess(1);
}

// A path of the build tree as Windows sees it: Unix paths lie on drive Z:.
std::string WindowsPath(std::string path) {
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::string SystemDirectory() {
    char directory[MAX_PATH] = {};
    GetSystemDirectoryA(directory, MAX_PATH);
    return directory;
}

bool FileExists(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ProgIdRegistered() {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, engine::ServerProgID, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// The machine as before any install: no registration, no copy in the system directory.
void CleanMachine(const std::string& installedCopy) {
    driver::RemoveComponentRegistration();
    RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string("CLSID\\") + test_components::SampleClassId).c_str());
    DeleteFileA(installedCopy.c_str());
    if (ProgIdRegistered() || FileExists(installedCopy)) Fail("cannot clean the component's registration or copy");
}


// A program with a window, started by the benchmark.
struct Program {
    PROCESS_INFORMATION process = {};
    HWND window = nullptr;

    void Close(const char* name) {
        PostMessageA(window, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(process.hProcess, LimitMs) != WAIT_OBJECT_0) Fail(std::string(name) + " did not end");
        DWORD exitCode = 1;
        GetExitCodeProcess(process.hProcess, &exitCode);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        if (exitCode != 0) Fail(std::string(name) + " ended with exit code " + std::to_string(exitCode));
    }
};

// Milliseconds from starting `exe` (in `directory`) until its shown window of
// class `className` has the child `editId` holding `expected`. Both programs are
// timed by this one function: after the program's first wait for input, the
// edit is asked for its text every millisecond.
double TimeStartUp(const std::string& exe, const std::string& directory, const char* className, int editId,
                   const std::string& expected, Program* program) {
    std::string commandLine = "\"" + exe + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    double start = bench::NowMs();
    if (!CreateProcessA(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, directory.c_str(), &startup,
                        &program->process)) {
        Fail("cannot start " + exe + ": error " + std::to_string(GetLastError()));
    }
    WaitForInputIdle(program->process.hProcess, LimitMs);
    for (;;) {
        HWND window = driver::FindTopLevel(program->process.dwProcessId, className);
        HWND edit = window ? driver::FindDescendant(window, editId) : nullptr;
        if (edit && driver::WindowText(edit) == expected) {
            double end = bench::NowMs();
            program->window = window;
            return end - start;
        }
        if (bench::NowMs() - start > LimitMs) Fail(exe + " did not show its text");
        Sleep(1);
    }
}

// Clicks a button and returns the milliseconds until the memo's last line is
// `expected`. The click is sent, so it returns when the handler has; the memo's
// text is then read as a user would see it.
double TimeClick(driver::Installer& installer, ControlId button, const std::string& expected) {
    HWND control = installer.Control(button);
    if (!control) Fail("no button " + std::to_string(static_cast<int>(button)));
    double start = bench::NowMs();
    DWORD_PTR result;
    if (!SendMessageTimeoutA(control, BM_CLICK, 0, 0, SMTO_NORMAL, LimitMs, &result)) Fail("the click timed out");
    std::vector<std::string> lines = installer.Lines(ControlId::InstMemo);
    double end = bench::NowMs();
    if (lines.empty() || lines.back() != expected) {
        std::string report;
        for (const std::string& line : lines) report += "\n  " + driver::Utf8(line);
        Fail("the installer reported:" + report);
    }
    return end - start;
}

// Runs a command as a user would type it, and waits for it to succeed.
void RunCommand(const std::string& commandLine) {
    DWORD exitCode = 1;
    if (!bench::RunToEnd(commandLine, LimitMs, &exitCode)) Fail(commandLine + " did not start or end");
    if (exitCode != 0) Fail(commandLine + " ended with exit code " + std::to_string(exitCode));
}

struct Series {
    const char* name;
    std::vector<double> samples;

    double Median() const {
        std::vector<double> sorted = samples;
        std::sort(sorted.begin(), sorted.end());
        std::size_t middle = sorted.size() / 2;
        return sorted.size() % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    }
    double Min() const { return *std::min_element(samples.begin(), samples.end()); }
    double Max() const { return *std::max_element(samples.begin(), samples.end()); }
};

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::atoi(argv[1]) : 15;
    if (runs < 1) Fail("usage: bench.exe [RUNS [INSTALLER|- [unattended]]]");

    const std::string installerExe =
        WindowsPath(argc > 2 && std::string(argv[2]) != "-" ? argv[2] : INSTALLER_EXE);
    const bool unattendedOnly = argc > 3 && std::string(argv[3]) == "unattended";
    const std::string floorExe = WindowsPath(FLOOR_EXE);
    const std::string floorLikeExe = WindowsPath(FLOOR_LIKE_EXE);
    const std::string floorFormExe = WindowsPath(FLOOR_FORM_EXE);
    const std::string systemDir = SystemDirectory();
    const std::string installedCopy = systemDir + "\\" + engine::ServerFileName;
    const std::string cmd = "\"" + systemDir + "\\cmd.exe\"";
    const std::string regsvr32 = "\"" + systemDir + "\\regsvr32.exe\"";

    // The folder a user starts the installer from, holding the component.
    driver::ScratchFolder scratch;
    const std::string workDir = scratch.Path();
    const std::string source = workDir + "\\" + engine::ServerFileName;
    if (!CopyFileA(test_components::SampleServer, source.c_str(), FALSE)) Fail("cannot copy the sample component");

    Series startUp{"startup_installer", {}}, startUpFloor{"startup_floor", {}};
    Series startUpFloorLike{"startup_floorlike", {}}, startUpFloorForm{"startup_floorform", {}};
    Series install{"install_installer", {}}, installByHand{"install_regsvr32", {}};
    Series uninstall{"uninstall_installer", {}}, uninstallByHand{"uninstall_regsvr32", {}};
    Series quietInstall{"quietinstall_installer", {}}, quietUninstall{"quietuninstall_installer", {}};

    auto timeInstaller = [&](bool keep) {
        Program program;
        double startUpMs = TimeStartUp(installerExe, workDir, window::MainWindowClass,
                                       static_cast<int>(ControlId::StateMemo), text::NotInstalledYet, &program);
        auto installer = driver::Installer::Find();
        if (!installer || installer->Window() != program.window) Fail("cannot attach to install.exe's window");
        double installMs = TimeClick(*installer, ControlId::InstallButton, text::InstallSucceeded);
        if (!ProgIdRegistered() || !FileExists(installedCopy)) Fail("install.exe did not install the component");
        installer->Click(ControlId::InstBackButton);
        installer->Settle();
        double uninstallMs = TimeClick(*installer, ControlId::UninstallButton, text::UninstallSucceeded);
        if (ProgIdRegistered() || FileExists(installedCopy)) Fail("install.exe did not uninstall the component");
        installer.reset();
        program.Close("install.exe");
        CleanMachine(installedCopy);
        if (!keep) return;
        startUp.samples.push_back(startUpMs);
        install.samples.push_back(installMs);
        uninstall.samples.push_back(uninstallMs);
    };
    auto timeFloors = [&](bool keep) {
        for (auto [exe, series] : {std::pair{&floorLikeExe, &startUpFloorLike}, std::pair{&floorFormExe, &startUpFloorForm},
                                   std::pair{&floorExe, &startUpFloor}}) {
            Program program;
            double ms = TimeStartUp(*exe, workDir, floor_program::WindowClass, floor_program::EditId,
                                    text::NotInstalledYet, &program);
            program.Close("the floor program");
            if (keep) series->samples.push_back(ms);
        }
    };
    // Runs the commands that install, then those that uninstall, timing each
    // list and checking its effect on the machine; `who` names them in a failure.
    auto timeCommands = [&](const std::vector<std::string>& installing, const std::vector<std::string>& uninstalling,
                            const std::string& who, Series& installSeries, Series& uninstallSeries, bool keep) {
        double start = bench::NowMs();
        for (const std::string& command : installing) RunCommand(command);
        double installMs = bench::NowMs() - start;
        if (!ProgIdRegistered() || !FileExists(installedCopy)) Fail(who + " did not install the component");
        start = bench::NowMs();
        for (const std::string& command : uninstalling) RunCommand(command);
        double uninstallMs = bench::NowMs() - start;
        if (ProgIdRegistered() || FileExists(installedCopy)) Fail(who + " did not uninstall the component");
        CleanMachine(installedCopy);
        if (!keep) return;
        installSeries.samples.push_back(installMs);
        uninstallSeries.samples.push_back(uninstallMs);
    };
    // As a deployment tool runs it: a process of its own each, ended when the work is done.
    auto timeUnattended = [&](bool keep) {
        timeCommands({"\"" + installerExe + "\" /install /quiet \"/source=" + workDir + "\""},
                     {"\"" + installerExe + "\" /uninstall /quiet"}, "install.exe with switches", quietInstall,
                     quietUninstall, keep);
    };
    auto timeByHand = [&](bool keep) {
        timeCommands({cmd + " /c copy /y \"" + source + "\" \"" + installedCopy + "\"", regsvr32 + " /s \"" + installedCopy + "\""},
                     {regsvr32 + " /u /s \"" + installedCopy + "\"", cmd + " /c del \"" + installedCopy + "\""}, "regsvr32",
                     installByHand, uninstallByHand, keep);
    };

    CleanMachine(installedCopy);
    // Run 0 warms the file cache and is not counted. Each run alternates which of
    // a pair goes first, so that neither always follows the other.
    for (int run = 0; run <= runs; ++run) {
        bool keep = run > 0;
        if (run % 2) {
            if (!unattendedOnly) {
                timeFloors(keep);
                timeInstaller(keep);
            }
            timeUnattended(keep);
            timeByHand(keep);
        } else {
            timeByHand(keep);
            timeUnattended(keep);
            if (!unattendedOnly) {
                timeInstaller(keep);
                timeFloors(keep);
            }
        }
        if (keep && unattendedOnly) {
            std::fprintf(stderr, "bench: run %2d/%d  /quiet install %6.1f ms (by hand %6.1f)  uninstall %6.1f ms (by hand %6.1f)\n",
                         run, runs, quietInstall.samples.back(), installByHand.samples.back(),
                         quietUninstall.samples.back(), uninstallByHand.samples.back());
        } else if (keep) {
            std::fprintf(stderr,
                         "bench: run %2d/%d  start-up %6.1f ms (floor %6.1f, same window %6.1f, bare %6.1f)  "
                         "install %6.1f ms (by hand %6.1f, /quiet %6.1f)  uninstall %6.1f ms (by hand %6.1f, /quiet %6.1f)\n",
                         run, runs, startUp.samples.back(), startUpFloorLike.samples.back(),
                         startUpFloorForm.samples.back(), startUpFloor.samples.back(), install.samples.back(),
                         installByHand.samples.back(), quietInstall.samples.back(), uninstall.samples.back(),
                         uninstallByHand.samples.back(), quietUninstall.samples.back());
            std::fflush(stderr);
        }
    }

    for (const Series* series :
         {&startUp, &startUpFloorLike, &startUpFloorForm, &startUpFloor, &install, &installByHand, &uninstall, &uninstallByHand,
          &quietInstall, &quietUninstall}) {
        if (series->samples.empty()) continue;  // not timed in this set
        std::printf("%s\t%.1f\t%.1f\t%.1f\t", series->name, series->Median(), series->Min(), series->Max());
        for (std::size_t i = 0; i < series->samples.size(); ++i) {
            std::printf(i ? ",%.1f" : "%.1f", series->samples[i]);
        }
        std::printf("\n");
    }
    return 0;
}
