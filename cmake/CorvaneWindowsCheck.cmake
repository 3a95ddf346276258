# `check_windows`: Windows-only code is never compiled by this build, so the MinGW-w64 cross
# compiler checks it (syntax, types and the project's warnings, no object code) against the
# Windows API headers it ships. The files are chosen when the check runs, by cmake/check_windows.cmake.
#
# The cross compiler must not see the host's /usr/include (its C library would shadow the
# Windows one), so the few library headers the lower layers include from there are linked into
# a folder of their own. A Windows-only file that includes another library's header adds it here.
set(_include "${CMAKE_BINARY_DIR}/windows-check/include")
file(REMOVE_RECURSE "${_include}")
file(MAKE_DIRECTORY "${_include}")

get_target_property(_json_dirs nlohmann_json::nlohmann_json INTERFACE_INCLUDE_DIRECTORIES)
foreach(_entry IN ITEMS "sqlite3.h|${SQLite3_INCLUDE_DIRS}" "nlohmann|${_json_dirs}")
  string(REPLACE "|" ";" _entry "${_entry}")
  list(POP_FRONT _entry _name)
  set(_found "")
  foreach(_dir IN LISTS _entry)
    if(NOT _found AND EXISTS "${_dir}/${_name}")
      set(_found "${_dir}/${_name}")
    endif()
  endforeach()
  if(NOT _found)
    message(FATAL_ERROR "check_windows: ${_name} not found in ${_entry}")
  endif()
  file(CREATE_LINK "${_found}" "${_include}/${_name}" SYMBOLIC)
endforeach()

add_custom_target(check_windows
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DBUILD_DIR=${CMAKE_BINARY_DIR}
          -P ${PROJECT_SOURCE_DIR}/cmake/check_windows.cmake
  USES_TERMINAL
  COMMENT "Checking Windows-only code with the MinGW-w64 cross compiler")
