corvane_add_test(test_backup_format SOURCES
  domain/backup/backup_fixture.cpp domain/backup/backup_fixture.hpp
  domain/backup/test_backup_repository.cpp domain/backup/test_backup_jobs.cpp domain/backup/test_backup_plan.cpp domain/backup/test_backup_verify.cpp
  domain/backup/test_backup_run.cpp support/backup_destination.cpp support/backup_destination.hpp
  domain/headers/readers_fixtures.cpp
  LIBS corvane_domain PkgConfig::CFITSIO)
# The real helper is the program itself.
target_compile_definitions(test_backup_format PRIVATE CORVANE_EXECUTABLE="$<TARGET_FILE:corvane>")
add_dependencies(test_backup_format corvane)

# The backup run killed at its crash points runs in a process of its own.
add_executable(corvane_test_backup_run_helper ${PROJECT_SOURCE_DIR}/tests/support/backup_run_helper_main.cpp)
target_include_directories(corvane_test_backup_run_helper PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(corvane_test_backup_run_helper PRIVATE corvane_domain corvane_flags)
add_dependencies(test_backup_format corvane_test_backup_run_helper)
target_compile_definitions(test_backup_format PRIVATE
  CORVANE_BACKUP_RUN_HELPER="$<TARGET_FILE:corvane_test_backup_run_helper>")
