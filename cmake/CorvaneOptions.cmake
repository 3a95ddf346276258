# Precompiled headers: the standard library, nlohmann-json, Qt and the catalogue session make
# up most of every file's parse. One header is compiled per library and one for all tests of a
# kind (see corvane_test_precompile), not one per target: per target they cost a large
# precompiled file each, which ccache then had to hash and unpack for every target, and so were
# slower than ccache alone on a warm tree.
option(CORVANE_PCH "Use precompiled headers" ON)
# lld links the sanitizer build's layers and its hundred test programs several times faster than
# the default linker; where the compiler cannot use it, the default linker is kept.
option(CORVANE_LLD "Link with lld where the compiler can use it" ON)
if(CORVANE_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=lld" CORVANE_HAVE_LLD)
  if(CORVANE_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()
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
  # A program finds a layer's code when it starts, so a layer rebuilt after a change to one of its
  # sources need not relink the hundred programs that use it; a changed header recompiles the
  # programs' own objects, which relinks them.
  set(CMAKE_LINK_DEPENDS_NO_SHARED ON)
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

# The headers nearly every file of a layer includes. A project header here rebuilds the whole
# layer when it changes, so only the catalogue session (which the whole domain includes) is here.
# Qt's headers only serve the interface: below it few files include them, and their keyword
# macros ("slots", "emit") must not reach code that never asked for them.
set(CORVANE_PCH_CORE <algorithm> <cstdint> <filesystem> <functional> <map> <memory> <optional> <set>
  <string> <string_view> <utility> <variant> <vector> <nlohmann/json.hpp>)
set(CORVANE_PCH_SESSION "${PROJECT_SOURCE_DIR}/src/db/session.hpp")
set(CORVANE_PCH_WIDGETS <QString> <QStringList> <QCoreApplication> <QWidget> <QLabel> <QPushButton>
  <QToolButton> <QCheckBox> <QComboBox> <QLineEdit> <QVBoxLayout> <QHBoxLayout> <QFrame> <QScrollArea>
  <QHeaderView> <QTreeWidget> <QMessageBox> <QDialog>)

# The headers to precompile for the target `name` that links `libs`.
function(corvane_pch_headers out name libs)
  set(_headers ${CORVANE_PCH_CORE})
  string(JOIN ";" _all ${name} ${libs})
  if(_all MATCHES "corvane_(db|domain|ui|app)")
    list(APPEND _headers "${CORVANE_PCH_SESSION}")
  endif()
  if(_all MATCHES "corvane_(ui|app)|Qt6::Widgets")
    list(APPEND _headers ${CORVANE_PCH_WIDGETS})
  endif()
  set(${out} ${_headers} PARENT_SCOPE)
endfunction()

# Precompiled headers of a library of the project, parsed once per library instead of once per file.
function(corvane_precompile name)
  if(NOT CORVANE_PCH)
    return()
  endif()
  get_target_property(_libs ${name} LINK_LIBRARIES)
  corvane_pch_headers(_headers ${name} "${_libs}")
  target_precompile_headers(${name} PRIVATE ${_headers})
endfunction()
