// The machines the engine tests start from, and names for what they hold.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fake_platform.h"
#include "install.h"
#include "program_image.h"

namespace machines {

constexpr std::int32_t kSOk = 0;
constexpr std::int32_t kSFalse = 1;
constexpr std::int32_t kEFail = static_cast<std::int32_t>(0x80004005u);

constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegExpandSz = 2;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;

inline const std::string kClassId = "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}";
inline const std::string kServerKey = "CLSID\\" + kClassId + "\\InprocServer32";
inline const std::string kSetupDir = "C:\\setup";
inline const std::string kLocalCopy = "C:\\setup\\quesvel.dll";
inline const std::string kSystemDir = "C:\\WINDOWS\\system32";
inline const std::string kInstalledCopy = "C:\\WINDOWS\\system32\\quesvel.dll";

// A DLL whose self-registration exports both return `hresult`. With a success
// code they do their work first, as the sample component does (see
// fake::SampleComponent); with a failure code they do nothing.
inline fake::ModuleScript Answering(std::int32_t hresult) {
    if (hresult >= 0) {
        fake::ModuleScript script = fake::SampleComponent(kClassId);
        script.exports["DllRegisterServer"].outcome.hresult = hresult;
        script.exports["DllUnregisterServer"].outcome.hresult = hresult;
        return script;
    }
    fake::ModuleScript script;
    script.exports["DllRegisterServer"] = fake::Returns(hresult);
    script.exports["DllUnregisterServer"] = fake::Returns(hresult);
    return script;
}

// The bytes of a DLL for the 32-bit installer with a version resource of
// that version: DllOfVersion(2, 1, 0, 5).
inline std::string DllOfVersion(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
    return fake::ProgramImage({0x014C, true, false, {}, fake::Version(a, b, c, d)});
}

// A DLL with only the one export given.
inline fake::ModuleScript WithOnly(const std::string& exportName, const fake::ExportScript& script) {
    fake::ModuleScript module;
    module.exports[exportName] = script;
    return module;
}

// The registry as a DLL's own registration leaves it: the ProgID and the class's
// InprocServer32 default value holding `data` as REG_SZ.
inline void RegisterServerAs(fake::FakePlatform& machine, const std::string& data, std::uint32_t type = kRegSz) {
    machine.RegisterProgId("Quessam.Torvelink", kClassId);
    machine.SetDefaultValue(kServerKey, type, data);
}

// Started from C:\setup, with C:\WINDOWS\system32 as the system directory and
// nothing installed or registered.
inline void StartInSetup(fake::FakePlatform& machine) {
    machine.SetCurrentDirectory(kSetupDir);
    machine.SetSystemDirectory(kSystemDir);
    machine.AddDirectory(kSetupDir);
    machine.AddDirectory(kSystemDir);
}

// A working installation: the sample registered from the system directory
// (with bytes of its own), and a newer quesvel.dll in C:\setup to install from.
inline void WorkingInstallation(fake::FakePlatform& machine) {
    StartInSetup(machine);
    machine.AddModule(kInstalledCopy, Answering(kSOk), fake::ProgramImage({0x014C, true, false, {"kernel32.dll"}}));
    RegisterServerAs(machine, kInstalledCopy + '\0');
    machine.AddModule(kLocalCopy, Answering(kSOk));
    machine.AddLoadedSystemModule("kernel32.dll");
}

// The install as the window (Refuse: the copy stays where its registration
// fails) or the unattended runs (SetAsideUntilRestart: the machine goes back
// as it was) run it.
inline engine::InstallOptions InstallAs(engine::FileInUse inUse) {
    engine::InstallOptions options;
    options.inUse = inUse;
    if (inUse == engine::FileInUse::SetAsideUntilRestart) {
        options.failedRegistration = engine::FailedRegistration::PutBackInstalled;
    }
    return options;
}

// client.exe, process 4242, has the installed copy loaded.
inline void HeldByAClient(fake::FakePlatform& machine) { machine.HoldLoaded(kInstalledCopy, "client.exe", 4242); }

// The names the installer set files aside as: its renames to a
// ~quesvel-....old name that succeeded, as it passed them, in order.
inline std::vector<std::string> SetAsideNames(const fake::FakePlatform& machine) {
    std::vector<std::string> names;
    for (const fake::Action& renamed : machine.ActionsOf(fake::Action::Kind::Rename)) {
        if (renamed.succeeded && renamed.argument.find(".old") != std::string::npos) names.push_back(renamed.argument);
    }
    return names;
}

// The last of them; empty for none.
inline std::string SetAsideName(const fake::FakePlatform& machine) {
    const std::vector<std::string> names = SetAsideNames(machine);
    return names.empty() ? std::string() : names.back();
}

// Expected lines with {aside} replaced by the last of those names, and
// {aside 1} by the first.
inline std::vector<std::string> WithSetAsideName(const fake::FakePlatform& machine,
                                                 const std::vector<std::string>& lines) {
    const std::vector<std::string> names = SetAsideNames(machine);
    const std::pair<std::string, std::string> places[] = {
        {"{aside}", names.empty() ? std::string() : names.back()},
        {"{aside 1}", names.empty() ? std::string() : names.front()}};
    std::vector<std::string> filled;
    for (std::string line : lines) {
        for (const auto& [place, name] : places) {
            const std::size_t at = line.find(place);
            if (at != std::string::npos) line.replace(at, place.size(), name);
        }
        filled.push_back(line);
    }
    return filled;
}

}  // namespace machines
