# The native build drives the two Windows builds of the same sources:
#   i686    the shipped 32-bit install.exe, its tests run under 32-bit Wine;
#   x86_64  the same program and its tests, run under 64-bit Wine.
# One ctest in the native build runs both builds' tests, labelled i686 and
# x86_64 (ctest -L i686 runs the 32-bit ones).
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
# The test bundles for Windows PCs (make windows-tests), made after both builds.
add_custom_target(windows_test_bundles ALL
  COMMAND ${CMAKE_COMMAND} -E env BUILD_DIR=${CMAKE_BINARY_DIR} bash ${CMAKE_SOURCE_DIR}/scripts/windows-tests.sh --no-build
  DEPENDS windows-i686 windows-x86_64
  COMMENT "Making the Windows test bundles"
  VERBATIM)

# Read by ctest when it runs: the x86_64 tests always; the i686 tests where this
# machine runs 32-bit programs, and where it cannot, one skipped test whose name
# and output say so, so that a run never passes by leaving them out unseen.
set(wine_exec ${CMAKE_SOURCE_DIR}/scripts/wine-exec)
file(WRITE ${CMAKE_BINARY_DIR}/windows_tests.cmake "
subdirs(\"${WINDOWS_X86_64_DIR}\")
set(prove_bundle bash ${CMAKE_SOURCE_DIR}/scripts/prove-windows-tests.sh)
add_test(windows_test_bundle_x86_64 \${prove_bundle} x86_64)
# The longest tests: started first (COST) on a display of their own.
set_tests_properties(windows_test_bundle_x86_64 PROPERTIES LABELS x86_64 COST 300)
execute_process(COMMAND bash -c \". '${CMAKE_SOURCE_DIR}/scripts/wine-env.sh' && wine32_tested\"
                RESULT_VARIABLE wine32_result OUTPUT_QUIET ERROR_QUIET)
if(wine32_result EQUAL 0)
  subdirs(\"${WINDOWS_I686_DIR}\")
  add_test(windows_test_bundle_i686 \${prove_bundle} i686)
  set_tests_properties(windows_test_bundle_i686 PROPERTIES LABELS i686 COST 300)
else()
  add_test(i686_windows_tests_NOT_RUN_no_32_bit_programs_on_this_kernel bash -c
           \". '${CMAKE_SOURCE_DIR}/scripts/wine-env.sh' && wine32_missing_line && exit 77\")
  set_tests_properties(i686_windows_tests_NOT_RUN_no_32_bit_programs_on_this_kernel
                       PROPERTIES SKIP_RETURN_CODE 77 LABELS i686)
endif()
")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/windows_tests.cmake)

# Beside the bundle, which runs what only Windows can fail: reading the merged
# HKEY_CLASSES_ROOT instead of the machine's own classes is one such fault that
# no test can show under Wine (it does not merge the user's classes), so the
# Windows half of the engine is held to never naming those keys.
add_test(NAME machine_classes_only
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/static/check_machine_classes.py
                 ${CMAKE_SOURCE_DIR}/engine/win32)

# What a distributor would check in both programs, read from their PE headers;
# their version resources give the version in VERSION (cmake/version.cmake).
foreach(arch i686 x86_64)
  set(limit)
  if(arch STREQUAL i686)
    # The shipped program, stripped, with its resources. It was kept under
    # 256 KB until telling why a component cannot be loaded (reading program
    # files, following their imports, the system's error texts) took it to
    # about 268 KB, and the banner's pictures for 144 and 192 DPI added 30 KB;
    # most of the rest is the C++ runtime's exception and thread support, which
    # no build option here removes. Reading the machine's own classes, file
    # attributes and side-by-side manifests as an elevated program must took it
    # from 305,152 to 313,344 bytes, and the unattended mode (command line, log,
    # standard output, one installer at a time) and the checks of the machine's
    # registration after each export to 338,432, and the lock that no standard
    # user can take to 341,504. Opening the log as an elevated program must,
    # without following a link (and telling each refusal), and asking whether
    # an uninstall needs its source folder took it to 349,184; the window's
    # Unicode windows and the wide calls that keep every text in code page 932
    # on Windows in other languages added 2,048 bytes; replacing the installed
    # file safely (a staged copy from one handle, the swap in one step, the
    # programs that hold it found through the Restart Manager and every
    # process's modules, the deletion at the next start) took it to 373,248;
    # reading file versions (the version resource, the question before an
    # older file) added 7,168 bytes, the three locks, the files from outside
    # opened as disk files that lend no identity and the log's owner 5,120,
    # and carrying every run through (the staged copy loaded before the swap,
    # the working file put back or returned at the next start, the
    # registration restored) and a holder search that tells modules by their
    # mapped file, opens only local disks' files and names services 8,192
    # (each on its own), to 394,240 together; an unattended install that
    # puts the working file back where its copy fails to register, the
    # window's question before the lock, the look at what the next start
    # does to a file and the pauses between tries took it to 406,016.
    # Telling whether programs can create the component (its own process
    # started and read through a pipe, bounded and ended, with the machine's
    # environment; the other bitness's registry view; the class found by its
    # own keys; the window's full report on a thread of its own) took it to
    # 431,104: the limit is 440 KB.
    set(limit --max-size 450560)
  endif()
  add_test(NAME shipped_program_${arch}
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/static/check_pe.py
                   ${CMAKE_BINARY_DIR}/${arch}/startup/install.exe --machine ${arch}
                   --version ${INSTALLER_VERSION} ${limit})
  set_tests_properties(shipped_program_${arch} PROPERTIES LABELS ${arch})
endforeach()
