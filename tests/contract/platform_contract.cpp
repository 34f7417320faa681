// The platform contract's cases. Each test starts from this machine, with the
// current directory at {root}:
//   {root}\dir\             a directory
//   {root}\dir\quesvel.dll  a DLL that loads
//   {root}\data.txt         a file that is no DLL
// and writes its paths with {root} for the machine's folder and {drive} for its
// drive.
#include "platform_contract.h"

#include "lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <utility>
#include <vector>

namespace contract {
namespace {

class PlatformContract : public testing::Test {
protected:
    void SetUp() override {
        machine_ = MakeContractMachine();
        ASSERT_TRUE(machine_);
        machine_->MakeDirectory(At("{root}\\dir"));
        machine_->MakeComponent(At("{root}\\dir\\quesvel.dll"));
        machine_->MakeFile(At("{root}\\data.txt"), "data");
    }

    // A case's path on this machine: {root} its folder, {drive} that folder's
    // drive ("C:").
    std::string At(const std::string& path) const {
        std::string placed = path;
        const std::string root = machine_->Root();
        for (const auto& [marker, value] : {std::pair<std::string, std::string>{"{root}", root},
                                            std::pair<std::string, std::string>{"{drive}", root.substr(0, 2)}}) {
            for (std::size_t at = placed.find(marker); at != std::string::npos; at = placed.find(marker)) {
                placed.replace(at, marker.size(), value);
            }
        }
        return placed;
    }

    engine::Platform& Platform() { return machine_->Platform(); }

    std::unique_ptr<ContractMachine> machine_;
};

struct PathCase {
    const char* path;
    bool expected;
};

std::ostream& operator<<(std::ostream& out, const PathCase& c) { return out << '"' << c.path << '"'; }

TEST_F(PlatformContract, FileExistsOnlyForAFileNamedWithoutWildcards) {
    const PathCase cases[] = {
        {"{root}\\dir\\quesvel.dll", true},
        {"{root}/dir/quesvel.dll", true},  // '/' separates as '\' does
        {"{root}\\DIR\\QUESVEL.DLL", true},
        {"{root}\\dir\\.\\..\\dir\\\\quesvel.dll", true},
        {"dir\\quesvel.dll", true},  // from the current directory
        {"data.txt", true},          // a bare name: in the current directory
        {"{root}\\dir", false},      // a directory is no file
        {"{root}\\dir\\", false},
        {"{root}\\dir\\quesvel.dll\\", false},  // a file with a trailing separator names a directory
        {"{root}\\dir\\quesvel.*", false},       // wildcards name no file, even where one would match
        {"{root}\\dir\\quesvel.dl?", false},
        {"{root}\\dir\\quesvel<dll", false},
        {"{root}\\dir\\quesvel.dl>", false},
        {"{root}\\dir\\quesvel\".dll", false},
        {"{root}\\dir\\missing.dll", false},
        {"{root}\\missing\\quesvel.dll", false},
        {"quesvel.dll", false},  // not in the current directory
        {"", false},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(Platform().FileExists(At(c.path)), c.expected) << c;
    }
}

TEST_F(PlatformContract, FileExistsFollowsTheCurrentDirectory) {
    machine_->SetCurrentDirectory(At("{root}\\dir"));
    EXPECT_TRUE(Platform().FileExists("quesvel.dll"));
    EXPECT_TRUE(Platform().FileExists("..\\data.txt"));
    EXPECT_FALSE(Platform().FileExists("data.txt"));
    bool exact = false;
    EXPECT_EQ(Platform().ReadCurrentDirectory(&exact), At("{root}\\dir"));
    EXPECT_TRUE(exact);
}

TEST_F(PlatformContract, CopyOverwritesWhatItMayAndNothingElse) {
    machine_->MakeFile(At("{root}\\held.dll"), "held");
    machine_->HoldOpen(At("{root}\\held.dll"));
    machine_->MakeFile(At("{root}\\old.dll"), "old");
    machine_->MakeFile(At("{root}\\dir\\source.dll"), "source");
    machine_->HoldOpen(At("{root}\\dir\\source.dll"));

    const char* const kSourceBytes = "=";  // the destination then holds what the source holds
    struct CopyCase {
        const char* source;
        const char* destination;
        bool expected;
        const char* destinationAfter;  // kSourceBytes, the bytes themselves, or null for no file
    } cases[] = {
        {"{root}\\dir\\quesvel.dll", "{root}\\old.dll", true, kSourceBytes},  // an existing file is overwritten
        {"{root}\\dir\\quesvel.dll", "{root}\\new.dll", true, kSourceBytes},
        {"dir/quesvel.dll", "{root}/slashed.dll", true, kSourceBytes},
        {"{root}\\dir\\source.dll", "{root}\\copy_of_held.dll", true, kSourceBytes},  // others may read a held file
        {"{root}\\dir\\quesvel.dll", "{root}\\held.dll", false, "held"},              // but not write it
        {"{root}\\dir\\quesvel.dll", "{root}\\missing\\quesvel.dll", false, nullptr},
        {"{root}\\dir\\missing.dll", "{root}\\from_missing.dll", false, nullptr},
        {"{root}\\dir\\quesvel.dll", "{root}\\dir\\quesvel.dll", false, kSourceBytes},  // onto itself
        {"{root}\\dir\\quesvel.dll", "{root}\\dir", false, nullptr},                    // onto a directory
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " -> " + c.destination);
        std::optional<std::string> source = machine_->FileBytes(At(c.source));
        EXPECT_EQ(Platform().CopyFileOver(At(c.source), At(c.destination)), c.expected);
        std::optional<std::string> after = machine_->FileBytes(At(c.destination));
        if (!c.destinationAfter) {
            EXPECT_FALSE(after) << "a file appeared";
        } else if (c.destinationAfter == kSourceBytes) {
            ASSERT_TRUE(source);
            EXPECT_EQ(after, source);
        } else {
            EXPECT_EQ(after, std::optional<std::string>(c.destinationAfter));
        }
    }
}

TEST_F(PlatformContract, RemoveDeletesAFileNobodyHolds) {
    machine_->MakeFile(At("{root}\\held.txt"), "held");
    machine_->HoldOpen(At("{root}\\held.txt"));
    machine_->MakeFile(At("{root}\\loose.txt"), "loose");
    machine_->MakeFile(At("{root}\\dir\\relative.txt"), "relative");

    EXPECT_FALSE(Platform().RemoveFile(At("{root}\\held.txt")));
    EXPECT_TRUE(machine_->FileBytes(At("{root}\\held.txt")));
    EXPECT_TRUE(Platform().RemoveFile(At("{root}\\loose.txt")));
    EXPECT_FALSE(machine_->FileBytes(At("{root}\\loose.txt")));
    EXPECT_TRUE(Platform().RemoveFile("dir/relative.txt"));
    EXPECT_FALSE(machine_->FileBytes(At("{root}\\dir\\relative.txt")));
    EXPECT_FALSE(Platform().RemoveFile(At("{root}\\loose.txt")));  // gone already
    EXPECT_FALSE(Platform().RemoveFile(At("{root}\\dir")));         // a directory is no file
    {
        // A DLL in use cannot be deleted.
        auto module = Platform().LoadModule(At("{root}\\dir\\quesvel.dll"));
        ASSERT_TRUE(module);
        EXPECT_FALSE(Platform().RemoveFile(At("{root}\\dir\\quesvel.dll")));
    }
    EXPECT_TRUE(Platform().RemoveFile(At("{root}\\dir\\quesvel.dll")));
}

TEST_F(PlatformContract, SameFileByIdentityNotBySpelling) {
    machine_->MakeFile(At("{root}\\twin.txt"), "data");  // the same bytes, another file
    struct SameCase {
        const char* first;
        const char* second;
        bool expected;
    } cases[] = {
        {"{root}\\data.txt", "{root}\\data.txt", true},
        {"{root}\\data.txt", "data.txt", true},
        {"{root}\\data.txt", "{root}\\DATA.TXT", true},
        {"{root}\\data.txt", "{root}/dir/../data.txt", true},
        {"{root}\\data.txt", "{root}\\twin.txt", false},
        {"{root}\\data.txt", "{root}\\missing.txt", false},
        {"{root}\\missing.txt", "{root}\\missing.txt", false},
        {"{root}\\dir", "{root}\\dir", false},  // a directory is no file
        {"{root}\\dir", "{root}\\dir\\", false},
    };
    for (const SameCase& c : cases) {
        EXPECT_EQ(Platform().IsSameFile(At(c.first), At(c.second)), c.expected) << c.first << " / " << c.second;
    }
}

TEST_F(PlatformContract, LoadsTheFileThePathNamesFromTheCurrentDirectory) {
    const std::string component = At("{root}\\dir\\quesvel.dll");
    machine_->MakeDamagedComponent(At("{root}\\damaged.dll"));
    struct LoadCase {
        const char* path;
        const char* currentDirectory;
        bool loads;
    } cases[] = {
        {"{root}\\dir\\quesvel.dll", "{root}", true},
        {"{root}/dir/quesvel.dll", "{root}", true},
        {"dir\\quesvel.dll", "{root}", true},
        {"quesvel.dll", "{root}\\dir", true},  // a bare name: the current directory's file
        {"{drive}quesvel.dll", "{root}\\dir", true},  // "C:quesvel.dll": from the current directory of that drive
        {"quesvel.dll", "{root}", false},      // and no other
        {"{root}\\dir\\missing.dll", "{root}", false},
        {"{root}\\data.txt", "{root}", false},  // no DLL
        // Headers without the rest. On Windows, loading it shows the system's
        // "bad image" box, which waits for a click, unless the process's error
        // mode says otherwise; Wine shows no box, so only Windows (the test
        // bundle) can fail this case that way.
        {"{root}\\damaged.dll", "{root}", false},
        {"", "{root}", false},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " from " + c.currentDirectory);
        machine_->SetCurrentDirectory(At(c.currentDirectory));
        std::unique_ptr<engine::LoadedModule> module = Platform().LoadModule(At(c.path));
        EXPECT_EQ(module != nullptr, c.loads);
        EXPECT_EQ(machine_->IsLoaded(component), c.loads);
        if (module) {
            EXPECT_EQ(module->CallExport("NoSuchExport").kind, engine::ExportOutcome::Kind::Missing);
        }
        module.reset();
        EXPECT_FALSE(machine_->IsLoaded(component)) << "freed with its owner";
    }
}

// A copy is made plain, so that neither button is ever stuck with a file it
// cannot replace or delete (a source on a CD or a read-only share is
// read-only, and the copy takes its attributes on Windows and under Wine).
TEST_F(PlatformContract, CopiesArePlainAndReadOnlyFilesGoAsWell) {
    constexpr std::uint32_t kKept = kReadOnly | kHidden | kSystem;
    machine_->MakeFile(At("{root}\\source.dll"), "source");
    machine_->SetAttributes(At("{root}\\source.dll"), kReadOnly | kHidden);
    EXPECT_TRUE(Platform().CopyFileOver(At("{root}\\source.dll"), At("{root}\\copy.dll")));
    EXPECT_EQ(machine_->Attributes(At("{root}\\copy.dll")) & kKept, 0u);
    EXPECT_EQ(machine_->Attributes(At("{root}\\source.dll")) & kKept, kReadOnly | kHidden) << "the source changed";

    // Onto a read-only, hidden or system file: Windows' CopyFile refuses
    // those, Wine lets the copy through, so only Windows (the test bundle)
    // can fail this on the platform's own account.
    for (std::uint32_t attributes : {kReadOnly, kHidden, kSystem, kReadOnly | kHidden | kSystem}) {
        SCOPED_TRACE(attributes);
        machine_->MakeFile(At("{root}\\old.dll"), "old");
        machine_->SetAttributes(At("{root}\\old.dll"), attributes);
        EXPECT_TRUE(Platform().CopyFileOver(At("{root}\\dir\\quesvel.dll"), At("{root}\\old.dll")));
        EXPECT_EQ(machine_->FileBytes(At("{root}\\old.dll")), machine_->FileBytes(At("{root}\\dir\\quesvel.dll")));
        EXPECT_EQ(machine_->Attributes(At("{root}\\old.dll")) & kKept, 0u);
    }

    EXPECT_TRUE(Platform().RemoveFile(At("{root}\\source.dll")));
    EXPECT_FALSE(machine_->FileBytes(At("{root}\\source.dll")));

    // One that cannot go keeps what it had.
    machine_->MakeFile(At("{root}\\held.dll"), "held");
    machine_->SetAttributes(At("{root}\\held.dll"), kReadOnly);
    machine_->HoldOpen(At("{root}\\held.dll"));
    EXPECT_FALSE(Platform().RemoveFile(At("{root}\\held.dll")));
    EXPECT_EQ(machine_->Attributes(At("{root}\\held.dll")) & kKept, kReadOnly);
}

TEST_F(PlatformContract, ReadsAFileAsDataWhereAsked) {
    machine_->MakeFile(At("{root}\\held.txt"), "held data");
    machine_->HoldOpen(At("{root}\\held.txt"));
    std::unique_ptr<engine::DataFile> file = Platform().OpenDataFile(At("{root}\\data.txt"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Size(), 4u);
    std::string bytes;
    EXPECT_TRUE(file->ReadAt(1, 2, &bytes));
    EXPECT_EQ(bytes, "at");
    EXPECT_TRUE(file->ReadAt(4, 0, &bytes));
    EXPECT_FALSE(file->ReadAt(3, 2, &bytes)) << "past the end";
    EXPECT_FALSE(file->ReadAt(5, 0, &bytes));

    std::unique_ptr<engine::DataFile> held = Platform().OpenDataFile("held.txt");
    ASSERT_TRUE(held) << "others may read a held file";
    EXPECT_TRUE(held->ReadAt(0, 4, &bytes));
    EXPECT_EQ(bytes, "held");
    EXPECT_FALSE(Platform().OpenDataFile(At("{root}\\missing.txt")));
    EXPECT_FALSE(Platform().OpenDataFile(At("{root}\\dir")));
}

// The installer reads the machine's own classes, never the user's: on
// Windows the merged HKEY_CLASSES_ROOT would let the user's entry win. Wine
// does not merge the user's classes into it, so there even a read of
// HKEY_CLASSES_ROOT passes; only Windows (the test bundle) can fail it so.
TEST_F(PlatformContract, ReadsTheMachinesOwnClassesOnly) {
    const std::string key = machine_->ClassesKey();
    machine_->MakeClassesKey(ClassesHive::Machine, key + "\\OnlyMachine", "machine");
    machine_->MakeClassesKey(ClassesHive::User, key + "\\OnlyUser", "user");
    machine_->MakeClassesKey(ClassesHive::Machine, key + "\\Both", "machine");
    machine_->MakeClassesKey(ClassesHive::User, key + "\\Both", "user");
    // Below CLSID, which the registry keeps apart for 32-bit programs.
    machine_->MakeClassesKey(ClassesHive::Machine, "CLSID\\" + key + "\\InprocServer32", "machine");
    machine_->MakeClassesKey(ClassesHive::User, "CLSID\\" + key + "\\InprocServer32", "user");
    machine_->MakeClassesKey(ClassesHive::User, "CLSID\\" + key + "\\UserOnly", "user");

    struct ReadCase {
        std::string subKey;
        const char* value;  // null: not found
    } cases[] = {
        {key + "\\OnlyMachine", "machine"},
        {key + "\\OnlyUser", nullptr},
        {key + "\\Both", "machine"},
        {"CLSID\\" + key + "\\InprocServer32", "machine"},
        {"CLSID\\" + key + "\\UserOnly", nullptr},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.subKey);
        std::unique_ptr<engine::RegistryKey> opened = Platform().OpenMachineClassesKeyForRead(c.subKey);
        ASSERT_EQ(opened != nullptr, c.value != nullptr);
        if (!opened) continue;
        std::uint32_t size = 0, type = 0;
        std::string data;
        bool exact = false;
        ASSERT_TRUE(opened->QueryDefaultValueSize(&size));
        ASSERT_TRUE(opened->QueryDefaultValue(size, &type, &data, &exact));
        EXPECT_EQ(type, 1u);
        EXPECT_EQ(data, std::string(c.value) + '\0');
        EXPECT_TRUE(exact);
    }
}

// A class's AppID and a surrogate's DllSurrogate are named values; the
// classes of the machine are listed by their keys' names.
TEST_F(PlatformContract, ReadsNamedStringsAndListsSubKeys) {
    const std::string key = machine_->ClassesKey();
    machine_->MakeClassesValue(key + "\\App", "DllSurrogate", "");
    machine_->MakeClassesValue(key + "\\App", "AppID", "{0A0A0A0A-0000-0000-0000-000000000001}");
    machine_->MakeClassesKey(ClassesHive::Machine, key + "\\Second\\Below", "below");

    std::unique_ptr<engine::RegistryKey> app = Platform().OpenMachineClassesKeyForRead(key + "\\App");
    ASSERT_TRUE(app);
    std::string value = "untouched";
    EXPECT_TRUE(app->QueryNamedString("DllSurrogate", &value));
    EXPECT_EQ(value, "");
    EXPECT_TRUE(app->QueryNamedString("appid", &value));
    EXPECT_EQ(value, "{0A0A0A0A-0000-0000-0000-000000000001}");
    EXPECT_FALSE(app->QueryNamedString("LocalService", &value));

    std::unique_ptr<engine::RegistryKey> top = Platform().OpenMachineClassesKeyForRead(key);
    ASSERT_TRUE(top);
    std::vector<std::string> names;
    ASSERT_TRUE(top->SubKeyNames(&names));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"App", "Second"}));
}

// The other bitness's programs (on 64-bit Windows) see a class's keys of
// their own, and the rest of the machine's classes (a ProgID's key) as this
// process does. Wine keeps the rest apart too: there only Windows (the test
// bundle) shows the sharing.
TEST_F(PlatformContract, TheOtherBitnessHasClassesOfItsOwnAndSharesTheRest) {
    if (!Platform().OtherBitnessMachine()) GTEST_SKIP() << "32-bit Windows: no other bitness";
    EXPECT_NE(Platform().OtherBitnessMachine(), Platform().ProcessMachine());
    EXPECT_FALSE(Platform().OtherBitnessSystemDirectory().empty());
    EXPECT_NE(Platform().OtherBitnessSystemDirectory(), Platform().ReadSystemDirectory());
    const std::string key = machine_->ClassesKey();
    const std::string theirClass = "CLSID\\{0A0A0A0A-0000-0000-0000-0000000000AA}\\InprocServer32";
    machine_->MakeOtherViewClassesKey(theirClass, "theirs");
    machine_->MakeClassesKey(ClassesHive::Machine, key + "\\CLSID", "shared");

    EXPECT_FALSE(Platform().OpenMachineClassesKeyForRead(theirClass));
    for (const auto& [subKey, expected] : {std::pair<std::string, std::string>{theirClass, "theirs"},
                                           std::pair<std::string, std::string>{key + "\\CLSID", "shared"}}) {
        std::unique_ptr<engine::RegistryKey> opened = Platform().OpenOtherViewClassesKeyForRead(subKey);
        if (subKey != theirClass && !machine_->ViewsShareProgIds()) continue;
        ASSERT_TRUE(opened) << subKey;
        std::string value;
        bool exact = false, expandable = false;
        ASSERT_TRUE(engine::ReadDefaultValueAsString(*opened, &value, &exact, &expandable));
        EXPECT_EQ(value, expected);
    }
}

// A program of this bitness creates the component's class as COM makes it:
// by the ProgID the machine's classes hold, in a process of its own.
TEST_F(PlatformContract, CreatesTheClassInAProcessOfItsOwn) {
    EXPECT_EQ(Platform().CheckCreation().kind, engine::CreationOutcome::Kind::ProgIdUnknown);

    const std::string classId = machine_->ComponentClassId();
    machine_->MakeClassesKey(ClassesHive::Machine, "Quessam.Torvelink\\CLSID", classId);
    machine_->MakeClassesKey(ClassesHive::Machine, "CLSID\\" + classId + "\\InprocServer32",
                             At("{root}\\dir\\quesvel.dll"));
    EXPECT_EQ(Platform().CheckCreation().kind, engine::CreationOutcome::Kind::Created);
    EXPECT_FALSE(machine_->IsLoaded(At("{root}\\dir\\quesvel.dll"))) << "loaded in the process that asked";
}

// A registration's %SystemRoot% is the machine's: the environment the
// process inherited is the user's to set (HKEY_CURRENT_USER\Environment, no
// elevation needed), and must not decide what an elevated program acts on.
TEST_F(PlatformContract, MachineVariablesAreTheMachinesNotTheProcesss) {
    machine_->SetEnvironment("TORVELINK_CONTRACT_DIR", At("{root}\\dir"));
    machine_->SetEnvironment("SystemRoot", At("{root}"));
    machine_->SetEnvironment("windir", At("{root}"));
    const std::string windows = machine_->WindowsDirectory();
    struct VariableCase {
        const char* name;
        std::string value;  // empty: not set for the machine
    } cases[] = {
        {"SystemRoot", windows}, {"SYSTEMROOT", windows}, {"windir", windows}, {"SystemDrive", windows.substr(0, 2)},
        {"TORVELINK_CONTRACT_DIR", ""}, {"TORVELINK_NOT_SET", ""},
    };
    for (const VariableCase& c : cases) {
        std::string value = "untouched";
        bool exact = false;
        EXPECT_EQ(Platform().MachineVariable(c.name, &value, &exact), !c.value.empty()) << c.name;
        if (!c.value.empty()) {
            EXPECT_EQ(value, c.value) << c.name;
            EXPECT_TRUE(exact) << c.name;
        }
    }
}

TEST_F(PlatformContract, AManifestlessDllRedirectsNothing) {
    EXPECT_EQ(Platform().SideBySideRedirection(At("{root}\\dir\\quesvel.dll"), "torvmark.dll"),
              engine::SideBySide::NotRedirected);
    EXPECT_FALSE(machine_->IsLoaded(At("{root}\\dir\\quesvel.dll"))) << "read as data, never loaded";
    EXPECT_EQ(Platform().SideBySideRedirection(At("{root}\\dir\\missing.dll"), "torvmark.dll"),
              engine::SideBySide::NotRedirected);
}

TEST_F(PlatformContract, StagesANewFileFromTheSourceOnly) {
    machine_->MakeFile(At("{root}\\taken.new"), "someone's");
    machine_->SetAttributes(At("{root}\\dir\\quesvel.dll"), kReadOnly | kHidden);
    machine_->HoldOpen(At("{root}\\data.txt"));  // others may read it meanwhile

    const std::optional<std::string> source = machine_->FileBytes(At("{root}\\dir\\quesvel.dll"));
    EXPECT_EQ(Platform().StageCopy(At("{root}\\dir\\quesvel.dll"), At("{root}\\staged.new")),
              engine::StageResult::Staged);
    EXPECT_EQ(machine_->FileBytes(At("{root}\\staged.new")), source);
    EXPECT_EQ(machine_->Attributes(At("{root}\\staged.new")) & (kReadOnly | kHidden | kSystem), 0u);
    EXPECT_EQ(Platform().StageCopy("data.txt", At("{root}\\data.new")), engine::StageResult::Staged);
    EXPECT_EQ(machine_->FileBytes(At("{root}\\data.new")), std::optional<std::string>("data"));

    // Never over a file that is there, never from one that is not.
    EXPECT_EQ(Platform().StageCopy(At("{root}\\data.txt"), At("{root}\\taken.new")), engine::StageResult::Failed);
    EXPECT_EQ(machine_->FileBytes(At("{root}\\taken.new")), std::optional<std::string>("someone's"));
    EXPECT_EQ(Platform().StageCopy(At("{root}\\missing.dll"), At("{root}\\none.new")), engine::StageResult::Failed);
    EXPECT_FALSE(machine_->FileBytes(At("{root}\\none.new")));
    EXPECT_EQ(Platform().StageCopy(At("{root}\\data.txt"), At("{root}\\missing\\x.new")),
              engine::StageResult::Failed);
}

// A name from outside (a registration, the source folder) may lead to a
// named pipe that a user serves: it is never read as a file. (Only Windows
// shows that its server is lent no more than the program's identity.)
TEST_F(PlatformContract, ANamedPipeIsReadAsNoFile) {
    const std::string pipe = machine_->MakePipe();
    EXPECT_FALSE(Platform().OpenDataFile(pipe));
    EXPECT_EQ(Platform().StageCopy(pipe, At("{root}\\piped.new")), engine::StageResult::Failed);
    EXPECT_FALSE(machine_->FileBytes(At("{root}\\piped.new")));
    EXPECT_FALSE(Platform().IsSameFile(pipe, pipe));
    EXPECT_EQ(Platform().SideBySideRedirection(pipe, "torvmark.dll"), engine::SideBySide::NotRedirected);
}

TEST_F(PlatformContract, ReplacesInOneStepWhatNobodyHolds) {
    machine_->MakeFile(At("{root}\\new.dll"), "new");
    machine_->MakeFile(At("{root}\\old.dll"), "old");
    machine_->SetAttributes(At("{root}\\old.dll"), kReadOnly);
    EXPECT_TRUE(Platform().MoveReplacing(At("{root}\\new.dll"), At("{root}\\old.dll")));
    EXPECT_EQ(machine_->FileBytes(At("{root}\\old.dll")), std::optional<std::string>("new"));
    EXPECT_FALSE(machine_->FileBytes(At("{root}\\new.dll")));

    machine_->MakeFile(At("{root}\\newer.dll"), "newer");
    machine_->HoldOpen(At("{root}\\old.dll"));
    EXPECT_FALSE(Platform().MoveReplacing(At("{root}\\newer.dll"), At("{root}\\old.dll")));
    EXPECT_EQ(machine_->FileBytes(At("{root}\\old.dll")), std::optional<std::string>("new"));
    EXPECT_EQ(machine_->FileBytes(At("{root}\\newer.dll")), std::optional<std::string>("newer"));
    // A rename never replaces.
    EXPECT_FALSE(Platform().RenameFile(At("{root}\\newer.dll"), At("{root}\\data.txt")));
    EXPECT_EQ(machine_->FileBytes(At("{root}\\data.txt")), std::optional<std::string>("data"));
}

// A DLL that another program has loaded: found with its holder, refused to
// a replacement and a deletion, but renamed, and held under its new name.
TEST_F(PlatformContract, ADllInUseCanOnlyBeRenamed) {
    const std::string held = At("{root}\\held.dll");
    machine_->MakeComponent(held);
    machine_->MakeFile(At("{root}\\new.dll"), "new");
    const std::optional<std::string> bytes = machine_->FileBytes(held);
    EXPECT_TRUE(Platform().FindHolders(held).empty());
    const engine::FileHolder holder = machine_->HoldLoaded(held);

    const std::vector<engine::FileHolder> found = Platform().FindHolders(held);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].program, holder.program);
    EXPECT_EQ(found[0].processId, holder.processId);
    EXPECT_FALSE(Platform().MoveReplacing(At("{root}\\new.dll"), held));
    EXPECT_FALSE(Platform().RemoveFile(held));
    EXPECT_EQ(machine_->FileBytes(held), bytes);

    // Renamed, it still cannot be deleted; its name is free for the new file.
    EXPECT_TRUE(Platform().RenameFile(held, At("{root}\\aside.old")));
    EXPECT_EQ(machine_->FileBytes(At("{root}\\aside.old")), bytes);
    EXPECT_FALSE(Platform().RemoveFile(At("{root}\\aside.old")));
    EXPECT_TRUE(Platform().MoveReplacing(At("{root}\\new.dll"), held));
    EXPECT_EQ(machine_->FileBytes(held), std::optional<std::string>("new"));
    // The program holds the older file, not the new one of that name.
    if (machine_->TellsRenamedModules()) {
        EXPECT_TRUE(Platform().FindHolders(held).empty());
    }
    EXPECT_TRUE(Platform().DeleteAtRestart(At("{root}\\aside.old")));
    EXPECT_TRUE(Platform().MoveAtRestart(At("{root}\\aside.old"), held));
}

// What the next start is to do to a file, as the system records it: the
// first operation that names it as the file to delete or to rename; a file
// that another is only to be renamed to stays. In any case of its letters.
TEST_F(PlatformContract, TellsWhatTheNextStartDoesToAFile) {
    const std::string deleted = At("{root}\\deleted.old"), moved = At("{root}\\moved.old"),
                      target = At("{root}\\target.dll");
    for (const std::string& path : {deleted, moved, target}) machine_->MakeFile(path, "file");
    EXPECT_EQ(Platform().FateAtNextStart(deleted), engine::AtNextStart::Stays);

    ASSERT_TRUE(Platform().DeleteAtRestart(deleted));
    ASSERT_TRUE(Platform().MoveAtRestart(moved, target));

    EXPECT_EQ(Platform().FateAtNextStart(deleted), engine::AtNextStart::Deleted);
    EXPECT_EQ(Platform().FateAtNextStart(At("{root}\\DELETED.OLD")), engine::AtNextStart::Deleted);
    EXPECT_EQ(Platform().FateAtNextStart(moved), engine::AtNextStart::Moved);
    EXPECT_EQ(Platform().FateAtNextStart(target), engine::AtNextStart::Stays);
    EXPECT_EQ(Platform().FateAtNextStart(At("{root}\\data.txt")), engine::AtNextStart::Stays);
    // Arranged while it was there, and still recorded when it is gone.
    ASSERT_TRUE(Platform().RemoveFile(deleted));
    EXPECT_EQ(Platform().FateAtNextStart(deleted), engine::AtNextStart::Deleted);
}

// Held open without delete sharing, a file can be neither renamed nor
// deleted; loaded, it can be renamed. Asked before an uninstall changes anything.
TEST_F(PlatformContract, TellsWhetherAFileCanBeMoved) {
    const std::string loaded = At("{root}\\loaded.dll");
    machine_->MakeComponent(loaded);
    machine_->HoldLoaded(loaded);
    machine_->HoldOpen(At("{root}\\data.txt"));
    EXPECT_TRUE(Platform().CanBeMoved(At("{root}\\dir\\quesvel.dll")));
    EXPECT_TRUE(Platform().CanBeMoved(loaded));
    EXPECT_FALSE(Platform().CanBeMoved(At("{root}\\data.txt")));
    EXPECT_FALSE(Platform().RenameFile(At("{root}\\data.txt"), At("{root}\\data.old")));
    EXPECT_FALSE(Platform().CanBeMoved(At("{root}\\missing.dll")));
}

// Whether a file can be deleted now, asked cheaply before an uninstall
// unregisters it: not while a program, this one included, has the DLL
// loaded, nor while a program holds it open without sharing deletion. Only
// "yes" counts: a read-only file may be told "no" and asked about further.
TEST_F(PlatformContract, TellsWhetherAFileCanBeDeletedNow) {
    const std::string loaded = At("{root}\\loaded.dll");
    machine_->MakeComponent(loaded);
    machine_->HoldLoaded(loaded);
    machine_->HoldOpen(At("{root}\\data.txt"));
    const std::string installed = At("{root}\\dir\\quesvel.dll");
    EXPECT_TRUE(Platform().CanBeDeletedNow(installed));
    EXPECT_FALSE(Platform().CanBeDeletedNow(loaded));
    EXPECT_FALSE(Platform().CanBeDeletedNow(At("{root}\\data.txt")));
    EXPECT_FALSE(Platform().CanBeDeletedNow(At("{root}\\missing.dll")));
    {
        std::unique_ptr<engine::LoadedModule> own = Platform().LoadModule(installed);
        ASSERT_TRUE(own);
        EXPECT_FALSE(Platform().CanBeDeletedNow(installed));
    }
    EXPECT_TRUE(Platform().CanBeDeletedNow(installed));
    // Nothing was changed by asking.
    EXPECT_TRUE(machine_->FileBytes(installed).has_value());
    EXPECT_TRUE(Platform().RemoveFile(installed));
}

// A holder is a program that has this file, not one of its name: a copy of
// the DLL loaded from another folder is another file. Nor is the installer
// itself one, which has the file loaded while it registers it.
TEST_F(PlatformContract, HoldersHaveTheFileNotItsName) {
    machine_->MakeDirectory(At("{root}\\other"));
    machine_->MakeComponent(At("{root}\\other\\quesvel.dll"));
    machine_->HoldLoaded(At("{root}\\other\\quesvel.dll"));
    EXPECT_TRUE(Platform().FindHolders(At("{root}\\dir\\quesvel.dll")).empty());

    std::unique_ptr<engine::LoadedModule> own = Platform().LoadModule(At("{root}\\dir\\quesvel.dll"));
    ASSERT_TRUE(own);
    EXPECT_TRUE(Platform().FindHolders(At("{root}\\dir\\quesvel.dll")).empty());
}

TEST_F(PlatformContract, ListsTheFilesWhoseNamesBeginSo) {
    machine_->MakeFile(At("{root}\\~quesvel-1.new"), "");
    machine_->MakeFile(At("{root}\\~QUESVEL-2.OLD"), "");
    machine_->MakeDirectory(At("{root}\\~quesvel-dir"));
    machine_->MakeFile(At("{root}\\dir\\~quesvel-3.new"), "");
    std::vector<std::string> names = Platform().ListFiles(At("{root}"), "~quesvel-");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"~QUESVEL-2.OLD", "~quesvel-1.new"}));
    EXPECT_TRUE(Platform().ListFiles(At("{root}\\missing"), "~quesvel-").empty());
}

}  // namespace
}  // namespace contract
