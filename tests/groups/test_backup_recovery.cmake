corvane_add_test(test_backup_recovery SOURCES
  domain/backup/backup_fixture.cpp domain/backup/backup_fixture.hpp
  domain/backup/test_backup_evidence.cpp domain/backup/test_backup_recovery.cpp
  domain/backup/test_backup_recovery_test.cpp
  domain/headers/readers_fixtures.cpp
  LIBS corvane_domain PkgConfig::CFITSIO LABELS slow)
# The real helper is the program itself; the killed one ends at a named point (or fails there).
target_compile_definitions(test_backup_recovery PRIVATE
  CORVANE_EXECUTABLE="$<TARGET_FILE:corvane>"
  CORVANE_KILLED_FILE_IO="$<TARGET_FILE:corvane_killed_file_io>")
add_dependencies(test_backup_recovery corvane corvane_killed_file_io)

# A recovery or recovery test killed at its crash points runs in a process of its own.
add_executable(corvane_test_recovery_helper ${PROJECT_SOURCE_DIR}/tests/support/recovery_helper_main.cpp)
target_include_directories(corvane_test_recovery_helper PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(corvane_test_recovery_helper PRIVATE corvane_domain corvane_flags)
add_dependencies(test_backup_recovery corvane_test_recovery_helper)
target_compile_definitions(test_backup_recovery PRIVATE
  CORVANE_RECOVERY_HELPER="$<TARGET_FILE:corvane_test_recovery_helper>")
