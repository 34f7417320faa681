# The program's version, written once: VERSION at the top of the sources, three
# numbers (1.1.0). The version resource, the program's own code and the release
# folder's name all read it there; changing it configures the build again.
#
#   INSTALLER_VERSION          1.1.0
#   INSTALLER_VERSION_NUMBERS  1,1,0,0   (VERSIONINFO's FILEVERSION and PRODUCTVERSION)
#   installer_version.h        the same two as macros, in the generated include folder
#   target installer_version   an INTERFACE library: link it to include that header
set(INSTALLER_VERSION_FILE ${CMAKE_SOURCE_DIR}/VERSION)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${INSTALLER_VERSION_FILE})
file(READ ${INSTALLER_VERSION_FILE} INSTALLER_VERSION)
string(STRIP "${INSTALLER_VERSION}" INSTALLER_VERSION)
# VERSIONINFO keeps each number in 16 bits; no leading zeros, so that the
# string and the numbers read back the same.
if(NOT INSTALLER_VERSION MATCHES "^(0|[1-9][0-9]?[0-9]?[0-9]?[0-9]?)\\.(0|[1-9][0-9]?[0-9]?[0-9]?[0-9]?)\\.(0|[1-9][0-9]?[0-9]?[0-9]?[0-9]?)$")
  message(FATAL_ERROR "${INSTALLER_VERSION_FILE} must hold three numbers such as 1.1.0, not '${INSTALLER_VERSION}'")
endif()
foreach(number ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3})
  if(number GREATER 65535)
    message(FATAL_ERROR "${INSTALLER_VERSION_FILE}: ${number} does not fit the version resource (at most 65535)")
  endif()
endforeach()
set(INSTALLER_VERSION_NUMBERS "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${CMAKE_MATCH_3},0")

file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/installer_version.h CONTENT [[
/* Generated from VERSION by cmake/version.cmake. */
#ifndef INSTALLER_VERSION_H
#define INSTALLER_VERSION_H
#define INSTALLER_VERSION "@INSTALLER_VERSION@"
#define INSTALLER_VERSION_NUMBERS @INSTALLER_VERSION_NUMBERS@
#endif
]] @ONLY)

add_library(installer_version INTERFACE)
target_include_directories(installer_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
