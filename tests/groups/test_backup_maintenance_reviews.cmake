# The review dialogs of destination maintenance: retention rules and cleanup preview, storage
# cleanup, leftover fragments and interrupted versions.
corvane_add_test(test_backup_maintenance_reviews SOURCES
  ui/theme_support.cpp ui/gallery_support.cpp ui/gallery_support.hpp ui/backup_review_support.hpp
  ui/test_backup_retention_dialog.cpp ui/test_backup_cleanup_dialog.cpp ui/test_backup_maintenance_reviews.cpp
  ui/test_backup_maintenance_gallery.cpp
  LIBS corvane_ui Qt6::Test LABELS ui UI)
target_compile_definitions(test_backup_maintenance_reviews PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
