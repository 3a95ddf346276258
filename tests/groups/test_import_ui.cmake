corvane_add_test(test_import_ui SOURCES
  ui/theme_support.cpp ui/window_support.hpp ui/import_support.hpp domain/headers/readers_fixtures.cpp
  ui/test_import_dialog.cpp ui/test_import_controllers.cpp
  LIBS corvane_ui Qt6::Test PkgConfig::CFITSIO LABELS ui UI)
target_compile_definitions(test_import_ui PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
