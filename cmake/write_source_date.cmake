# cmake -DSOURCE_DIR=<sources> -DOUTPUT=<file> -P write_source_date.cmake
# Writes the sources' date (scripts/source-date-epoch.sh) into OUTPUT, leaving
# the file untouched when it already holds it.
execute_process(COMMAND bash ${SOURCE_DIR}/scripts/source-date-epoch.sh
                OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "The sources' date could not be read (scripts/source-date-epoch.sh: '${epoch}')")
endif()
set(old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL epoch)
  file(WRITE ${OUTPUT} "${epoch}")
endif()
