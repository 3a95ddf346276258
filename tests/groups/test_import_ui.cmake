corvane_add_test(test_import_ui SOURCES
  ui/theme_support.cpp ui/window_support.hpp ui/import_support.hpp domain/headers/readers_fixtures.cpp
  ui/test_import_dialog.cpp ui/test_import_controllers.cpp ui/test_import_window.cpp ui/test_measure_window.cpp app/test_import_weekly.cpp
  LIBS corvane_app Qt6::Test PkgConfig::CFITSIO LABELS ui UI)
target_compile_definitions(test_import_ui PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
