#pragma once

#include <stdexcept>
#include <string>

namespace engine {

// A fault raised inside the component's own code (an access violation in its
// export, say). It ends the running procedure with no further line; the window
// shows what() in a message box and carries on.
class ComponentFault : public std::runtime_error {
public:
    explicit ComponentFault(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace engine
