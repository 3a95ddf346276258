corvane_add_test(test_theme SOURCES
  ui/theme_support.cpp ui/gallery_support.cpp ui/gallery_support.hpp ui/test_theme.cpp ui/test_theme_sheet.cpp ui/test_theme_icons.cpp ui/test_theme_wheel.cpp ui/test_theme_gallery.cpp
  LIBS corvane_ui Qt6::Test LABELS ui UI)
target_compile_definitions(test_theme PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
