# Purge of trashed versions, scratch removal and settling of interrupted versions over real
# versions written by the real run through the real helper.
corvane_add_test(test_backup_maintenance SOURCES
  domain/backup/backup_fixture.cpp domain/backup/backup_fixture.hpp domain/backup/maintenance_fixture.hpp
  domain/backup/test_backup_cleanup.cpp domain/backup/test_backup_scratch.cpp domain/backup/test_backup_settle.cpp
  support/backup_destination.cpp support/backup_destination.hpp
  domain/headers/readers_fixtures.cpp
  LIBS corvane_domain PkgConfig::CFITSIO LABELS slow)
# The real helper is the program itself; the killed one ends at a named point.
target_compile_definitions(test_backup_maintenance PRIVATE
  CORVANE_EXECUTABLE="$<TARGET_FILE:corvane>"
  CORVANE_KILLED_FILE_IO="$<TARGET_FILE:corvane_killed_file_io>")
add_dependencies(test_backup_maintenance corvane corvane_killed_file_io)

# Purges, settles and scratch removals killed at their crash points run in a process of their
# own; so does the backup killed in its copy loop that begins the whole chain.
add_executable(corvane_test_backup_cleanup_helper ${PROJECT_SOURCE_DIR}/tests/support/backup_cleanup_helper_main.cpp)
target_include_directories(corvane_test_backup_cleanup_helper PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(corvane_test_backup_cleanup_helper PRIVATE corvane_domain corvane_flags)
add_dependencies(test_backup_maintenance corvane_test_backup_cleanup_helper corvane_test_backup_run_helper)
target_compile_definitions(test_backup_maintenance PRIVATE
  CORVANE_BACKUP_CLEANUP_HELPER="$<TARGET_FILE:corvane_test_backup_cleanup_helper>"
  CORVANE_BACKUP_RUN_HELPER="$<TARGET_FILE:corvane_test_backup_run_helper>")

# The crash cases take most of the time; as entries of their own CTest runs them side by side.
set_property(TEST test_backup_maintenance APPEND PROPERTY ENVIRONMENT
  "GTEST_FILTER=-Cleanup.PurgesCutAtAnyPointLoseNothingAndTheNextPurgeFinishes:Settle.*")
add_test(NAME test_backup_maintenance_purge_cuts COMMAND test_backup_maintenance
  --gtest_filter=Cleanup.PurgesCutAtAnyPointLoseNothingAndTheNextPurgeFinishes)
add_test(NAME test_backup_maintenance_settle COMMAND test_backup_maintenance --gtest_filter=Settle.*)
set_tests_properties(test_backup_maintenance_purge_cuts test_backup_maintenance_settle PROPERTIES
  LABELS slow ENVIRONMENT "${CORVANE_TEST_ENV}" TIMEOUT 600)
