# The Backup manager's worker on a thread of the kit, through the real helper (the program
# itself) and the fake one that stays silent.
corvane_add_test(test_backup_worker_ui SOURCES ui/test_backup_worker.cpp LIBS corvane_ui Qt6::Test LABELS ui UI)
target_compile_definitions(test_backup_worker_ui PRIVATE
  CORVANE_EXECUTABLE="$<TARGET_FILE:corvane>"
  CORVANE_FAKE_FILE_IO="$<TARGET_FILE:corvane_fake_file_io>")
add_dependencies(test_backup_worker_ui corvane corvane_fake_file_io)
