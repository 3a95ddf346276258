corvane_add_test(test_backup_format SOURCES
  domain/backup/backup_fixture.cpp domain/backup/backup_fixture.hpp
  domain/backup/test_backup_repository.cpp domain/backup/test_backup_jobs.cpp domain/backup/test_backup_plan.cpp domain/backup/test_backup_verify.cpp
  domain/backup/test_backup_run.cpp
  domain/headers/readers_fixtures.cpp
  LIBS corvane_domain PkgConfig::CFITSIO)
# The real helper is the program itself.
target_compile_definitions(test_backup_format PRIVATE CORVANE_EXECUTABLE="$<TARGET_FILE:corvane>")
add_dependencies(test_backup_format corvane)
