corvane_add_test(test_backup_dispatch SOURCES
  domain/backup/backup_fixture.cpp domain/backup/backup_fixture.hpp
  domain/backup/test_backup_dispatch.cpp support/private_mounts.cpp support/private_mounts.hpp
  support/backup_destination.cpp support/backup_destination.hpp
  domain/headers/readers_fixtures.cpp
  LIBS corvane_domain PkgConfig::CFITSIO)
# The real helper and the headless process are the program itself; the stalled helper stops
# answering one operation so that a stop meets an action waiting on its helper.
target_compile_definitions(test_backup_dispatch PRIVATE CORVANE_EXECUTABLE="$<TARGET_FILE:corvane>"
  CORVANE_STALLED_FILE_IO="$<TARGET_FILE:corvane_stalled_file_io>")
add_dependencies(test_backup_dispatch corvane corvane_stalled_file_io)
add_executable(corvane_stalled_file_io ${PROJECT_SOURCE_DIR}/tests/support/stalled_file_io_main.cpp)
target_include_directories(corvane_stalled_file_io PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(corvane_stalled_file_io PRIVATE corvane_domain corvane_flags)

# The headless pass killed during each action, and its helper killed under it: whole passes of
# the program, so a test program of its own that runs beside the others.
corvane_add_test(test_backup_dispatch_crashes SOURCES
  domain/backup/backup_fixture.cpp domain/backup/backup_fixture.hpp
  domain/backup/test_backup_dispatch_crashes.cpp support/backup_destination.cpp support/backup_destination.hpp
  domain/headers/readers_fixtures.cpp
  LIBS corvane_domain PkgConfig::CFITSIO LABELS slow)
add_executable(corvane_test_schedule_helper ${PROJECT_SOURCE_DIR}/tests/support/schedule_helper_main.cpp)
target_include_directories(corvane_test_schedule_helper PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(corvane_test_schedule_helper PRIVATE corvane_app corvane_flags)
target_compile_definitions(corvane_test_schedule_helper PRIVATE CORVANE_EXECUTABLE="$<TARGET_FILE:corvane>"
  CORVANE_KILLED_FILE_IO="$<TARGET_FILE:corvane_killed_file_io>")
target_compile_definitions(test_backup_dispatch_crashes PRIVATE CORVANE_EXECUTABLE="$<TARGET_FILE:corvane>"
  CORVANE_SCHEDULE_HELPER="$<TARGET_FILE:corvane_test_schedule_helper>")
add_dependencies(test_backup_dispatch_crashes corvane corvane_killed_file_io corvane_test_schedule_helper)
