# The review dialogs of backup and recovery plans, the trash confirmation and the recovery
# picker, with their pictures in both themes and in German, and over a real version.
corvane_add_test(test_backup_review_ui SOURCES
  ui/theme_support.cpp ui/gallery_support.cpp ui/gallery_support.hpp
  ui/test_backup_review_dialogs.cpp ui/test_backup_review_gallery.cpp ui/test_backup_review_version.cpp
  domain/backup/backup_fixture.cpp domain/backup/backup_fixture.hpp domain/headers/readers_fixtures.cpp
  LIBS corvane_ui PkgConfig::CFITSIO Qt6::Test LABELS ui UI)
target_compile_definitions(test_backup_review_ui PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
# The real helper of the version's backup is the program itself.
target_compile_definitions(test_backup_review_ui PRIVATE CORVANE_EXECUTABLE="$<TARGET_FILE:corvane>")
add_dependencies(test_backup_review_ui corvane)
