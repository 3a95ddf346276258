corvane_add_test(test_backup_telemetry SOURCES
  domain/backup/test_backup_activity.cpp domain/backup/test_backup_log.cpp
  domain/backup/test_backup_history.cpp domain/backup/test_backup_reports.cpp
  LIBS corvane_domain)
# Exports run through the real helper (the program itself); the killed one ends at a named point.
target_compile_definitions(test_backup_telemetry PRIVATE
  CORVANE_EXECUTABLE="$<TARGET_FILE:corvane>"
  CORVANE_KILLED_FILE_IO="$<TARGET_FILE:corvane_killed_file_io>")
add_dependencies(test_backup_telemetry corvane corvane_killed_file_io)
