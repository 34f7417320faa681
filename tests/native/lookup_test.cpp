// Is the component registered, and which file does the registration name?
// Every shape the class key's default value can take.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "expected_text.h"
#include "fake_platform.h"
#include "lookup.h"
#include "machines.h"

namespace {

using fake::Action;
using fake::FakePlatform;
using namespace machines;

// Starting text of the output path. A lookup that returns false must leave it in place, which an
// empty starting string could not show, since an empty path is also a valid answer for a
// registered class.
const std::string kUntouched = "untouched";

// One registry state and the answer expected for it. With registered false, path and exact are not
// compared with the lookup's output, so those rows give an empty path and leave exact at its
// default.
struct LookupCase {
    const char* name;
    std::function<void(FakePlatform&)> setUp;
    bool registered;
    std::string path;  // when registered
    bool exact = true;  // when registered: the path is the stored text
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// LookupCase. Without it a failing row would be printed as raw bytes instead of by its name.
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class FindRegisteredServerTest : public testing::TestWithParam<LookupCase> {};

// Runs once per row: setUp fills a fresh machine, the lookup runs once, then its result, its two
// outputs and the keys it opened are checked.
TEST_P(FindRegisteredServerTest, ReadsTheDefaultValueOfTheClassKey) {
    const LookupCase& c = GetParam();
    FakePlatform machine;
    c.setUp(machine);

    std::string path = kUntouched;
    // Starts as the opposite of the expected value, so a registered row passes only if the lookup
    // writes exact itself. A row expecting true, for instance, starts from false.
    bool exact = !c.exact;
    EXPECT_EQ(engine::FindRegisteredServer(machine, &path, &exact), c.registered);
    // The row's path is expected only on success; on failure the sentinel must still be there.
    EXPECT_EQ(path, c.registered ? c.path : kUntouched) << Readable(path);
    if (c.registered) EXPECT_EQ(exact, c.exact);

    // Only the ProgID's and the class's keys of the machine, only for
    // reading (the machine offers no write).
    for (const Action& action : machine.Actions()) {
        EXPECT_EQ(action.kind, Action::Kind::OpenKeyForRead);
        // The comparison is case-sensitive and kServerKey holds the class id in upper case.
        // Opening the key of any other class fails here, even if the path returned is right.
        EXPECT_TRUE(action.path == kServerKey || action.path == "Quessam.Torvelink\\CLSID") << action.path;
    }
}

// Registers the ProgID and the class, then stores data unchanged under the given type. No
// terminating NUL is added, so rows that want one append it themselves and DataWithoutNul can
// leave it out.
void Value(FakePlatform& machine, std::uint32_t type, const std::string& data) {
    RegisterServerAs(machine, data, type);
}

// The lambda at the end makes each row's name the last part of its test name, as in
// Registry/FindRegisteredServerTest.ReadsTheDefaultValueOfTheClassKey/EmptyString. Names must
// therefore be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Registry, FindRegisteredServerTest,
    testing::Values(
        LookupCase{"ProgIdNotRegistered", [](FakePlatform&) {}, false, ""},
        LookupCase{"ProgIdWithoutItsClassKey",
                   [](FakePlatform& m) { m.RegisterProgId("Quessam.Torvelink", kClassId); }, false, ""},
        LookupCase{"ClassWithoutInprocServer32",
                   [](FakePlatform& m) {
                       // The ProgID leads to a class id, but the class has only a LocalServer32
                       // key. That does not count as registered, because only InprocServer32 is
                       // looked for.
                       m.RegisterProgId("Quessam.Torvelink", kClassId);
                       m.AddKey("CLSID\\" + kClassId + "\\LocalServer32");
                   },
                   false, ""},
        LookupCase{"NoDefaultValue",
                   [](FakePlatform& m) {
                       m.RegisterProgId("Quessam.Torvelink", kClassId);
                       // The key exists without a default value. That is registered with an empty
                       // path, unlike the row above, where the key itself is missing.
                       m.AddKey(kServerKey);
                   },
                   true, ""},
        LookupCase{"EmptyString", [](FakePlatform& m) { Value(m, kRegSz, std::string(1, '\0')); }, true, ""},
        LookupCase{"EmptyData", [](FakePlatform& m) { Value(m, kRegSz, ""); }, true, ""},
        LookupCase{"String", [](FakePlatform& m) { Value(m, kRegSz, kInstalledCopy + '\0'); }, true, kInstalledCopy},
        LookupCase{"ShiftJisPath", [](FakePlatform& m) { Value(m, kRegSz, Cp932("C:\\表\\quesvel.dll") + '\0'); },
                   true, Cp932("C:\\表\\quesvel.dll")},
        // COM expands REG_EXPAND_SZ before it loads the file: so does the lookup.
        LookupCase{"ExpandString",
                   [](FakePlatform& m) {
                       m.SetMachineVariable("SystemRoot", "C:\\WINDOWS");
                       Value(m, kRegExpandSz, std::string("%SystemRoot%\\system32\\quesvel.dll") + '\0');
                   },
                   true, kInstalledCopy},
        // What the user sets for themselves (HKEY_CURRENT_USER\\Environment,
        // inherited by a program they start elevated) is never used.
        LookupCase{"ExpandStringWithTheUsersOwnVariables",
                   [](FakePlatform& m) {
                       m.SetMachineVariable("SystemRoot", "C:\\WINDOWS");
                       m.SetEnvironment("SystemRoot", "C:\\Users\\u");
                       m.SetEnvironment("TorvelinkHome", "C:\\Users\\u");
                       // %SYSTEMROOT% matches SystemRoot despite the different case and takes the
                       // machine's value. TorvelinkHome is set only in the environment, so it
                       // counts as not set and stays in the path, percent signs included.
                       Value(m, kRegExpandSz, std::string("%SYSTEMROOT%\\system32\\%TorvelinkHome%.dll") + '\0');
                   },
                   true, "C:\\WINDOWS\\system32\\%TorvelinkHome%.dll"},
        LookupCase{"ExpandStringWithAVariableNotSet",
                   [](FakePlatform& m) { Value(m, kRegExpandSz, std::string("%TorvelinkHome%\\quesvel.dll") + '\0'); },
                   true, "%TorvelinkHome%\\quesvel.dll"},
        LookupCase{"PlainStringNotExpanded",
                   [](FakePlatform& m) {
                       // The variable is set so that a wrong expansion would show: only the type
                       // REG_SZ keeps the text as it is.
                       m.SetMachineVariable("SystemRoot", "C:\\WINDOWS");
                       Value(m, kRegSz, std::string("%SystemRoot%\\quesvel.dll") + '\0');
                   },
                   true, "%SystemRoot%\\quesvel.dll"},
        // A variable whose value the code page cannot hold (a user folder in Korean).
        LookupCase{"ExpandsOutsideTheCodePage",
                   [](FakePlatform& m) {
                       // The false marks the variable's value as not exactly representable, and
                       // that must carry over to the exact output of the lookup.
                       m.SetMachineVariable("TorvelinkHome", "C:\\?", false);
                       Value(m, kRegExpandSz, std::string("%TorvelinkHome%\\quesvel.dll") + '\0');
                   },
                   true, "C:\\?\\quesvel.dll", false},
        // The lossy variable first, an exact one after it: the path still
        // names another file than the one meant.
        LookupCase{"ExpandsALossyVariableBeforeAnExactOne",
                   [](FakePlatform& m) {
                       m.SetMachineVariable("TorvelinkHome", "C:\\a\\b", false);
                       m.SetMachineVariable("TorvelinkFile", "quesvel.dll");
                       // The result looks like an ordinary path, so only the flag tells of the
                       // loss. A flag overwritten for each variable would end as true here, after
                       // TorvelinkFile.
                       Value(m, kRegExpandSz, std::string("%TorvelinkHome%\\%TorvelinkFile%") + '\0');
                   },
                   true, "C:\\a\\b\\quesvel.dll", false},
        // Stored as C:\a¥b\%SystemRoot%..., read back as C:\a\b\...: a text
        // that is not what was stored is neither expanded nor exact.
        LookupCase{"ExpandStringStoredOutsideTheCodePage",
                   [](FakePlatform& m) {
                       // Set so that an expansion would be visible: it would give
                       // C:\a\b\C:\WINDOWS.dll instead of the text expected below.
                       m.SetMachineVariable("SystemRoot", "C:\\WINDOWS");
                       Value(m, kRegExpandSz, std::string("C:\\a\\b\\%SystemRoot%.dll") + '\0');
                       fake::ValueQuirks lossy;
                       // The text read back holds no question mark, so the loss cannot be
                       // recognised from the characters alone.
                       lossy.storedOutsideCodePage = true;
                       m.SetValueQuirks(kServerKey, lossy);
                   },
                   true, "C:\\a\\b\\%SystemRoot%.dll", false},
        LookupCase{"ClassIdInLowerCase",
                   [](FakePlatform& m) {
                       m.RegisterProgId("Quessam.Torvelink", "{3f2504e0-4f89-11d3-9a0c-0305e82c3301}");
                       // The server key is stored under the upper-case class id while the ProgID
                       // names it in lower case; the lookup must still reach it.
                       m.SetDefaultValue(kServerKey, kRegSz, kInstalledCopy + '\0');
                   },
                   true, kInstalledCopy},
        LookupCase{"ClassIdThatIsNoClassId",
                   [](FakePlatform& m) {
                       // The server key below is complete, so only the refusal of this text as a
                       // class id can make the result false. The NUL is added as a std::string
                       // because adding a char to a literal would merely move the pointer.
                       m.SetDefaultValue("Quessam.Torvelink\\CLSID", kRegSz, "..\\..\\Quessam.Torvelink" + std::string(1, '\0'));
                       m.SetDefaultValue(kServerKey, kRegSz, kInstalledCopy + '\0');
                   },
                   false, ""},
        // The user's own classes, which any of the user's programs can write:
        // the lookup reads the machine's only, whatever wins in HKEY_CLASSES_ROOT.
        LookupCase{"RegisteredForTheUserOnly",
                   [](FakePlatform& m) {
                       m.RegisterProgId("Quessam.Torvelink", kClassId, fake::Hive::User);
                       // Both the ProgID and the server key exist, but only in the user's hive, so
                       // the machine counts as having no registration.
                       m.SetDefaultValue(kServerKey, kRegSz, "C:\\Users\\u\\evil.dll" + std::string(1, '\0'),
                                         fake::Hive::User);
                   },
                   false, ""},
        LookupCase{"UsersClassIdPlanted",
                   [](FakePlatform& m) {
                       Value(m, kRegSz, kInstalledCopy + '\0');
                       // The user's ProgID points to a different class. Following it would return
                       // the other path and also fail the check on opened keys.
                       m.RegisterProgId("Quessam.Torvelink", "{00000000-0000-0000-0000-0000000000EE}", fake::Hive::User);
                       m.SetDefaultValue("CLSID\\{00000000-0000-0000-0000-0000000000EE}\\InprocServer32", kRegSz,
                                         "C:\\Other\\product.dll" + std::string(1, '\0'), fake::Hive::User);
                   },
                   true, kInstalledCopy},
        LookupCase{"UsersInprocServer32Planted",
                   [](FakePlatform& m) {
                       Value(m, kRegSz, kInstalledCopy + '\0');
                       // Here both hives hold the very same key, so the opened path cannot tell
                       // them apart; only the returned value shows which hive was read.
                       m.SetDefaultValue(kServerKey, kRegSz, "C:\\Users\\u\\evil.dll" + std::string(1, '\0'),
                                         fake::Hive::User);
                   },
                   true, kInstalledCopy},
        LookupCase{"Dword", [](FakePlatform& m) { Value(m, kRegDword, std::string("\x01\x00\x00\x00", 4)); }, false,
                   ""},
        LookupCase{"BinaryWithoutData", [](FakePlatform& m) { Value(m, kRegBinary, ""); }, true, ""},
        LookupCase{"BinaryWithData", [](FakePlatform& m) { Value(m, kRegBinary, "C:\\a.dll"); }, false, ""},
        LookupCase{"BytesAfterTheFirstNulCut",
                   [](FakePlatform& m) { Value(m, kRegSz, std::string("C:\\a.dll\0C:\\b.dll\0", 18)); }, true,
                   "C:\\a.dll"},
        LookupCase{"DataWithoutNul", [](FakePlatform& m) { Value(m, kRegSz, "C:\\a.dll"); }, true, "C:\\a.dll"},
        // The size query decides first: when it fails or says 0, the value is
        // empty whatever its type.
        LookupCase{"SizeQueryFails",
                   [](FakePlatform& m) {
                       Value(m, kRegDword, std::string(4, '\0'));
                       // By position, the quirks are: the size query fails, the size it reports,
                       // the second query fails. Without the failure this value would be refused
                       // like the Dword row; with it, the class is registered with an empty path.
                       m.SetValueQuirks(kServerKey, {true, std::nullopt, false});
                   },
                   true, ""},
        LookupCase{"SizeQueryReportsZero",
                   [](FakePlatform& m) {
                       Value(m, kRegSz, kInstalledCopy + '\0');
                       m.SetValueQuirks(kServerKey, {false, 0u, false});
                   },
                   true, ""},
        // The value grew between the two queries: the data no longer fits.
        LookupCase{"SizeSmallerThanData",
                   [](FakePlatform& m) {
                       Value(m, kRegSz, kInstalledCopy + '\0');
                       // The data is 32 bytes, 31 characters and the NUL, against a reported 4.
                       // The lookup must fail and leave the path untouched, not return a cut C:\W.
                       m.SetValueQuirks(kServerKey, {false, 4u, false});
                   },
                   false, ""},
        LookupCase{"SizeLargerThanData",
                   [](FakePlatform& m) {
                       Value(m, kRegSz, kInstalledCopy + '\0');
                       // The reported size exceeds the 32 bytes stored. The path must end where
                       // the data does, with nothing from the rest of the buffer.
                       m.SetValueQuirks(kServerKey, {false, 4096u, false});
                   },
                   true, kInstalledCopy},
        LookupCase{"SecondQueryFails",
                   [](FakePlatform& m) {
                       Value(m, kRegSz, kInstalledCopy + '\0');
                       // The size query succeeds and only the read of the data fails. This gives
                       // false, whereas a failed size query gives true with an empty path.
                       m.SetValueQuirks(kServerKey, {false, std::nullopt, true});
                   },
                   false, ""},
        // Stored with characters the ANSI code page lacks: read, but known not
        // to be the stored text.
        LookupCase{"PathOutsideTheCodePage",
                   [](FakePlatform& m) {
                       Value(m, kRegSz, std::string("C:\\?\\quesvel.dll") + '\0');
                       // The fourth quirk makes exact false for a plain REG_SZ as well, with no
                       // expansion involved.
                       m.SetValueQuirks(kServerKey, {false, std::nullopt, false, true});
                   },
                   true, "C:\\?\\quesvel.dll", false}),
    [](const testing::TestParamInfo<LookupCase>& p) { return std::string(p.param.name); });

}  // namespace
