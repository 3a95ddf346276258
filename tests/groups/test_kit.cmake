corvane_add_test(test_kit SOURCES
  ui/theme_support.cpp ui/gallery_support.cpp ui/gallery_support.hpp ui/test_kit_model.cpp ui/test_kit_pages.cpp ui/test_kit_tables.cpp
  ui/test_kit_dialogs.cpp ui/test_kit_workers.cpp ui/test_kit_side_panel.cpp ui/test_kit_gallery.cpp
  LIBS corvane_ui Qt6::Test LABELS ui UI)
target_compile_definitions(test_kit PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
