# Run after linking a test component: its export table must hold exactly the
# names given, undecorated. (A 32-bit __stdcall function exported without the
# .def file would appear as "DllRegisterServer@0", which GetProcAddress with
# "DllRegisterServer" does not find.)
#   cmake -DOBJDUMP=<objdump> -DDLL=<file> -DEXPECTED=<name;name;...> -P check_exports.cmake
# objdump translates its headings in a Japanese locale; the parsing below reads the English ones.
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C LANGUAGE=C ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objdump could not read ${DLL}")
endif()
# The names follow the line "[Ordinal/Name Pointer] Table", one "[   n] name" a line.
string(REPLACE "\n" ";" lines "${dump}")
set(exported)
set(in_table FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
    set(in_table TRUE)
  elseif(in_table AND line MATCHES "^[ \t]*\\[[ 0-9]+\\] (.+)$")
    list(APPEND exported "${CMAKE_MATCH_1}")
  else()
    set(in_table FALSE)
  endif()
endforeach()
list(SORT exported)
set(expected ${EXPECTED})
list(SORT expected)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "${DLL} exports [${exported}], expected [${expected}]")
endif()
