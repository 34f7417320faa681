// Byte-level rules of double-byte ANSI code pages (932, Shift-JIS): which bytes
// lead a two-byte character, and whether a byte inside a string is the second
// byte of one. Plain portable code, so Windows path rules are tested anywhere.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace engine {

class LeadBytes {
public:
    // Every byte a character of its own (a single-byte code page).
    static LeadBytes SingleByte();
    // Code page 932: lead bytes 0x81-0x9F and 0xE0-0xFC.
    static LeadBytes Cp932();

    bool IsLead(unsigned char byte) const { return lead_[byte]; }
    void SetLead(unsigned char byte, bool lead) { lead_[byte] = lead; }

    // True when text[index] is the second byte of a double-byte character: never
    // for the first byte; for a later byte, when the run of lead-byte values
    // directly before it has odd length.
    bool IsTrailByteAt(const std::string& text, std::size_t index) const;

    // True when text[index] is a backslash character, not the 0x5C second byte
    // of a double-byte character such as ソ (0x83 0x5C) or 表 (0x95 0x5C).
    bool IsBackslashAt(const std::string& text, std::size_t index) const;

private:
    std::array<bool, 256> lead_{};
};

}  // namespace engine
