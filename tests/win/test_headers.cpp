// The translation unit that makes the Windows tests' precompiled header
// (tests/win/CMakeLists.txt); it holds nothing of its own.
