// The asking side of the creation check (creation_check.h): this program
// started again, its answer read from a pipe, its time bounded, and the
// process ended and waited for before the answer is given, so that nothing
// of the component stays loaded anywhere.
#include "creation_check.h"

#include <windows.h>

#include <string>

#include "file_helpers.h"
#include "kernel32_function.h"
#include "win32_handles.h"
#include "win32_platform.h"

namespace engine {

namespace {

// The start of a process is slow under Wine and slower under emulation: it
// has a generous limit of its own. The creation itself, a few seconds.
constexpr DWORD kStartLimitMs = 60000;
constexpr DWORD kCreationLimitMs = 5000;
// How long a process that was told to end may take to be gone.
constexpr DWORD kEndLimitMs = 30000;
constexpr DWORD kPollMs = 20;

struct HandleTraits {
    using Value = HANDLE;
    static Value Invalid() { return nullptr; }
    static void Close(Value value) { CloseHandle(value); }
};
using UniqueKernelObject = UniqueHandle<HandleTraits>;

std::wstring ThisProgram() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) return path.substr(0, length);
        path.resize(path.size() * 2);
    }
}

std::wstring SystemDirectory() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(folder, length) : std::wstring();
}

// The machine's own environment, as a service gets it (the system's
// variables only): the installer runs elevated, and the user's variables
// (PATH above all) are the user's to set without elevation.
class MachineEnvironment {
public:
    MachineEnvironment() {
        userenv_.Reset(LoadSystemLibrary(L"userenv.dll"));
        using Create = BOOL(WINAPI*)(void**, HANDLE, BOOL);
        auto create = userenv_ ? reinterpret_cast<Create>(reinterpret_cast<void (*)()>(
                                     GetProcAddress(userenv_.Get(), "CreateEnvironmentBlock")))
                               : nullptr;
        if (!create || !create(&block_, nullptr, FALSE)) {
            error_ = userenv_ && create ? GetLastError() : ERROR_PROC_NOT_FOUND;
            block_ = nullptr;
        }
    }
    ~MachineEnvironment() {
        if (!block_) return;
        using Destroy = BOOL(WINAPI*)(void*);
        auto destroy = reinterpret_cast<Destroy>(
            reinterpret_cast<void (*)()>(GetProcAddress(userenv_.Get(), "DestroyEnvironmentBlock")));
        if (destroy) destroy(block_);
    }
    MachineEnvironment(const MachineEnvironment&) = delete;
    MachineEnvironment& operator=(const MachineEnvironment&) = delete;

    void* Block() const { return block_; }
    DWORD Error() const { return error_; }

private:
    UniqueModule userenv_;
    void* block_ = nullptr;
    DWORD error_ = ERROR_SUCCESS;
};

// Only the pipe's end is inherited, not whatever else this process may
// inherit from its own parent (a deployment tool's redirected output).
class InheritOnly {
public:
    explicit InheritOnly(HANDLE handle) : handle_(handle) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(&storage_[0]);
        if (size && InitializeProcThreadAttributeList(list, 1, 0, &size)) {
            if (UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &handle_, sizeof handle_, nullptr,
                                          nullptr)) {
                list_ = list;
            } else {
                DeleteProcThreadAttributeList(list);
            }
        }
    }
    ~InheritOnly() {
        if (list_) DeleteProcThreadAttributeList(list_);
    }
    InheritOnly(const InheritOnly&) = delete;
    InheritOnly& operator=(const InheritOnly&) = delete;

    LPPROC_THREAD_ATTRIBUTE_LIST List() const { return list_; }

private:
    HANDLE handle_;
    std::string storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// The answering process, from its start to its end.
class AnsweringProcess {
public:
    // False, with the system's error, where it cannot be started.
    bool Start(HANDLE stop, DWORD* error) {
        stop_ = stop;
        const std::wstring program = ThisProgram();
        const std::wstring folder = SystemDirectory();
        MachineEnvironment environment;
        if (!environment.Block()) return Failed(environment.Error(), error);
        if (program.empty() || folder.empty()) return Failed(GetLastError(), error);

        SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
        HANDLE readEnd = nullptr, writeEnd = nullptr;
        if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0)) return Failed(GetLastError(), error);
        pipe_.Reset(readEnd);
        UniqueKernelObject answerEnd(writeEnd);
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

        const std::string handle = std::to_string(reinterpret_cast<std::uintptr_t>(writeEnd));
        std::wstring commandLine = L"\"" + program + L"\" ";
        for (const char* c = kCreationCheckArgument; *c; ++c) commandLine += static_cast<wchar_t>(*c);
        commandLine += L' ';
        commandLine.append(handle.begin(), handle.end());
        InheritOnly inherit(writeEnd);
        STARTUPINFOEXW startup = {};
        startup.StartupInfo.cb = sizeof startup;
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;  // none: the component's own output goes nowhere
        startup.lpAttributeList = inherit.List();
        DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED | CREATE_NO_WINDOW;
        if (inherit.List()) flags |= EXTENDED_STARTUPINFO_PRESENT;
        // Should the installer itself be ended meanwhile, its job ends the
        // check too: a factory that hangs holds the file no longer than the installer.
        job_.Reset(CreateJobObjectW(nullptr, nullptr));
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (job_) SetInformationJobObject(job_.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
        PROCESS_INFORMATION started = {};
        // Wine now and then fails a start inside itself, before any of the
        // program has run, under load (ERROR_INTERNAL_ERROR); Windows never
        // answers so. Tried again, twice.
        for (int attempt = 1;; ++attempt) {
            std::wstring line = commandLine;
            if (CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, TRUE, flags, environment.Block(),
                               folder.c_str(), &startup.StartupInfo, &started)) {
                break;
            }
            if (GetLastError() != ERROR_INTERNAL_ERROR || attempt == 3) return Failed(GetLastError(), error);
            Sleep(100);
        }
        process_.Reset(started.hProcess);
        UniqueKernelObject thread(started.hThread);
        // Inside a job that allows none of its own (Windows 7), it goes without.
        if (job_) AssignProcessToJobObject(job_.Get(), process_.Get());
        ResumeThread(thread.Get());
        return true;
    }

    CreationOutcome Answer() {
        CreationOutcome outcome;
        DWORD deadline = GetTickCount() + kStartLimitMs;
        bool creating = false, ended = false;
        for (;;) {
            CreationRecord record;
            while (NextRecord(&record)) {
                if (record.magic != kCreationRecordMagic) continue;
                if (record.step == CreationStep::AboutToCreate) {
                    creating = true;
                    deadline = GetTickCount() + kCreationLimitMs;
                    continue;
                }
                return Final(record);
            }
            if (ended) {
                DWORD exitCode = 0;
                GetExitCodeProcess(process_.Get(), &exitCode);
                outcome.kind = CreationOutcome::Kind::Ended;
                outcome.code = exitCode;
                return outcome;
            }
            const DWORD now = GetTickCount();
            if (static_cast<LONG>(deadline - now) <= 0) {
                if (!creating) {
                    outcome.code = ERROR_TIMEOUT;
                    return outcome;  // NotRun: it never got as far as the creation
                }
                outcome.kind = CreationOutcome::Kind::TimedOut;
                outcome.seconds = kCreationLimitMs / 1000;
                return outcome;
            }
            const HANDLE waits[] = {process_.Get(), stop_};
            const DWORD count = stop_ ? 2 : 1;
            const DWORD remaining = deadline - now;
            // The window's install asks on the window's own thread: its
            // messages are handled meanwhile, so that it is painted and
            // answers while a factory takes its seconds (its buttons take
            // no clicks during a run).
            const DWORD woken = MsgWaitForMultipleObjects(count, waits, FALSE, remaining < kPollMs ? remaining : kPollMs,
                                                          QS_ALLINPUT);
            if (woken == WAIT_OBJECT_0) {
                ended = true;  // what it wrote before it ended is read once more
            } else if (woken == WAIT_OBJECT_0 + 1 && stop_) {
                outcome.kind = CreationOutcome::Kind::Stopped;
                return outcome;
            } else if (woken == WAIT_OBJECT_0 + count) {
                HandleWaitingMessages();
            }
        }
    }

    // Ended and gone, whatever it was doing.
    ~AnsweringProcess() {
        if (!process_) return;
        TerminateProcess(process_.Get(), 1);
        WaitForSingleObject(process_.Get(), kEndLimitMs);
    }

private:
    static void HandleWaitingMessages() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // Left for the message loop, which ends on it.
                PostQuitMessage(static_cast<int>(message.wParam));
                return;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    static bool Failed(DWORD code, DWORD* error) {
        *error = code != ERROR_SUCCESS ? code : ERROR_GEN_FAILURE;
        return false;
    }

    bool NextRecord(CreationRecord* record) {
        DWORD available = 0;
        while (buffer_.size() < sizeof *record && PeekNamedPipe(pipe_.Get(), nullptr, 0, nullptr, &available, nullptr) &&
               available > 0) {
            char chunk[256];
            DWORD read = 0;
            if (!ReadFile(pipe_.Get(), chunk, available < sizeof chunk ? available : sizeof chunk, &read, nullptr) ||
                read == 0) {
                break;
            }
            buffer_.append(chunk, read);
        }
        if (buffer_.size() < sizeof *record) return false;
        memcpy(record, buffer_.data(), sizeof *record);
        buffer_.erase(0, sizeof *record);
        return true;
    }

    static CreationOutcome Final(const CreationRecord& record) {
        CreationOutcome outcome;
        outcome.hresult = record.hresult;
        outcome.code = record.code;
        outcome.address = record.address;
        switch (record.step) {
        case CreationStep::Created: outcome.kind = CreationOutcome::Kind::Created; break;
        case CreationStep::ProgIdUnknown: outcome.kind = CreationOutcome::Kind::ProgIdUnknown; break;
        case CreationStep::Failed: outcome.kind = CreationOutcome::Kind::Failed; break;
        case CreationStep::Faulted: outcome.kind = CreationOutcome::Kind::Faulted; break;
        case CreationStep::UsersOwnClasses: outcome.kind = CreationOutcome::Kind::UsersOwnClasses; break;
        case CreationStep::AboutToCreate: break;
        }
        return outcome;
    }

    HANDLE stop_ = nullptr;
    UniqueKernelObject job_;  // declared first: closed last, after the process is gone
    UniqueKernelObject pipe_;
    UniqueProcess process_;
    std::string buffer_;
};

}  // namespace

CreationOutcome Win32Platform::CheckCreation() {
    AnsweringProcess process;
    DWORD error = ERROR_SUCCESS;
    if (!process.Start(stop_, &error)) {
        CreationOutcome outcome;
        outcome.code = error;
        return outcome;
    }
    return process.Answer();
}

}  // namespace engine
