corvane_add_test(test_backup_dispatch SOURCES
  domain/backup/backup_fixture.cpp domain/backup/backup_fixture.hpp
  domain/backup/test_backup_dispatch.cpp
  domain/headers/readers_fixtures.cpp
  LIBS corvane_domain PkgConfig::CFITSIO)
# The real helper and the headless process are the program itself.
target_compile_definitions(test_backup_dispatch PRIVATE CORVANE_EXECUTABLE="$<TARGET_FILE:corvane>")
add_dependencies(test_backup_dispatch corvane)
