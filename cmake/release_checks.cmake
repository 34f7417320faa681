# The release tooling's tests (make release, scripts/release.sh, scripts/sign.sh,
# tools/guide_html.py, tools/release_zip.py), in the native build's ctest.

# The guide's Markdown turned into its HTML page.
add_test(NAME release_guide_html
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/release/guide_html_test.py -v)

if(NOT INSTALLER_WINDOWS_BUILDS)
  return()
endif()

# One more build of the shipped program from a copy of the sources, in another
# folder at another time, gives the bytes of build/i686/startup/install.exe;
# two release zips of it are the same. It compiles the program once more, and
# starts early (COST): the longest of the tests that need no Wine.
add_test(NAME release_reproducible COMMAND bash ${CMAKE_SOURCE_DIR}/tests/release/reproducible_test.sh)
set_tests_properties(release_reproducible PROPERTIES
  LABELS i686
  COST 200
  ENVIRONMENT BUILD_DIR=${CMAKE_BINARY_DIR}
  TIMEOUT 900)

# Signing through scripts/sign.sh with a throwaway certificate and time-stamp
# authority; the signed x86_64 program run under Wine, in a test slot of its
# own (scripts/wine-env.sh).
add_test(NAME release_signing COMMAND bash ${CMAKE_SOURCE_DIR}/tests/release/signing_test.sh)
set_tests_properties(release_signing PROPERTIES
  ENVIRONMENT BUILD_DIR=${CMAKE_BINARY_DIR}
  TIMEOUT 300)
