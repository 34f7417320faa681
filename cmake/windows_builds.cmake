# The native build drives the two Windows builds of the same sources:
#   i686    the shipped 32-bit install.exe (checked statically: this kernel runs no
#           32-bit programs, so no 32-bit Windows program runs under Wine here);
#   x86_64  the same program and its tests, run under 64-bit Wine.
# One ctest in the native build runs the x86_64 build's tests too.
option(INSTALLER_WINDOWS_BUILDS "Build the Windows programs with mingw-w64" ON)
if(NOT INSTALLER_WINDOWS_BUILDS)
  return()
endif()

include(ExternalProject)
foreach(arch i686 x86_64)
  ExternalProject_Add(windows-${arch}
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/${arch}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/toolchain-${arch}-mingw.cmake
               -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    USES_TERMINAL_BUILD ON)
endforeach()

set(WINDOWS_I686_DIR ${CMAKE_BINARY_DIR}/i686)
set(WINDOWS_X86_64_DIR ${CMAKE_BINARY_DIR}/x86_64)
file(WRITE ${CMAKE_BINARY_DIR}/windows_tests.cmake "subdirs(\"${WINDOWS_X86_64_DIR}\")\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/windows_tests.cmake)

# What a distributor would check in both programs, read from their PE headers.
foreach(arch i686 x86_64)
  set(limit)
  if(arch STREQUAL i686)
    set(limit --max-size 262144)  # the shipped program, stripped, with its resources
  endif()
  add_test(NAME shipped_program_${arch}
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/static/check_pe.py
                   ${CMAKE_BINARY_DIR}/${arch}/window/install.exe --machine ${arch} ${limit})
endforeach()
