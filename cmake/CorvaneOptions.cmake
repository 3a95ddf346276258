# Precompiled headers measured slower than ccache alone with the sanitizer build (large
# headers loaded by every file), so they are off unless asked for.
option(CORVANE_PCH "Use precompiled headers" OFF)
# Compiler flags shared by every target of the project.
add_library(corvane_flags INTERFACE)
target_compile_options(corvane_flags INTERFACE
  -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(CORVANE_WERROR)
  target_compile_options(corvane_flags INTERFACE -Werror)
endif()
if(CORVANE_SANITIZE)
  target_compile_options(corvane_flags INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(corvane_flags INTERFACE -fsanitize=address,undefined)
endif()
# Function names in crash dumps and stack reports.
target_link_options(corvane_flags INTERFACE -rdynamic)

# The sanitizer build links its layers as shared libraries: each of its many test programs would
# otherwise carry its own copy of every layer (hundreds of megabytes each, slow to link). Other
# builds stay static, so the installed program is one file.
if(CORVANE_SANITIZE)
  set(CORVANE_LIBRARY_TYPE SHARED)
else()
  set(CORVANE_LIBRARY_TYPE STATIC)
endif()

# Adds a library of the project with the shared flags.
function(corvane_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${name} ${CORVANE_LIBRARY_TYPE} ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC corvane_flags ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  corvane_precompile(${name})
endfunction()

# Precompiled headers: the standard library and the Qt modules a target links, parsed once per
# target instead of once per file.
function(corvane_precompile name)
  if(NOT CORVANE_PCH)
    return()
  endif()
  set(_headers <algorithm> <functional> <map> <memory> <optional> <string> <string_view> <vector>)
  get_target_property(_libs ${name} LINK_LIBRARIES)
  string(JOIN ";" _all ${_libs})
  if(_all MATCHES "corvane_ui|corvane_app|Qt6::Widgets")
    list(APPEND _headers <QtWidgets> <QtGui>)
  endif()
  if(_all MATCHES "nlohmann_json|corvane_")
    list(APPEND _headers <nlohmann/json.hpp>)
  endif()
  if(_all MATCHES "GTest")
    list(APPEND _headers <gtest/gtest.h>)
  endif()
  target_precompile_headers(${name} PRIVATE ${_headers})
endfunction()
