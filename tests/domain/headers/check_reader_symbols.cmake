# Fails when cfitsio is reachable from the FITS header reader: the reader walks files with its
# own code, and cfitsio may only ever see units that this walker has checked. Compares the
# undefined symbols of the reader's object files with the symbols libcfitsio defines. The same
# comparison over an object file that does call cfitsio (CONTROL) must find some, or the check
# itself has gone blind.
#   cmake -DNM=<nm> -DLIBRARY=<libcfitsio.so> -DOBJECTS=<a|b|…> -DCONTROL=<object> -P <this file>

function(symbols out)
  execute_process(COMMAND ${NM} ${ARGN} --format=posix OUTPUT_VARIABLE text ERROR_VARIABLE error
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} ${ARGN}: ${error}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${text}")
  set(names)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ]+) [A-Za-z]")
      list(APPEND names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

function(cfitsio_calls out)
  symbols(undefined -u ${ARGN})
  set(found)
  foreach(name IN LISTS undefined)
    list(FIND library "${name}" at)
    if(NOT at EQUAL -1)
      list(APPEND found "${name}")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

string(REPLACE "|" ";" objects "${OBJECTS}")
set(reader)
foreach(object IN LISTS objects)
  if(object MATCHES "/headers/(fits_reader|fits_header|plate_solution)\\.cpp\\.o$")
    list(APPEND reader "${object}")
  endif()
endforeach()
list(LENGTH reader count)
if(NOT count EQUAL 3)
  message(FATAL_ERROR "the reader's three object files were not found among: ${objects}")
endif()

symbols(library -D --defined-only "${LIBRARY}")
list(LENGTH library defined)
if(defined LESS 100)
  message(FATAL_ERROR "${LIBRARY} defines only ${defined} symbols")
endif()

cfitsio_calls(control "${CONTROL}")
if(NOT control)
  message(FATAL_ERROR "no cfitsio call found in ${CONTROL}, which makes them: the check is blind")
endif()

cfitsio_calls(calls ${reader})
if(calls)
  message(FATAL_ERROR "the FITS header reader calls cfitsio: ${calls}")
endif()
message(STATUS "no cfitsio call in ${reader}")
