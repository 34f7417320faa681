// What the creation check's two sides share: the installer, which asks
// (Win32Platform::CheckCreation), and the process it starts to answer, the
// installer's own program again, given kCreationCheckArgument and the handle
// of a pipe, whose start-up answers and does nothing else
// (creation_check/creation_answer.h). The answer comes back on the pipe as
// records, the last one final.
#pragma once

#include <cstdint>

namespace engine {

// Recognised before the command line is parsed: no switch of the user's.
inline constexpr char kCreationCheckArgument[] = "--creation-check";

// What the answering process has come to.
enum class CreationStep : std::uint32_t {
    AboutToCreate = 1,  // CoCreateInstance is next: the few seconds it has start now
    Created,            // final, as each below
    ProgIdUnknown,      // `hresult`
    Failed,             // `hresult`
    Faulted,            // `code` at `address`
    UsersOwnClasses,
};

struct CreationRecord {
    std::uint32_t magic;
    CreationStep step;
    std::int32_t hresult;
    std::uint32_t code;
    std::uint64_t address;
};
inline constexpr std::uint32_t kCreationRecordMagic = 0x6B636843;  // "Chck"

}  // namespace engine
