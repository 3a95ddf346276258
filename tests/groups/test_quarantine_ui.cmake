corvane_add_test(test_quarantine_ui SOURCES
  ui/theme_support.cpp ui/gallery_support.cpp ui/gallery_support.hpp ui/test_quarantine_page.cpp
  LIBS corvane_app Qt6::Test LABELS ui UI)
target_compile_definitions(test_quarantine_ui PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
