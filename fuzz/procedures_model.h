// The fuzzers' own account of the rules their expectations rest on (the
// registry value fuzzer shares the class id rule):
// the texts' "%s" filling, joining and splitting ANSI paths, and what the
// lookup of the registration answers on a fake machine. Written apart from the
// engine's functions on purpose: expected lines built with those would hide any
// fault in them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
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

// A key's default value as the lookup reads it: nothing when the read fails;
// the empty string when there is no size to go by.
inline std::optional<Registration> ReadString(fake::FakePlatform& machine, const std::string& key) {
    constexpr std::uint32_t kRegSz = 1, kRegExpandSz = 2;
    if (!machine.HasKey(key)) return std::nullopt;
    const auto value = machine.StoredDefaultValue(key);
    const fake::ValueQuirks quirks = machine.StoredQuirks(key);
    if (quirks.sizeQueryFails || !value) return Registration{true};
    const std::uint32_t size = quirks.reportedSize.value_or(static_cast<std::uint32_t>(value->data.size()));
    if (size == 0) return Registration{true};
    if (quirks.dataQueryFails || value->data.size() > size) return std::nullopt;
    if (value->type != kRegSz && value->type != kRegExpandSz) return std::nullopt;
    return Registration{true, value->data.substr(0, value->data.find('\0')), !quirks.storedOutsideCodePage};
}

// The class id as the CLSID key is looked up: 8-4-4-4-12 hexadecimal digits
// in braces, upper case; empty for any other text.
inline std::string ClassId(const std::string& text) {
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') return {};
    std::string upper = text;
    for (std::size_t i = 1; i < 37; ++i) {
        char& c = upper[i];
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (c != '-') return {};
        } else if (c >= 'a' && c <= 'f') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return {};
        }
    }
    return upper;
}

// What the registry lookup should answer for the machine as it is now: the
// machine's own classes only, whatever the user's hold. (The machines built
// here set no environment, so an expandable value stays as it is.)
inline Registration LookUp(fake::FakePlatform& machine) {
    const auto progId = ReadString(machine, std::string(engine::ServerProgID) + "\\CLSID");
    if (!progId || !progId->exact) return {};
    const std::string classId = ClassId(progId->path);
    if (classId.empty()) return {};
    const auto server = ReadString(machine, "CLSID\\" + classId + "\\InprocServer32");
    return server ? *server : Registration{};
}

}  // namespace model
