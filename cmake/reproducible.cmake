# A Windows build gives the same bytes wherever and whenever it is made: two
# builds of one commit, in two folders, on two days, make the same install.exe
# (test release_reproducible). What would otherwise differ:
#   - the PE header's TimeDateStamp, which GNU ld sets to the time of the link:
#     it takes the sources' date instead (SOURCE_DATE_EPOCH, from
#     scripts/source-date-epoch.sh: the last commit's time), which ld reads
#     from the environment; every link runs through cmake/link-at-source-date,
#     which sets it from the file below, so a build started without it (a bare
#     `cmake --build`) still stamps the same date;
#   - absolute paths of the source and build folders, which __FILE__ and debug
#     information would carry: the compilers write them relative.
# The time stamps of the resource directories in .rsrc need nothing: windres
# writes 0 into each (tests/static/check_pe.py checks that they stay 0).
set(SOURCE_DATE_FILE ${CMAKE_BINARY_DIR}/generated/source_date_epoch)

# Rewritten at every build, but only changed when the date is, so that a new
# commit links the program again and nothing else does.
add_custom_target(source_date
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUTPUT=${SOURCE_DATE_FILE}
          -P ${CMAKE_SOURCE_DIR}/cmake/write_source_date.cmake
  BYPRODUCTS ${SOURCE_DATE_FILE}
  COMMENT "Reading the sources' date"
  VERBATIM)

set(link_at_source_date sh ${CMAKE_SOURCE_DIR}/cmake/link-at-source-date ${SOURCE_DATE_FILE})
set(CMAKE_C_LINKER_LAUNCHER ${link_at_source_date})
set(CMAKE_CXX_LINKER_LAUNCHER ${link_at_source_date})
add_link_options(-Wl,--insert-timestamp)

# The build folder often lies inside the source folder: it is named second so
# that its longer prefix is the one applied to what it holds.
add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=>
                    $<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_BINARY_DIR}/=>)

# A program whose PE header must carry the sources' date: linked again when it changes.
function(stamp_with_source_date target)
  add_dependencies(${target} source_date)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${SOURCE_DATE_FILE})
endfunction()
