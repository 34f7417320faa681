// The procedures fuzzer's own account of the rules its expected lines rest on:
// the texts' "%s" filling, joining and splitting ANSI paths, and what the
// lookup of the registration answers on a fake machine. Written apart from the
// engine's functions on purpose: expected lines built with those would hide any
// fault in them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "fake_platform.h"
#include "lead_bytes.h"
#include "server_identity.h"

namespace model {

// Each "%s", in order, becomes the next argument.
inline std::string FormatText(const std::string& pattern, std::initializer_list<std::string> arguments) {
    std::string text;
    std::size_t from = 0;
    for (const std::string& argument : arguments) {
        const std::size_t at = pattern.find("%s", from);
        if (at == std::string::npos) break;
        text += pattern.substr(from, at - from) + argument;
        from = at + 2;
    }
    return text + pattern.substr(from);
}

// The second byte of a double-byte character: never the first byte; a later
// one after an odd run of lead-byte values.
inline bool IsTrailByte(const std::string& text, std::size_t index, const engine::LeadBytes& leadBytes) {
    std::size_t leads = 0;
    while (leads < index && leadBytes.IsLead(static_cast<unsigned char>(text[index - leads - 1]))) ++leads;
    return leads % 2 == 1;
}

inline std::string JoinPath(const std::string& directory, const std::string& name, const engine::LeadBytes& leadBytes) {
    const bool endsInBackslash =
        !directory.empty() && directory.back() == '\\' && !IsTrailByte(directory, directory.size() - 1, leadBytes);
    return directory + (endsInBackslash ? "" : "\\") + name;
}

struct Split {
    std::string directory;
    std::string fileName;
};

// After the last "\" or ":"; the directory keeps a final "\" only at its start
// or right after a one-byte ":" or "\" (C:\, \\, \).
inline Split SplitPath(const std::string& path, const engine::LeadBytes& leadBytes) {
    auto separatorAt = [&](std::size_t i) {
        return (path[i] == '\\' || path[i] == ':') && !IsTrailByte(path, i, leadBytes);
    };
    std::size_t cut = path.size();
    while (cut > 0 && !separatorAt(cut - 1)) --cut;
    Split split{path.substr(0, cut), path.substr(cut)};
    if (cut >= 2 && path[cut - 1] == '\\') {
        const char before = path[cut - 2];
        const bool afterRootMark = (before == ':' || before == '\\') && !IsTrailByte(path, cut - 2, leadBytes);
        if (!afterRootMark) split.directory.pop_back();
    }
    return split;
}

struct Registration {
    bool found = false;
    std::string path;
    bool exact = true;  // false: the stored text holds characters the code page lacks
};

// What the registry lookup should answer for the machine as it is now.
inline Registration LookUp(fake::FakePlatform& machine) {
    constexpr std::uint32_t kRegSz = 1, kRegExpandSz = 2;
    std::string classId;
    if (!machine.ClassIdTextFromProgId(engine::ServerProgID, &classId)) return {};
    const std::string key = "CLSID\\" + classId + "\\InprocServer32";
    if (!machine.HasKey(key)) return {};
    const auto value = machine.StoredDefaultValue(key);
    const fake::ValueQuirks quirks = machine.StoredQuirks(key);
    // No size to go by: the value counts as empty.
    if (quirks.sizeQueryFails || !value) return {true};
    const std::uint32_t size = quirks.reportedSize.value_or(static_cast<std::uint32_t>(value->data.size()));
    if (size == 0) return {true};
    if (quirks.dataQueryFails || value->data.size() > size) return {};
    if (value->type != kRegSz && value->type != kRegExpandSz) return {};
    return {true, value->data.substr(0, value->data.find('\0')), !quirks.storedOutsideCodePage};
}

}  // namespace model
