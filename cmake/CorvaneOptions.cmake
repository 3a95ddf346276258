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

# Adds a static library of the project with the shared flags.
function(corvane_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC corvane_flags ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()
