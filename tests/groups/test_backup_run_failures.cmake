# The backup run failing or interrupted at each step, in the helper and in the run itself, on
# full, read-only and replaced destinations: many whole runs, so a test program of its own that
# runs beside the others.
corvane_add_test(test_backup_run_failures SOURCES
  domain/backup/backup_fixture.cpp domain/backup/backup_fixture.hpp
  domain/backup/test_backup_run_failures.cpp support/backup_destination.cpp support/backup_destination.hpp
  domain/headers/readers_fixtures.cpp
  LIBS corvane_domain PkgConfig::CFITSIO LABELS slow)
# The real helper is the program itself; the failing one is the same helper stopping at a point.
target_compile_definitions(test_backup_run_failures PRIVATE
  CORVANE_EXECUTABLE="$<TARGET_FILE:corvane>"
  CORVANE_KILLED_FILE_IO="$<TARGET_FILE:corvane_killed_file_io>")
add_dependencies(test_backup_run_failures corvane corvane_killed_file_io)

# The two point-by-point matrices take most of the time; as entries of their own CTest runs them
# side by side with the rest.
set_property(TEST test_backup_run_failures APPEND PROPERTY ENVIRONMENT
  "GTEST_FILTER=-RunFailures.TheHelperKilledOrFailingInsideItsOperationsLosesNothing:RunFailures.TheHelperKilledOrAnErrorRaisedAtEachStepOfTheRunLosesNothing")
add_test(NAME test_backup_run_failures_helper COMMAND test_backup_run_failures
  --gtest_filter=RunFailures.TheHelperKilledOrFailingInsideItsOperationsLosesNothing)
add_test(NAME test_backup_run_failures_steps COMMAND test_backup_run_failures
  --gtest_filter=RunFailures.TheHelperKilledOrAnErrorRaisedAtEachStepOfTheRunLosesNothing)
set_tests_properties(test_backup_run_failures_helper test_backup_run_failures_steps PROPERTIES
  LABELS slow ENVIRONMENT "${CORVANE_TEST_ENV}" TIMEOUT 600)
