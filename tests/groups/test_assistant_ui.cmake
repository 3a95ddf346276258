corvane_add_test(test_assistant_ui SOURCES
  ui/theme_support.cpp ui/gallery_support.cpp ui/gallery_support.hpp ui/test_organise_page.cpp
  LIBS corvane_app Qt6::Test LABELS ui UI)
target_compile_definitions(test_assistant_ui PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
