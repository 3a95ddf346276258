corvane_add_test(test_window SOURCES
  ui/theme_support.cpp ui/gallery_support.cpp ui/gallery_support.hpp ui/window_support.hpp ui/test_window_frame.cpp ui/test_window_rail.cpp
  ui/test_window_search.cpp ui/test_window_status.cpp ui/test_window_about.cpp ui/test_window_tasks.cpp
  ui/test_window_gallery.cpp ui/test_window_runs.cpp ui/test_window_counted_texts.cpp
  LIBS corvane_ui Qt6::Test LABELS ui UI)
target_compile_definitions(test_window PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
