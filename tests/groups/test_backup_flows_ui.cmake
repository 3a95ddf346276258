# The Backup manager's backup, check, recovery, catalogue-restore and import flows over a real
# destination written by the real run through the real helper, standalone and bound, and the
# pictures of their boxes in both themes and in German.
corvane_add_test(test_backup_flows_ui SOURCES
  ui/theme_support.cpp ui/gallery_support.cpp ui/gallery_support.hpp ui/backup_manager_support.hpp
  ui/test_backup_flows.cpp ui/test_backup_flows_gallery.cpp
  domain/backup/backup_fixture.cpp domain/backup/backup_fixture.hpp domain/headers/readers_fixtures.cpp
  LIBS corvane_app PkgConfig::CFITSIO Qt6::Test LABELS ui UI)
target_compile_definitions(test_backup_flows_ui PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
# The real helper is the program itself; the killed one ends at a named point.
target_compile_definitions(test_backup_flows_ui PRIVATE
  CORVANE_EXECUTABLE="$<TARGET_FILE:corvane>"
  CORVANE_KILLED_FILE_IO="$<TARGET_FILE:corvane_killed_file_io>")
add_dependencies(test_backup_flows_ui corvane corvane_killed_file_io)
