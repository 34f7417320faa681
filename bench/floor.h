// What the measuring program looks for in the floor program's window.
#pragma once

namespace floor_program {

inline constexpr char WindowClass[] = "BenchFloor";
inline constexpr int EditId = 1;

}  // namespace floor_program
