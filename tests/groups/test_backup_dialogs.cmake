corvane_add_test(test_backup_dialogs SOURCES
  ui/theme_support.cpp ui/gallery_support.cpp ui/gallery_support.hpp ui/backup_dialogs_support.hpp
  ui/test_backup_job_dialog.cpp ui/test_backup_schedule_dialog.cpp ui/test_backup_recovery_dialogs.cpp
  ui/test_backup_dialogs_gallery.cpp
  LIBS corvane_ui Qt6::Test LABELS ui UI)
target_compile_definitions(test_backup_dialogs PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
