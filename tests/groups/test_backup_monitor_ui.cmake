# The session monitor and data balance of backup operations, with their pictures in both themes
# and in German.
corvane_add_test(test_backup_monitor_ui SOURCES
  ui/theme_support.cpp ui/gallery_support.cpp ui/gallery_support.hpp
  ui/test_backup_monitor.cpp ui/test_backup_balance.cpp ui/test_backup_monitor_gallery.cpp
  LIBS corvane_ui Qt6::Test LABELS ui UI)
target_compile_definitions(test_backup_monitor_ui PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
