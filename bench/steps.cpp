// Where the time of an unattended install and uninstall goes, step by step,
// under Wine: the lock, the log, each platform operation the procedures call
// (the copy, the holder search, the checks before a file goes, the listings
// of leftovers, the registry, the exports, the creation check's process, the
// deletion), and a process of install.exe that does nothing (its start and
// exit).
//
//   steps.exe [RUNS]
//
// Each run installs the sample component and uninstalls it again as
// `install.exe /install /quiet` and `/uninstall /quiet /log=...` do, in this
// process, with the same platform and the same unattended mode.
// Prints one line per step: name, median milliseconds per run, calls per run.
#include <windows.h>
#include <ole2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "creation_answer.h"
#include "creation_check.h"
#include "install.h"
#include "installer_lock.h"
#include "installer_view.h"
#include "server_identity.h"
#include "test_components.h"
#include "timing_platform.h"
#include "uninstall.h"
#include "unattended_output.h"
#include "win32_platform.h"

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "steps: %s\n", what.c_str());
    ExitProcess(1);
}

// Lines go nowhere: the log is timed on its own.
class SilentView : public engine::InstallerView {
public:
    void SelectPage(engine::Page) override {}
    void SetInstTitle(const std::string&) override {}
    engine::ReportLog& StateMemo() override { return log_; }
    engine::ReportLog& InstMemo() override { return log_; }
    engine::DowngradeAnswer AskDowngrade(const std::string&) override { return engine::DowngradeAnswer::Replace; }

private:
    class Nowhere : public engine::ReportLog {
    public:
        void Clear() override {}
        void Append(const std::string&) override {}
    } log_;
};

// Milliseconds to run `commandLine` to its end.
double TimeProcess(const std::string& commandLine) {
    DWORD exitCode = 1;
    const double start = bench::NowMs();
    if (!bench::RunToEnd(commandLine, INFINITE, &exitCode)) Fail("cannot run " + commandLine);
    return bench::NowMs() - start;
}

}  // namespace

int main(int argc, char** argv) {
    // The install's creation check starts this program again, as the
    // installer starts itself: it answers as the installer does.
    if (argc == 3 && std::strcmp(argv[1], engine::kCreationCheckArgument) == 0) {
        return creation_check::RunCreationCheck(argv[2]);
    }
    const int runs = argc > 1 ? std::atoi(argv[1]) : 15;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string folder = std::string(temp) + "install_steps";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string source = folder + "\\" + engine::ServerFileName;
    if (!CopyFileA(test_components::SampleServer, source.c_str(), FALSE)) Fail("cannot copy the sample component");
    SetCurrentDirectoryA(folder.c_str());
    const std::string log = folder + "\\uninstall.log";
    const std::string installer = std::string("\"") + INSTALLER_EXE + "\"";

    OleInitialize(nullptr);
    std::map<std::string, std::vector<double>> samples;
    std::map<std::string, int> calls;
    for (int run = 0; run <= runs; ++run) {
        engine::Win32Platform real;
        SilentView view;
        std::map<std::string, double> step;
        const engine::InstallOptions unattended{engine::FileInUse::SetAsideUntilRestart,
                                                engine::FailedRegistration::PutBackInstalled, std::nullopt};
        bench::TimingPlatform timedInstall(real);
        double start = bench::NowMs();
        if (engine::RunInstall(timedInstall, view, real.ReadSystemDirectory(), unattended) !=
            engine::RunResult::Succeeded) {
            Fail("the install failed");
        }
        step["install: the procedure (all)"] = bench::NowMs() - start;
        // A check that did not create the class timed something else.
        if (timedInstall.Checks() != std::vector{engine::CreationOutcome::Kind::Created}) {
            Fail("the install's creation check did not create the class");
        }

        bench::TimingPlatform timed(real);
        start = bench::NowMs();
        engine::InstallerLock lock;
        lock.Acquire();
        step["lock (taken)"] = bench::NowMs() - start;

        start = bench::NowMs();
        unattended::Output output;
        std::wstring realPath;
        std::string owner;
        output.OpenLog(std::wstring(log.begin(), log.end()), &realPath, &owner);
        output.LogLine("steps");
        step["log (opened, first line)"] = bench::NowMs() - start;

        start = bench::NowMs();
        if (engine::RunUninstall(timed, view, engine::FileInUse::SetAsideUntilRestart) != engine::RunResult::Succeeded) {
            Fail("the uninstall failed");
        }
        step["uninstall: the procedure (all)"] = bench::NowMs() - start;

        start = bench::NowMs();
        lock.Release();
        step["lock (let go)"] = bench::NowMs() - start;
        step["install.exe /? /quiet (start and exit)"] = TimeProcess(installer + " /? /quiet");

        if (run == 0) continue;  // warms the file cache
        for (const auto& [name, ms] : step) samples[name].push_back(ms);
        for (const auto& [procedure, platform] : {std::pair{"install: ", &timedInstall}, std::pair{"uninstall: ", &timed}}) {
            for (const auto& [name, record] : platform->Spending()) {
                samples[procedure + name].push_back(record.ms);
                calls[procedure + name] = record.calls;
            }
        }
    }
    OleUninitialize();
    DeleteFileA(log.c_str());
    DeleteFileA(source.c_str());
    RemoveDirectoryA(folder.c_str());

    for (auto& [name, values] : samples) {
        std::sort(values.begin(), values.end());
        const std::size_t middle = values.size() / 2;
        const double median = values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
        std::printf("%s\t%.2f\t%d\n", name.c_str(), median, calls.count(name) ? calls[name] : 1);
    }
    return 0;
}
