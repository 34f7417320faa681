// The registry value the lookup reads: any type, any bytes, any answer of the
// two queries. Whatever anyone with write access to HKEY_CLASSES_ROOT (or to
// their own HKEY_CURRENT_USER\Software\Classes) puts there, the read answers
// false, or true with the bytes up to the first NUL (all of them when there is
// none), and never anything past them.
//
// Input: a flag byte, the value's type (4 bytes), then as the flags say the size
// the first query reports (4 bytes) and a class id text (length byte, bytes);
// the rest is the value's data.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "fuzz_input.h"
#include "lookup.h"
#include "procedures_model.h"
#include "server_identity.h"

namespace {

constexpr std::uint8_t kSizeQueryFails = 1 << 0;
constexpr std::uint8_t kDataQueryFails = 1 << 1;
constexpr std::uint8_t kOwnReportedSize = 1 << 2;
constexpr std::uint8_t kProgIdRegistered = 1 << 3;
constexpr std::uint8_t kKeyExists = 1 << 4;
constexpr std::uint8_t kHasDefaultValue = 1 << 5;
constexpr std::uint8_t kOwnClassId = 1 << 6;

const std::string kUsualClassId = "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}";
const std::string kUntouched = "untouched";

struct Value {
    bool sizeQueryFails;
    std::uint32_t reportedSize;
    bool dataQueryFails;
    std::uint32_t type;
    std::string data;
};

// A key whose two queries answer as the input says. What a failing query leaves
// in its outputs is unspecified, so it leaves rubbish there.
class ScriptedKey : public engine::RegistryKey {
public:
    explicit ScriptedKey(const Value& value) : value_(value) {}

    bool QueryDefaultValueSize(std::uint32_t* size) override {
        if (value_.sizeQueryFails) {
            *size = 0xFFFFFFFFu;
            return false;
        }
        *size = value_.reportedSize;
        return true;
    }

    bool QueryDefaultValue(std::uint32_t size, std::uint32_t* type, std::string* data, bool* exact) override {
        offered = size;
        *exact = true;
        if (value_.dataQueryFails || value_.data.size() > size) {  // ERROR_MORE_DATA when it grew
            *type = 1;
            *data = "rubbish";
            return false;
        }
        *type = value_.type;
        *data = value_.data;
        return true;
    }

    // Only the default value is read here.
    bool QueryNamedString(const std::string&, std::string*) override { return false; }
    bool SubKeyNames(std::vector<std::string>*) override { return false; }

    std::optional<std::uint32_t> offered;  // the buffer size the data query was given

private:
    const Value& value_;
};

// What the read must answer: nothing is read when the size query fails or
// reports 0 (the empty string, whatever the type); otherwise the data must fit
// the reported size and be a string type, and the string ends at its first NUL.
std::optional<std::string> ExpectedString(const Value& value) {
    if (value.sizeQueryFails || value.reportedSize == 0) return std::string();
    if (value.dataQueryFails || value.data.size() > value.reportedSize) return std::nullopt;
    if (value.type != 1 && value.type != 2) return std::nullopt;
    std::size_t end = 0;
    while (end < value.data.size() && value.data[end] != '\0') ++end;
    return value.data.substr(0, end);
}

void CheckRead(const Value& value) {
    ScriptedKey key(value);
    std::string read = kUntouched;
    bool exact = false, expandable = false;
    const bool ok = engine::ReadDefaultValueAsString(key, &read, &exact, &expandable);
    const std::optional<std::string> expected = ExpectedString(value);
    FUZZ_CHECK(ok == expected.has_value(), "data " + fuzz::Escaped(value.data));
    if (ok) FUZZ_CHECK(read == *expected, "read " + fuzz::Escaped(read) + " from " + fuzz::Escaped(value.data));
    if (ok) FUZZ_CHECK(exact, "an exact value taken for a lossy one");
    const bool read_ = !(value.sizeQueryFails || value.reportedSize == 0);
    if (ok) FUZZ_CHECK(expandable == (read_ && value.type == 2), "expandable for type " + std::to_string(value.type));
    // The buffer is at least what the first query asked for: no size + 1 wrapping to 0.
    if (key.offered) FUZZ_CHECK(*key.offered >= value.reportedSize, "offered " + std::to_string(*key.offered));
}

void CheckLookup(std::uint8_t flags, const std::string& classId, const Value& value) {
    const std::string serverKey = "CLSID\\" + classId + "\\InprocServer32";
    fake::FakePlatform machine;
    if (flags & kProgIdRegistered) machine.RegisterProgId(engine::ServerProgID, classId);
    if (flags & kKeyExists) {
        machine.AddKey(serverKey);
        if (flags & kHasDefaultValue) machine.SetDefaultValue(serverKey, value.type, value.data);
        std::optional<std::uint32_t> reported;
        if (flags & kOwnReportedSize) reported = value.reportedSize;
        machine.SetValueQuirks(serverKey, {(flags & kSizeQueryFails) != 0, reported, (flags & kDataQueryFails) != 0});
    }

    std::string path = kUntouched;
    const bool registered = engine::FindRegisteredServer(machine, &path);

    // A class id that is no class id names no class (a NUL in it ends it).
    const std::string stored = classId.substr(0, classId.find('\0'));
    std::optional<std::string> expected;
    if ((flags & kProgIdRegistered) && !model::ClassId(stored).empty() && (flags & kKeyExists)) expected = ExpectedString(value);
    FUZZ_CHECK(registered == expected.has_value(), "class id " + fuzz::Escaped(classId));
    FUZZ_CHECK(path == (registered ? *expected : kUntouched), "path " + fuzz::Escaped(path));
    // Only the ProgID's and the class's keys of the machine, only for reading;
    // nothing on the machine changes.
    for (const fake::Action& action : machine.Actions()) {
        FUZZ_CHECK(action.kind == fake::Action::Kind::OpenKeyForRead &&
                       (action.path == serverKey || action.path == std::string(engine::ServerProgID) + "\\CLSID" ||
                        (action.path.size() == serverKey.size() && action.path.compare(0, 6, "CLSID\\") == 0)),
                   "action on " + fuzz::Escaped(action.path));
    }
    FUZZ_CHECK(machine.Actions().size() <= 2, "keys opened: " + std::to_string(machine.Actions().size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::uint8_t flags = input.Byte();
    Value value;
    value.type = input.Word();
    const std::optional<std::uint32_t> ownSize =
        (flags & kOwnReportedSize) ? std::optional<std::uint32_t>(input.Word()) : std::nullopt;
    const std::string classId = (flags & kOwnClassId) ? input.Text() : kUsualClassId;
    value.data = input.Rest();
    value.reportedSize = ownSize.value_or(static_cast<std::uint32_t>(value.data.size()));
    value.dataQueryFails = (flags & kDataQueryFails) != 0;
    // A key without a default value fails the size query, as RegQueryValueEx does.
    value.sizeQueryFails = (flags & kSizeQueryFails) || !(flags & kHasDefaultValue);

    CheckRead(value);
    CheckLookup(flags, classId, value);
    return 0;
}
