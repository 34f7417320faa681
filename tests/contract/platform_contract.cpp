// The platform contract's cases. Each test starts from this machine, with the
// current directory at {root}:
//   {root}\dir\             a directory
//   {root}\dir\quesvel.dll  a DLL that loads
//   {root}\data.txt         a file that is no DLL
// and writes its paths with {root} for the machine's folder and {drive} for its
// drive.
#include "platform_contract.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(Platform().ReadCurrentDirectory(), At("{root}\\dir"));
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

}  // namespace
}  // namespace contract
