# The report dialog of a backup session, recovery or recovery test (texts, hints, file list
# and export request) and the recovery history panel over a real catalogue; pictures of both
# in both themes and in German.
corvane_add_test(test_backup_report_ui SOURCES
  ui/theme_support.cpp ui/gallery_support.cpp ui/gallery_support.hpp
  ui/test_backup_report_dialog.cpp ui/test_backup_recovery_history.cpp
  LIBS corvane_ui Qt6::Test LABELS ui UI)
target_compile_definitions(test_backup_report_ui PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
