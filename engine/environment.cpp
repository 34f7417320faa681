/*
 * Expands %NAME% references in one pass from left to right, copying the text between them
 * unchanged.
 */
#include "environment.h"

namespace engine {

std::string ExpandMachineVariables(Platform& platform, const std::string& text, bool* exact) {
    *exact = true;
    std::string expanded;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('%', at);
        const std::size_t close = open == std::string::npos ? std::string::npos : text.find('%', open + 1);
        if (close == std::string::npos) break;
        std::string value;
        bool valueExact = true;
        if (close == open + 1 || !platform.MachineVariable(text.substr(open + 1, close - open - 1), &value, &valueExact)) {
            // No variable: the first '%' stays, and the second may open one.
            expanded += text.substr(at, close - at);
            // With A unset, "%A%B%" gives "%A" here, and the scan resumes at the second '%', so B
            // is looked up next.
            at = close;
            continue;
        }
        // The value is not scanned again, so a '%' inside it opens no reference.
        expanded += text.substr(at, open - at) + value;
        *exact = *exact && valueExact;
        at = close + 1;
    }
    return expanded + text.substr(at < text.size() ? at : text.size());
}

}  // namespace engine
