# The Backup manager's quiet refresh over a real catalogue (bound to a real task runtime, and
# standalone with its reader on a real thread), schedule health and warnings, the coverage hero
# and grid, and their pictures in both themes and in German.
corvane_add_test(test_backup_refresh_ui SOURCES
  ui/theme_support.cpp ui/gallery_support.cpp ui/gallery_support.hpp ui/task_ui_support.hpp
  ui/backup_manager_support.hpp ui/test_backup_manager_refresh.cpp ui/test_backup_coverage_view.cpp
  LIBS corvane_app Qt6::Test LABELS ui UI)
target_compile_definitions(test_backup_refresh_ui PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
