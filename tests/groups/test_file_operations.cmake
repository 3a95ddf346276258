corvane_add_test(test_file_operations SOURCES
  domain/backup/test_file_operations.cpp domain/backup/test_backup_storage.cpp
  domain/backup/test_backup_devices.cpp domain/backup/test_fits_validation.cpp
  LIBS corvane_domain PkgConfig::CFITSIO ZLIB::ZLIB)
# The real helper is the program itself; the killed one ends at a named fault point.
target_compile_definitions(test_file_operations PRIVATE
  CORVANE_EXECUTABLE="$<TARGET_FILE:corvane>"
  CORVANE_KILLED_FILE_IO="$<TARGET_FILE:corvane_killed_file_io>")
add_dependencies(test_file_operations corvane corvane_killed_file_io)
