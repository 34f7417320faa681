// The installer's platform operations on the real Win32 API: the wide ("W")
// calls, with the installer's strings converted between code page 932 and
// UTF-16 (code_pages.h), whatever the system's ANSI code page. On a Japanese
// Windows every string is what the ANSI calls would give; elsewhere a Japanese
// path is still a path, and one that 932 cannot hold is told as inexact.
#pragma once

#include <windows.h>

#include "platform.h"

namespace engine {

// Paths of MAX_PATH (260) characters or more are beyond the plain calls; when
// such a path is absolute (a drive letter or UNC), the file and module
// operations reach it through the "\\?\" prefix instead. The caller keeps its
// own string, so every text still names the path as given.
class Win32Platform : public Platform {
public:
    LeadBytes AnsiLeadBytes() const override;
    std::string ReadSystemDirectory() override;
    std::string ReadCurrentDirectory(bool* exact) override;
    bool FileExists(const std::string& path) override;
    bool CopyFileOver(const std::string& source, const std::string& destination) override;
    bool IsSameFile(const std::string& first, const std::string& second) override;
    bool RemoveFile(const std::string& path) override;
    StageResult StageCopy(const std::string& source, const std::string& staged) override;
    bool MoveReplacing(const std::string& from, const std::string& to) override;
    bool RenameFile(const std::string& from, const std::string& to) override;
    bool CanBeMoved(const std::string& path) override;
    bool CanBeDeletedNow(const std::string& path) override;
    bool DeleteAtRestart(const std::string& path) override;
    bool MoveAtRestart(const std::string& from, const std::string& to) override;
    // Read from the session manager's PendingFileRenameOperations (and
    // ...2), where MoveFileEx records them.
    AtNextStart FateAtNextStart(const std::string& path) override;
    void Pause(std::uint32_t milliseconds) override;
    // The Restart Manager's answer, checked against the modules of every
    // process where it finds nobody (Wine's always does).
    std::vector<FileHolder> FindHolders(const std::string& path) override;
    std::vector<std::string> ListFiles(const std::string& directory, const std::string& prefix) override;
    std::uint64_t UniqueNumber() override;

    // The DLL loads with its dependencies found in its own folder and the
    // system directory only, never in the current directory or the program's
    // folder, where a planted DLL could stand in for a system one. A relative
    // path or bare name (a registration may hold one) is first made full from
    // the current directory: it names the file that FileExists found there.
    std::unique_ptr<LoadedModule> LoadModule(const std::string& path) override;

    std::uint16_t ProcessMachine() const override;
    std::unique_ptr<DataFile> OpenDataFile(const std::string& path) override;
    bool IsModuleLoaded(const std::string& fileName) override;
    // The DLL's manifest (its resource 2, which the loader reads) made into
    // an activation context, as the loader makes it, and asked for the name.
    SideBySide SideBySideRedirection(const std::string& modulePath, const std::string& dllName) override;
    bool MachineVariable(const std::string& name, std::string* value, bool* exact) override;
    std::uint32_t LastLoadError() override { return lastLoadError_; }
    std::string SystemErrorText(std::uint32_t code) override;

    std::unique_ptr<RegistryKey> OpenMachineClassesKeyForRead(const std::string& subKey) override;
    std::uint16_t OtherBitnessMachine() override;
    std::string OtherBitnessSystemDirectory() override;
    std::unique_ptr<RegistryKey> OpenOtherViewClassesKeyForRead(const std::string& subKey) override;

    // This program started again to answer (creation_check.h).
    CreationOutcome CheckCreation() override;
    // An event that, once set, ends a creation check under way (Stopped): the
    // window's check runs while a click may want the file free at once.
    void SetStopEvent(HANDLE event) { stop_ = event; }

private:
    std::uint32_t lastLoadError_ = 0;
    int variableDepth_ = 0;  // machine variables expanded inside one another
    HANDLE stop_ = nullptr;
};

}  // namespace engine
