corvane_add_test(test_file_actions_ui SOURCES
  ui/theme_support.cpp ui/file_browser_support.hpp ui/file_actions_support.hpp
  ui/test_file_actions_page.cpp ui/test_file_actions_removal.cpp ui/test_file_actions_gallery.cpp
  LIBS corvane_ui Qt6::Test LABELS ui UI)
target_compile_definitions(test_file_actions_ui PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
