# The jobs tab of the Backup manager on a real catalogue: cards from snapshots, the job flows and
# the schedule save as a page operation on the real worker thread, and its pictures.
corvane_add_test(test_backup_jobs_ui SOURCES
  ui/theme_support.cpp ui/gallery_support.cpp ui/gallery_support.hpp ui/task_ui_support.hpp
  ui/backup_manager_support.hpp ui/test_backup_jobs_tab.cpp ui/test_backup_jobs_gallery.cpp ui/test_backup_jobs_text.cpp
  LIBS corvane_app Qt6::Test LABELS ui UI)
target_compile_definitions(test_backup_jobs_ui PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
