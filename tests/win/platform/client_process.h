// Another program that uses the component: a client process that loads a DLL
// and holds it loaded, as programs on a working PC hold an installed COM
// server, until this object ends it.
#pragma once

#include <windows.h>

#include <string>

namespace platform_test {

class ClientProcess {
public:
    // Starts the client on the DLL at `path` (ANSI) and waits until it has
    // loaded it. Loaded() tells whether it did.
    explicit ClientProcess(const std::string& path);
    ~ClientProcess() { End(); }
    ClientProcess(const ClientProcess&) = delete;
    ClientProcess& operator=(const ClientProcess&) = delete;

    bool Loaded() const { return loaded_; }
    DWORD ProcessId() const { return processId_; }
    // Ends the client and waits until it is gone (its hold on the DLL with it).
    void End();

private:
    HANDLE process_ = nullptr;
    DWORD processId_ = 0;
    bool loaded_ = false;
};

}  // namespace platform_test
