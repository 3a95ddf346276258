corvane_add_test(test_backup_trash SOURCES
  domain/backup/backup_fixture.cpp domain/backup/backup_fixture.hpp
  domain/backup/test_backup_trash.cpp domain/backup/test_backup_retention.cpp
  domain/headers/readers_fixtures.cpp
  LIBS corvane_domain PkgConfig::CFITSIO LABELS slow)
# The real helper is the program itself; the killed one ends at a named point.
target_compile_definitions(test_backup_trash PRIVATE
  CORVANE_EXECUTABLE="$<TARGET_FILE:corvane>"
  CORVANE_KILLED_FILE_IO="$<TARGET_FILE:corvane_killed_file_io>")
add_dependencies(test_backup_trash corvane corvane_killed_file_io)

# Trash moves, restores and retention cleanups killed at their crash points run in a process of
# their own.
add_executable(corvane_test_backup_trash_helper ${PROJECT_SOURCE_DIR}/tests/support/backup_trash_helper_main.cpp)
target_include_directories(corvane_test_backup_trash_helper PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(corvane_test_backup_trash_helper PRIVATE corvane_domain corvane_flags)
add_dependencies(test_backup_trash corvane_test_backup_trash_helper)
target_compile_definitions(test_backup_trash PRIVATE
  CORVANE_BACKUP_TRASH_HELPER="$<TARGET_FILE:corvane_test_backup_trash_helper>")
