# The engine's unit tests once more, built with AddressSanitizer and
# UndefinedBehaviorSanitizer: a read past a buffer, a use after free, a leak or
# undefined arithmetic anywhere in the engine or the fake machine fails the one
# ctest as test "engine_tests_sanitized".
#
# The sanitized copy is a native build of the same sources of its own (flags
# apply to everything it compiles, GoogleTest included), without the Windows
# builds and without fuzz targets, and unoptimised (Debug, asserts on): it
# builds in a quarter of the time, and the suite runs in well under a second.
option(INSTALLER_SANITIZE "This tree is the sanitized copy the native build makes of itself" OFF)
option(INSTALLER_SANITIZED_TESTS "Also run the engine tests under AddressSanitizer and UBSan" ON)
if(INSTALLER_SANITIZE OR NOT INSTALLER_SANITIZED_TESTS)
  return()
endif()

# _GLIBCXX_ASSERTIONS turns an index past the end of a std::string, which
# AddressSanitizer cannot see inside the string's own buffer, into an abort.
set(INSTALLER_SANITIZER_FLAGS
    "-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g -D_GLIBCXX_ASSERTIONS")

include(ExternalProject)
set(SANITIZED_DIR ${CMAKE_BINARY_DIR}/sanitized)
ExternalProject_Add(engine-sanitized
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${SANITIZED_DIR}
  CMAKE_ARGS -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
             -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
             -DCMAKE_BUILD_TYPE=Debug
             -DCMAKE_C_FLAGS=${INSTALLER_SANITIZER_FLAGS}
             -DCMAKE_CXX_FLAGS=${INSTALLER_SANITIZER_FLAGS}
             -DINSTALLER_SANITIZE=ON
             -DINSTALLER_WINDOWS_BUILDS=OFF
             -DINSTALLER_WINDOWS_FILES_FROM=${CMAKE_BINARY_DIR}
             -DINSTALLER_FUZZ_TARGETS=OFF
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD ON)

# One test for the whole suite: its name tells it from the plain run of the same
# cases, and GoogleTest's output names the case that failed.
add_test(NAME engine_tests_sanitized COMMAND ${SANITIZED_DIR}/tests/native/engine_tests)
set_tests_properties(engine_tests_sanitized PROPERTIES
  LABELS sanitizer
  ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
