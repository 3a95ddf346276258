# The Storage and copies page with its loader on the real read thread, its card collections,
# details and pictures in both themes.
corvane_add_test(test_safety_ui SOURCES
  ui/theme_support.cpp ui/gallery_support.cpp ui/gallery_support.hpp ui/task_ui_support.hpp
  ui/test_safety_page.cpp ui/test_safety_gallery.cpp ui/test_backup_dialog.cpp
  LIBS corvane_ui Qt6::Test LABELS ui UI)
target_compile_definitions(test_safety_ui PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
