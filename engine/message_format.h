#pragma once

#include <initializer_list>
#include <string>

namespace engine {

// Replaces each "%s" in `pattern`, in order, with the next argument; nothing else
// in the text changes. A "%s" without an argument left stays as it is, and
// arguments without a "%s" are ignored. Arguments are inserted as they are: a
// "%s" inside an argument is never expanded.
std::string FormatText(const std::string& pattern, std::initializer_list<std::string> arguments);

}  // namespace engine
