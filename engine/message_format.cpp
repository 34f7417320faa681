#include "message_format.h"

namespace engine {

std::string FormatText(const std::string& pattern, std::initializer_list<std::string> arguments) {
    std::string result;
    auto next = arguments.begin();
    std::size_t i = 0;
    while (i < pattern.size()) {
        if (next != arguments.end() && pattern.compare(i, 2, "%s") == 0) {
            result += *next++;
            i += 2;
        } else {
            result += pattern[i++];
        }
    }
    return result;
}

}  // namespace engine
