corvane_add_test(test_backup_schedule_ui SOURCES
  ui/theme_support.cpp ui/test_backup_schedule_controller.cpp
  LIBS corvane_ui Qt6::Test LABELS ui UI)
# The helper of the submitted tasks is the program itself.
target_compile_definitions(test_backup_schedule_ui PRIVATE CORVANE_EXECUTABLE="$<TARGET_FILE:corvane>")
add_dependencies(test_backup_schedule_ui corvane)
