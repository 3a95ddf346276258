# The Backup manager's read model over real versions written by the real run, through the real
# helper and a helper with scripted faults.
corvane_add_test(test_backup_workspace SOURCES
  domain/backup/backup_fixture.cpp domain/backup/backup_fixture.hpp
  domain/backup/test_backup_workspace.cpp
  domain/headers/readers_fixtures.cpp
  LIBS corvane_domain PkgConfig::CFITSIO LABELS slow)
add_executable(corvane_test_workspace_file_io ${PROJECT_SOURCE_DIR}/tests/support/workspace_file_io_main.cpp)
target_include_directories(corvane_test_workspace_file_io PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(corvane_test_workspace_file_io PRIVATE corvane_domain corvane_flags)
target_compile_definitions(test_backup_workspace PRIVATE
  CORVANE_EXECUTABLE="$<TARGET_FILE:corvane>"
  CORVANE_WORKSPACE_FILE_IO="$<TARGET_FILE:corvane_test_workspace_file_io>")
add_dependencies(test_backup_workspace corvane corvane_test_workspace_file_io)
