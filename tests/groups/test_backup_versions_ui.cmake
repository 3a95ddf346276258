# The versions tab of the Backup manager: cards, paging and states from snapshots, and its version
# flows over a real destination with the real helper, a killed one, and a real task runtime.
corvane_add_test(test_backup_versions_ui SOURCES
  ui/theme_support.cpp ui/gallery_support.cpp ui/gallery_support.hpp ui/task_ui_support.hpp
  ui/backup_manager_support.hpp ui/test_backup_versions_tab.cpp ui/test_backup_versions_flows.cpp
  ui/test_backup_versions_gallery.cpp
  domain/backup/backup_fixture.cpp domain/backup/backup_fixture.hpp domain/headers/readers_fixtures.cpp
  LIBS corvane_app PkgConfig::CFITSIO Qt6::Test LABELS ui UI)
target_compile_definitions(test_backup_versions_ui PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
# The real helper is the program itself; the killed one stops at a named point.
target_compile_definitions(test_backup_versions_ui PRIVATE
  CORVANE_EXECUTABLE="$<TARGET_FILE:corvane>"
  CORVANE_KILLED_FILE_IO="$<TARGET_FILE:corvane_killed_file_io>")
add_dependencies(test_backup_versions_ui corvane corvane_killed_file_io)
