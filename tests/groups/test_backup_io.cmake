corvane_add_test(test_backup_io SOURCES
  domain/backup/test_backup_io_wire.cpp domain/backup/test_backup_io.cpp
  LIBS corvane_domain)
# The real helper is the program itself; the fake one misbehaves on purpose.
target_compile_definitions(test_backup_io PRIVATE
  CORVANE_EXECUTABLE="$<TARGET_FILE:corvane>"
  CORVANE_FAKE_FILE_IO="$<TARGET_FILE:corvane_fake_file_io>")
add_dependencies(test_backup_io corvane corvane_fake_file_io)
