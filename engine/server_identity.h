// The one component this installer is made for. Its class id is not built in:
// it is learnt from the ProgID at run time.
#pragma once

namespace engine {

inline constexpr char ServerProgID[] = "Quessam.Torvelink";
inline constexpr char ServerFileName[] = "quesvel.dll";

}  // namespace engine
