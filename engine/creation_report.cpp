#include "creation_report.h"

#include <string>

#include "environment.h"
#include "load_failure.h"
#include "message_format.h"
#include "path.h"
#include "program_file.h"
#include "server_identity.h"
#include "texts.h"

namespace engine {

namespace {

constexpr std::uint32_t kClassNotRegistered = 0x80040154;  // REGDB_E_CLASSNOTREG
constexpr std::uint32_t kClassNotAvailable = 0x80040111;   // CLASS_E_CLASSNOTAVAILABLE: no factory for the class
constexpr std::uint32_t kErrorInDll = 0x800401F9;          // CO_E_ERRORINDLL: no DllGetClassObject at all
constexpr std::uint32_t kWin32Facility = 0x80070000;       // HRESULT_FROM_WIN32: an error number of the system
// What the delay-load helper raises when the DLL it is to load is not found:
// VcppException(ERROR_SEVERITY_ERROR, ERROR_MOD_NOT_FOUND).
constexpr std::uint32_t kDelayLoadModuleNotFound = 0xC06D007E;

// What a bitness's programs can do, and why not.
struct Answer {
    enum class Kind {
        NothingRegistered,    // no class in that view at all
        Can,                  // in-process
        CanThroughSurrogate,  // out of process, in a DLL surrogate of that bitness
        Cannot,               // `reason` says why
        NotChecked,           // the check could not run: `reason` says why
        UsersOwnClasses,
        Untold,               // nothing to say that would hold (a path the ANSI code page cannot hold; a check stopped)
    };
    Kind kind;
    std::string reason;
};

bool IsThirtyTwoBit(std::uint16_t machine) { return machine == kMachineI386 || machine == kMachineArm; }
const char* Bits(std::uint16_t machine) { return IsThirtyTwoBit(machine) ? text::Bits32 : text::Bits64; }

std::string FailureReason(Platform& platform, std::uint32_t hresult, const std::string& path) {
    if (hresult == kClassNotRegistered) return text::ReasonNotRegistered;
    if (hresult == kClassNotAvailable || hresult == kErrorInDll) return text::ReasonNoClassFactory;
    // COM could not load the DLL (or one it needs): told as the install tells a load that failed.
    if ((hresult & 0xFFFF0000u) == kWin32Facility && !path.empty()) {
        return ExplainLoadError(platform, path, hresult & 0xFFFFu);
    }
    return FormatText(text::ReasonCreateFailed, {Hex(hresult, 8)});
}

// The installer's own bitness, asked of a program of that bitness.
Answer OwnAnswer(Platform& platform, const Registration* registration, Creation* creation) {
    *creation = Creation::NotAsked;
    if (!registration) return {Answer::Kind::NothingRegistered, text::ReasonNotRegistered};
    const std::string& path = registration->path;
    if (registration->pathExact && !platform.FileExists(path)) {
        return {Answer::Kind::Cannot, FormatText(text::ReasonFileMissing, {path})};
    }
    // Read as data only where the path names the file.
    const std::string file = registration->pathExact ? path : std::string();
    const CreationOutcome outcome = platform.CheckCreation();
    *creation = Creation::NotCreated;
    switch (outcome.kind) {
    case CreationOutcome::Kind::Created: *creation = Creation::Created; return {Answer::Kind::Can, {}};
    case CreationOutcome::Kind::ProgIdUnknown: return {Answer::Kind::Cannot, text::ReasonProgIdNotRegistered};
    case CreationOutcome::Kind::Failed:
        return {Answer::Kind::Cannot, FailureReason(platform, static_cast<std::uint32_t>(outcome.hresult), file)};
    case CreationOutcome::Kind::Faulted: {
        std::string missing;
        if (outcome.code == kDelayLoadModuleNotFound && !file.empty() && ExplainMissingDelayLoad(platform, file, &missing)) {
            return {Answer::Kind::Cannot, missing};
        }
        return {Answer::Kind::Cannot, FormatText(text::ReasonFaulted, {Hex(outcome.code, 8), Hex(outcome.address, 8)})};
    }
    case CreationOutcome::Kind::Ended:
        return {Answer::Kind::Cannot, FormatText(text::ReasonEnded, {Hex(outcome.code, 8)})};
    case CreationOutcome::Kind::TimedOut:
        return {Answer::Kind::Cannot, FormatText(text::ReasonTimedOut, {std::to_string(outcome.seconds)})};
    case CreationOutcome::Kind::UsersOwnClasses:
        *creation = Creation::Unknown;
        return {Answer::Kind::UsersOwnClasses, {}};
    case CreationOutcome::Kind::NotRun:
        *creation = Creation::Unknown;
        return {Answer::Kind::NotChecked, SystemErrorLine(platform, outcome.code)};
    case CreationOutcome::Kind::Stopped: break;
    }
    *creation = Creation::Unknown;
    return {Answer::Kind::Untold, {}};
}

// A string value of a key in the other bitness's view; false where it has none.
bool OtherViewDefaultValue(Platform& platform, const std::string& subKey, std::string* value, bool* exact,
                           bool* expandable) {
    auto key = platform.OpenOtherViewClassesKeyForRead(subKey);
    return key && ReadDefaultValueAsString(*key, value, exact, expandable);
}

// Whether the class is served out of process, in a DLL surrogate, for
// programs of the other bitness: its AppID names one, in the view that
// holds the class (that bitness's own, or where it has none, this one's,
// which COM then looks in for a server out of process).
bool ServedBySurrogate(Platform& platform, const std::string& classId) {
    const std::string classKey = "CLSID\\" + classId;
    const bool inOtherView = platform.OpenOtherViewClassesKeyForRead(classKey) != nullptr;
    auto open = [&](const std::string& subKey) {
        return inOtherView ? platform.OpenOtherViewClassesKeyForRead(subKey)
                           : platform.OpenMachineClassesKeyForRead(subKey);
    };
    auto key = open(classKey);
    std::string appId, canonical, surrogate;
    if (!key || !key->QueryNamedString("AppID", &appId) || !CanonicalClassId(appId, &canonical)) return false;
    auto application = open("AppID\\" + canonical);
    return application && application->QueryNamedString("DllSurrogate", &surrogate);
}

// The other bitness, from its registry view and the file it names there.
Answer OtherAnswer(Platform& platform, std::uint16_t machine, const Registration* registration) {
    std::string text, classId;
    bool exact = true, expandable = false;
    if (!(OtherViewDefaultValue(platform, std::string(ServerProgID) + "\\CLSID", &text, &exact, &expandable) &&
          exact && CanonicalClassId(text, &classId))) {
        if (!registration) return {Answer::Kind::NothingRegistered, text::ReasonNotRegistered};
        classId = registration->classId;
    }
    std::string path;
    Answer inProcess{Answer::Kind::Cannot, text::ReasonNotRegistered};
    if (OtherViewDefaultValue(platform, "CLSID\\" + classId + "\\InprocServer32", &path, &exact, &expandable)) {
        if (exact && expandable) path = ExpandMachineVariables(platform, path, &exact);
        if (!exact) return {Answer::Kind::Untold, {}};
        // Where that bitness's programs see their system directory, this
        // process sees its own: the file is read where it really is.
        const std::string systemDirectory = platform.ReadSystemDirectory();
        const std::string otherSystemDirectory = platform.OtherBitnessSystemDirectory();
        const LeadBytes leadBytes = platform.AnsiLeadBytes();
        const std::string file = IsAbsolutePath(path) ? PathForOtherBitness(path, systemDirectory, otherSystemDirectory, leadBytes)
                                                      : JoinPath(otherSystemDirectory, path, leadBytes);
        std::unique_ptr<DataFile> data = path.empty() ? nullptr : platform.OpenDataFile(file);
        const ProgramFile program = data ? ReadProgramFile(*data) : ProgramFile{};
        if (!data) {
            inProcess.reason = FormatText(text::ReasonFileMissing, {path});
        } else if (program.kind != ProgramFile::Kind::Dll) {
            inProcess.reason = FormatText(text::ReasonNotADll, {path});
        } else if (program.machine != machine) {
            inProcess.reason = FormatText(text::ReasonWrongMachine, {path, MachineName(program.machine)});
        } else {
            return {Answer::Kind::Can, {}};
        }
    }
    if (ServedBySurrogate(platform, classId)) return {Answer::Kind::CanThroughSurrogate, {}};
    return inProcess;
}

void AppendAnswer(ReportLog& memo, const char* bits, const Answer& answer) {
    switch (answer.kind) {
    case Answer::Kind::Can: memo.Append(FormatText(text::Creatable, {bits})); break;
    case Answer::Kind::CanThroughSurrogate: memo.Append(FormatText(text::CreatableThroughSurrogate, {bits})); break;
    case Answer::Kind::NothingRegistered:
    case Answer::Kind::Cannot: memo.Append(FormatText(text::NotCreatable, {bits, answer.reason})); break;
    case Answer::Kind::NotChecked: memo.Append(FormatText(text::CreationNotChecked, {bits, answer.reason})); break;
    case Answer::Kind::UsersOwnClasses: memo.Append(text::CreationUsersOwnClasses); break;
    case Answer::Kind::Untold: break;
    }
}

}  // namespace

Creation ReportCreation(Platform& platform, ReportLog& memo, const Registration* registration) {
    Creation creation = Creation::NotAsked;
    const std::uint16_t own = platform.ProcessMachine();
    const std::uint16_t other = platform.OtherBitnessMachine();
    const Answer ownAnswer = OwnAnswer(platform, registration, &creation);
    const Answer otherAnswer =
        other ? OtherAnswer(platform, other, registration) : Answer{Answer::Kind::NothingRegistered, {}};
    if (ownAnswer.kind == Answer::Kind::NothingRegistered && otherAnswer.kind == Answer::Kind::NothingRegistered) {
        return creation;
    }
    if (!other) {
        AppendAnswer(memo, Bits(own), ownAnswer);
    } else if (ownAnswer.kind == Answer::Kind::Can && otherAnswer.kind == Answer::Kind::Can) {
        memo.Append(FormatText(text::Creatable, {text::Bits32And64}));
    } else if (IsThirtyTwoBit(own)) {
        AppendAnswer(memo, Bits(own), ownAnswer);
        AppendAnswer(memo, Bits(other), otherAnswer);
    } else {
        AppendAnswer(memo, Bits(other), otherAnswer);
        AppendAnswer(memo, Bits(own), ownAnswer);
    }
    return creation;
}

void ReportCreationAfterInstall(Platform& platform, ReportLog& memo) {
    Registration registration;
    const bool registered = FindRegistration(platform, ClassSearch::ProgIdOnly, &registration);
    Creation creation = Creation::NotAsked;
    const Answer answer = OwnAnswer(platform, registered ? &registration : nullptr, &creation);
    if (answer.kind != Answer::Kind::Can) AppendAnswer(memo, Bits(platform.ProcessMachine()), answer);
}

}  // namespace engine
