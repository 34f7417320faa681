/*
 * Builds the lead-byte tables and tells, by looking backwards from an index, whether a byte stands
 * alone or ends a pair.
 */
#include "lead_bytes.h"

namespace engine {

LeadBytes LeadBytes::SingleByte() { return LeadBytes(); }

LeadBytes LeadBytes::Cp932() {
    LeadBytes table;
    for (int b = 0x81; b <= 0x9F; ++b) table.SetLead(static_cast<unsigned char>(b), true);
    for (int b = 0xE0; b <= 0xFC; ++b) table.SetLead(static_cast<unsigned char>(b), true);
    return table;
}

bool LeadBytes::IsTrailByteAt(const std::string& text, std::size_t index) const {
    if (index == 0 || index >= text.size()) return false;
    std::size_t run = 0;
    // For 0x83 0x83 0x5C in code page 932, index 2 gives a run of 2: those two pair up and the
    // backslash is real.
    for (std::size_t i = index; i > 0 && IsLead(static_cast<unsigned char>(text[i - 1])); --i) ++run;
    return run % 2 == 1;
}

bool LeadBytes::IsBackslashAt(const std::string& text, std::size_t index) const {
    return index < text.size() && text[index] == '\\' && !IsTrailByteAt(text, index);
}

}  // namespace engine
