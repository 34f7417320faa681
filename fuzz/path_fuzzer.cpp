// The path split and join over any bytes, read with code page 932's lead bytes,
// with a single-byte code page, or with any other set of lead bytes from the
// upper half (where every Windows double-byte code page keeps them).
//
// What holds for every path P, with D, N = SplitPath(P):
//   - P == D + N, or P == D + "\" + N (the split dropped the separator);
//   - N holds no separator character ("\" or ":" standing as a character of P,
//     not as the second byte of a double-byte one);
//   - D and N are exactly what reading P character by character from its start
//     gives: N follows the last separator character, and a "\" separator stays
//     in D only at the start of P or after a ":" or "\" character.
// And for every directory D and name N, with J = JoinPath(D, N):
//   - J == D + N when D's last character is a backslash, else J == D + "\" + N;
//   - when D ends with a whole character, the "\" put between is a backslash
//     character of J, so splitting J again gives back N when N holds no
//     separator. (After a lone lead byte at D's end the 0x5C byte becomes that
//     character's second byte: no directory the system gives ends that way.)
//
// Input: a byte choosing the code page (then, for "any", 16 bytes of lead-byte
// bits for 0x80-0xFF), a byte placing the cut between D and N, then the bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "lead_bytes.h"
#include "path.h"

namespace {

using engine::LeadBytes;

struct Character {
    std::size_t start;
    std::size_t length;
};

// The text's characters as the system reads it, from the start: a lead byte
// and the byte after it are one character.
std::vector<Character> Characters(const std::string& text, const LeadBytes& leadBytes) {
    std::vector<Character> characters;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = leadBytes.IsLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
        characters.push_back({i, length});
        i += length;
    }
    return characters;
}

bool IsCharacter(const std::string& text, const Character& c, char which) {
    return c.length == 1 && text[c.start] == which;
}

bool IsSeparator(const std::string& text, const Character& c) {
    return IsCharacter(text, c, '\\') || IsCharacter(text, c, ':');
}

engine::SplitPathResult ExpectedSplit(const std::string& path, const LeadBytes& leadBytes) {
    const std::vector<Character> characters = Characters(path, leadBytes);
    std::size_t last = characters.size();
    for (std::size_t i = 0; i < characters.size(); ++i) {
        if (IsSeparator(path, characters[i])) last = i;
    }
    if (last == characters.size()) return {std::string(), path};
    const std::size_t at = characters[last].start;
    engine::SplitPathResult split{path.substr(0, at + 1), path.substr(at + 1)};
    if (IsCharacter(path, characters[last], '\\') && last > 0) {
        const Character& before = characters[last - 1];
        if (!IsCharacter(path, before, ':') && !IsCharacter(path, before, '\\')) split.directory.pop_back();
    }
    return split;
}

void CheckSplit(const std::string& path, const LeadBytes& leadBytes) {
    const engine::SplitPathResult split = engine::SplitPath(path, leadBytes);
    const std::string where = "path " + fuzz::Escaped(path) + " -> " + fuzz::Escaped(split.directory) + " | " +
                              fuzz::Escaped(split.fileName);

    FUZZ_CHECK(split.directory + split.fileName == path || split.directory + "\\" + split.fileName == path, where);
    const std::size_t nameStart = path.size() - split.fileName.size();
    for (const Character& c : Characters(path, leadBytes)) {
        FUZZ_CHECK(c.start < nameStart || !IsSeparator(path, c), where);
    }
    const engine::SplitPathResult expected = ExpectedSplit(path, leadBytes);
    FUZZ_CHECK(split.directory == expected.directory && split.fileName == expected.fileName,
               where + "; expected " + fuzz::Escaped(expected.directory) + " | " + fuzz::Escaped(expected.fileName));
}

void CheckJoin(const std::string& directory, const std::string& name, const LeadBytes& leadBytes) {
    const std::string joined = engine::JoinPath(directory, name, leadBytes);
    const std::string where = fuzz::Escaped(directory) + " + " + fuzz::Escaped(name) + " -> " + fuzz::Escaped(joined);

    const std::vector<Character> characters = Characters(directory, leadBytes);
    const bool endsWithBackslash = !characters.empty() && IsCharacter(directory, characters.back(), '\\');
    FUZZ_CHECK(joined == (endsWithBackslash ? directory + name : directory + "\\" + name), where);

    const bool endsWhole = characters.empty() || characters.back().length == 2 ||
                           !leadBytes.IsLead(static_cast<unsigned char>(directory.back()));
    if (!endsWhole) return;
    if (!endsWithBackslash) FUZZ_CHECK(leadBytes.IsBackslashAt(joined, directory.size()), where);
    bool nameHasSeparator = false;
    for (const Character& c : Characters(name, leadBytes)) nameHasSeparator |= IsSeparator(name, c);
    if (!nameHasSeparator) FUZZ_CHECK(engine::SplitPath(joined, leadBytes).fileName == name, where);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    LeadBytes leadBytes;
    switch (input.Choice(3)) {
    case 0:
        leadBytes = LeadBytes::Cp932();
        break;
    case 1:
        leadBytes = LeadBytes::SingleByte();
        break;
    default:
        for (int i = 0; i < 16; ++i) {
            const std::uint8_t bits = input.Byte();
            for (int bit = 0; bit < 8; ++bit) {
                leadBytes.SetLead(static_cast<unsigned char>(0x80 + i * 8 + bit), (bits >> bit) & 1);
            }
        }
        break;
    }
    const std::uint8_t cut = input.Byte();
    const std::string path = input.Rest();

    CheckSplit(path, leadBytes);
    const std::size_t at = cut % (path.size() + 1);
    CheckJoin(path.substr(0, at), path.substr(at), leadBytes);
    return 0;
}
