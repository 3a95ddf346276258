# Checks every file with Windows-only code with the MinGW-w64 cross compiler (-fsyntax-only):
#   cmake -DSOURCE_DIR=<tree> -DBUILD_DIR=<configured build> -P cmake/check_windows.cmake
# A file has Windows-only code when its name ends in _windows.cpp/.hpp or it mentions _WIN32;
# it is checked with the definitions, include folders and warnings of its own compile command in
# the build's compile_commands.json, so generated definitions match the real build. A header is
# checked with those of a source file beside it. The checks run in parallel through a small
# Ninja file of their own (JOBS in the environment sets how many), which also skips files whose
# inputs did not change since they last passed.
cmake_minimum_required(VERSION 3.25)

foreach(_var SOURCE_DIR BUILD_DIR)
  if(NOT DEFINED ${_var})
    message(FATAL_ERROR "check_windows: ${_var} is not set")
  endif()
endforeach()

find_program(MINGW_CXX NAMES x86_64-w64-mingw32-g++-posix)
if(NOT MINGW_CXX)
  message(FATAL_ERROR "check_windows: the MinGW-w64 cross compiler x86_64-w64-mingw32-g++-posix "
                      "is missing; scripts/install-deps.sh installs it")
endif()
find_program(NINJA NAMES ninja ninja-build REQUIRED)

set(_work "${BUILD_DIR}/windows-check")
set(_host_include "${_work}/include")
if(NOT EXISTS "${_host_include}" OR NOT EXISTS "${BUILD_DIR}/compile_commands.json")
  message(FATAL_ERROR "check_windows: ${BUILD_DIR} is not configured with this tree; run cmake there")
endif()

# The files, chosen by rule.
set(_files)
foreach(_top IN ITEMS src tests bench fuzz tools)
  file(GLOB_RECURSE _candidates "${SOURCE_DIR}/${_top}/*.cpp" "${SOURCE_DIR}/${_top}/*.hpp")
  foreach(_file IN LISTS _candidates)
    if(_file MATCHES "_windows\\.(cpp|hpp)$")
      list(APPEND _files "${_file}")
    else()
      file(STRINGS "${_file}" _hits REGEX "_WIN32" LIMIT_COUNT 1)
      if(_hits)
        list(APPEND _files "${_file}")
      endif()
    endif()
  endforeach()
endforeach()
list(SORT _files)

# Their compile commands: a file's own, else that of a source file in the same folder.
file(READ "${BUILD_DIR}/compile_commands.json" _json)
string(JSON _count LENGTH "${_json}")
math(EXPR _last "${_count} - 1")
set(_wanted_dirs)
foreach(_file IN LISTS _files)
  get_filename_component(_dir "${_file}" DIRECTORY)
  list(APPEND _wanted_dirs "${_dir}")
endforeach()
# Paths cannot name variables, so their hashes do.
foreach(_index RANGE ${_last})
  string(JSON _file GET "${_json}" ${_index} file)
  get_filename_component(_dir "${_file}" DIRECTORY)
  string(MD5 _file_key "${_file}")
  string(MD5 _dir_key "${_dir}")
  if(_file IN_LIST _files OR (_dir IN_LIST _wanted_dirs AND NOT DEFINED _command_in_${_dir_key}))
    string(JSON _command GET "${_json}" ${_index} command)
    set(_command_of_${_file_key} "${_command}")
    if(NOT DEFINED _command_in_${_dir_key})
      set(_command_in_${_dir_key} "${_command}")
    endif()
  endif()
endforeach()

# Quotes one argument for the shell that Ninja runs, with Ninja's own `$` escaped.
function(_shell_word out word)
  string(REPLACE "'" "'\\''" word "${word}")
  string(REPLACE "$" "$$" word "${word}")
  set(${out} "'${word}'" PARENT_SCOPE)
endfunction()

# What the cross compiler may take over from a host command: definitions, the project's include
# folders and warnings. Qt's host mkspecs folder describes Linux, so it stays out.
function(_windows_flags out command)
  separate_arguments(_args UNIX_COMMAND "${command}")
  set(_flags)
  set(_take_next FALSE)
  foreach(_arg IN LISTS _args)
    if(_take_next)
      set(_take_next FALSE)
      if(NOT _arg MATCHES "/mkspecs/")
        _shell_word(_word "${_arg}")
        string(APPEND _flags " -isystem ${_word}")
      endif()
    elseif(_arg STREQUAL "-isystem")
      set(_take_next TRUE)
    elseif(_arg MATCHES "^-(D|I|W)")
      _shell_word(_word "${_arg}")
      string(APPEND _flags " ${_word}")
    endif()
  endforeach()
  set(${out} "${_flags}" PARENT_SCOPE)
endfunction()

function(_ninja_path out path)
  string(REPLACE "$" "$$" path "${path}")
  string(REPLACE " " "$ " path "${path}")
  string(REPLACE ":" "$:" path "${path}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

_shell_word(_cxx "${MINGW_CXX}")
_shell_word(_host "${_host_include}")
set(_empty "${_work}/header_check.cpp")
file(CONFIGURE OUTPUT "${_empty}" CONTENT "// Translation unit for checking a header on its own.\n")
_ninja_path(_empty_path "${_empty}")
_shell_word(_empty_word "${_empty}")
string(CONCAT _ninja "# Written by cmake/check_windows.cmake.\n"
           "rule check\n"
           "  command = ${_cxx} -fsyntax-only -std=c++20 -D_WIN32_WINNT=0x0A00 $flags "
           "-isystem ${_host} -MD -MF $out.d -MT $out $source && touch $out\n"
           "  depfile = $out.d\n"
           "  deps = gcc\n"
           "  description = Windows check $name\n")
set(_stamps)
foreach(_file IN LISTS _files)
  file(RELATIVE_PATH _name "${SOURCE_DIR}" "${_file}")
  get_filename_component(_dir "${_file}" DIRECTORY)
  string(MD5 _file_key "${_file}")
  string(MD5 _dir_key "${_dir}")
  if(DEFINED _command_of_${_file_key})
    set(_command "${_command_of_${_file_key}}")
  elseif(DEFINED _command_in_${_dir_key})
    set(_command "${_command_in_${_dir_key}}")
  else()
    message(FATAL_ERROR "check_windows: no compile command for ${_name} or a source file beside it")
  endif()
  _windows_flags(_flags "${_command}")
  _shell_word(_source_word "${_file}")
  _ninja_path(_source_path "${_file}")
  if(_file MATCHES "\\.hpp$")
    set(_source "-include ${_source_word} ${_empty_word}")
    set(_inputs "${_source_path} ${_empty_path}")
  else()
    set(_source "${_source_word}")
    set(_inputs "${_source_path}")
  endif()
  _ninja_path(_stamp "stamps/${_name}.ok")
  list(APPEND _stamps "${_stamp}")
  string(REPLACE "$" "$$" _name_text "${_name}")
  string(APPEND _ninja "build ${_stamp}: check ${_inputs}\n"
                       "  flags =${_flags}\n"
                       "  source = ${_source}\n"
                       "  name = ${_name_text}\n")
endforeach()
list(LENGTH _files _checked)
list(JOIN _stamps " " _all)
string(APPEND _ninja "build all: phony ${_all}\ndefault all\n")
file(WRITE "${_work}/build.ninja.new" "${_ninja}")
file(COPY_FILE "${_work}/build.ninja.new" "${_work}/build.ninja" ONLY_IF_DIFFERENT)
file(REMOVE "${_work}/build.ninja.new")

set(_jobs)
if(DEFINED ENV{JOBS} AND "$ENV{JOBS}" MATCHES "^[1-9][0-9]*$")
  set(_jobs -j $ENV{JOBS})
endif()
message(STATUS "check_windows: ${_checked} files with Windows-only code")
execute_process(COMMAND "${NINJA}" -C "${_work}" ${_jobs} RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "check_windows: Windows-only code does not compile (see the compiler's message above)")
endif()
