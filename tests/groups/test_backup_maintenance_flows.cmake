# Choosing the destination of a maintenance flow, and the picker's pictures in both themes and in
# German.
corvane_add_test(test_backup_destination_picker SOURCES
  ui/theme_support.cpp ui/gallery_support.cpp ui/gallery_support.hpp ui/backup_review_support.hpp
  ui/test_backup_destination_picker.cpp
  LIBS corvane_ui Qt6::Test LABELS ui UI)
target_compile_definitions(test_backup_destination_picker PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")

# The maintenance flows of the Backup manager page over versions written by the real run through
# the real helper, with changes stopped mid-way and helpers killed.
corvane_add_test(test_backup_maintenance_flows SOURCES
  ui/theme_support.cpp ui/backup_review_support.hpp ui/test_backup_maintenance_flows.cpp
  domain/backup/backup_fixture.cpp domain/backup/backup_fixture.hpp domain/backup/maintenance_fixture.hpp
  support/backup_destination.cpp support/backup_destination.hpp
  domain/headers/readers_fixtures.cpp
  LIBS corvane_ui PkgConfig::CFITSIO Qt6::Test LABELS slow ui UI)
# The real helper is the program itself; the killed one ends at a named point.
target_compile_definitions(test_backup_maintenance_flows PRIVATE
  CORVANE_EXECUTABLE="$<TARGET_FILE:corvane>"
  CORVANE_KILLED_FILE_IO="$<TARGET_FILE:corvane_killed_file_io>")
add_dependencies(test_backup_maintenance_flows corvane corvane_killed_file_io)
