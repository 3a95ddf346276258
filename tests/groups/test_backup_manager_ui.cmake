# The Backup manager page on a real task runtime with scripted backup tasks, its page operations
# on the real worker thread, and its pictures in both themes and in German.
corvane_add_test(test_backup_manager_ui SOURCES
  ui/theme_support.cpp ui/gallery_support.cpp ui/gallery_support.hpp ui/task_ui_support.hpp
  ui/backup_manager_support.hpp ui/test_backup_manager_page.cpp ui/test_backup_manager_gallery.cpp
  LIBS corvane_app Qt6::Test LABELS ui UI)
target_compile_definitions(test_backup_manager_ui PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
