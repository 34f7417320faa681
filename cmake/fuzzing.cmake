# libFuzzer targets (fuzz/) against the fake machine: the registry value read,
# the path split and join, and the three procedures on machines built from the
# fuzz input. libFuzzer comes with clang only, so the native build makes a clang
# build of its own for them (in fuzz/ below the build directory) when clang
# with libFuzzer is there, and the one ctest runs each target briefly from its
# seeds. `make fuzz` runs them longer (fuzz/run.sh).
option(INSTALLER_FUZZ "This tree is the clang build of the fuzz targets" OFF)
option(INSTALLER_FUZZ_TARGETS "Also build the fuzz targets with clang and run each briefly in ctest" ON)
if(INSTALLER_FUZZ)
  add_subdirectory(fuzz)
  return()
endif()
if(INSTALLER_SANITIZE OR NOT INSTALLER_FUZZ_TARGETS)
  return()
endif()

# The clang and the runtime package that come together (scripts/setup.sh installs both).
find_program(FUZZ_CLANG NAMES clang-14 clang)
find_program(FUZZ_CLANGXX NAMES clang++-14 clang++)
set(FUZZ_PROBE_DIR ${CMAKE_BINARY_DIR}/fuzz-probe)
set(fuzz_clang_works FALSE)
if(FUZZ_CLANG AND FUZZ_CLANGXX)
  file(MAKE_DIRECTORY ${FUZZ_PROBE_DIR})
  file(WRITE ${FUZZ_PROBE_DIR}/probe.cpp
       "#include <cstddef>\n#include <cstdint>\n"
       "extern \"C\" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }\n")
  execute_process(
    COMMAND ${FUZZ_CLANGXX} -fsanitize=fuzzer,address,undefined ${FUZZ_PROBE_DIR}/probe.cpp -o ${FUZZ_PROBE_DIR}/probe
    RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
  if(probe_result EQUAL 0)
    set(fuzz_clang_works TRUE)
  endif()
endif()
if(NOT fuzz_clang_works)
  message(FATAL_ERROR "The fuzz targets need clang with its libFuzzer and sanitizer runtimes, and "
                      "${FUZZ_CLANGXX} cannot link a fuzz target: install Debian's clang-14 and libclang-rt-14-dev "
                      "(scripts/setup.sh does), or configure with -DINSTALLER_FUZZ_TARGETS=OFF")
endif()

# Everything the fuzz build compiles is instrumented for coverage and checked by
# AddressSanitizer and UBSan; only the fuzz targets link libFuzzer's main.
set(INSTALLER_FUZZ_FLAGS
    "-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g -D_GLIBCXX_ASSERTIONS")

# Only the fuzz targets and what they link; through make's own jobserver when
# this build is made by make.
if(CMAKE_GENERATOR MATCHES "Make")
  set(fuzz_build_command $(MAKE) fuzzers)
else()
  set(fuzz_build_command ${CMAKE_COMMAND} --build <BINARY_DIR> --target fuzzers)
endif()

include(ExternalProject)
set(FUZZ_DIR ${CMAKE_BINARY_DIR}/fuzz)
ExternalProject_Add(fuzz-targets
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${FUZZ_DIR}
  CMAKE_ARGS -DCMAKE_C_COMPILER=${FUZZ_CLANG}
             -DCMAKE_CXX_COMPILER=${FUZZ_CLANGXX}
             -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
             -DCMAKE_C_FLAGS=${INSTALLER_FUZZ_FLAGS}
             -DCMAKE_CXX_FLAGS=${INSTALLER_FUZZ_FLAGS}
             -DINSTALLER_FUZZ=ON
             -DINSTALLER_WINDOWS_BUILDS=OFF
             -DINSTALLER_WINDOWS_FILES_FROM=${CMAKE_BINARY_DIR}
             -DINSTALLER_SANITIZED_TESTS=OFF
  BUILD_COMMAND ${fuzz_build_command}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  USES_TERMINAL_BUILD ON)

file(WRITE ${CMAKE_BINARY_DIR}/fuzz_tests.cmake "subdirs(\"${FUZZ_DIR}/fuzz\")\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/fuzz_tests.cmake)
