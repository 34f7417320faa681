/*
 * Loads a DLL, calls one of its two self-registration exports and turns the outcome into a bool
 * and a line of text. Both public functions go through one routine and differ by the constant
 * entry they pass, which pairs the export's name with its message endings. Ordinary failures come
 * back as false, but a fault inside the export leaves as an exception, so a caller has to be ready
 * for both.
 */
#include "self_registration.h"


#include "component_fault.h"
#include "load_failure.h"
#include "message_format.h"
#include "texts.h"

namespace engine {

namespace {

// The suffixes are appended straight to the path, so any space or punctuation between the two has
// to be in the text itself.
struct SelfRegistrationExport {
    const char* name;
    const char* missingSuffix;
    const char* failedSuffix;
};

constexpr SelfRegistrationExport kRegister{"DllRegisterServer", text::RegisterExportMissingSuffix,
                                           text::RegisterFailedSuffix};
constexpr SelfRegistrationExport kUnregister{"DllUnregisterServer", text::UnregisterExportMissingSuffix,
                                             text::UnregisterFailedSuffix};

bool CallSelfRegistration(Platform& platform, const SelfRegistrationExport& entry, const std::string& path,
                          std::string* message, std::string* reason) {
    std::unique_ptr<LoadedModule> module = platform.LoadModule(path);
    if (!module) {
        *message = path + text::CannotLoadSuffix;
        if (reason) *reason = ExplainLoadFailure(platform, path);
        return false;
    }
    ExportOutcome outcome = module->CallExport(entry.name);
    switch (outcome.kind) {
    case ExportOutcome::Kind::Missing:
        *message = path + entry.missingSuffix;
        return false;
    case ExportOutcome::Kind::Faulted: {
        std::string fault = FormatText(text::ComponentFaulted, {path, entry.name, Hex(outcome.faultCode, 8),
                                                                 Hex(outcome.faultAddress, 8)});
        module.reset();  // free the DLL before its fault leaves the procedure
        throw ComponentFault(fault);
    }
    case ExportOutcome::Kind::Returned:
        break;
    }
    // An HRESULT fails by its sign: S_FALSE (1) goes on to true, while E_FAIL (0x80004005) is
    // negative and stops here.
    if (outcome.hresult < 0) {
        *message = path + entry.failedSuffix;
        return false;
    }
    return true;
}

}  // namespace

bool CallDllRegisterServer(Platform& platform, const std::string& path, std::string* message, std::string* reason) {
    return CallSelfRegistration(platform, kRegister, path, message, reason);
}

bool CallDllUnregisterServer(Platform& platform, const std::string& path, std::string* message,
                             std::string* reason) {
    return CallSelfRegistration(platform, kUnregister, path, message, reason);
}

}  // namespace engine
