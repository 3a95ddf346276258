corvane_add_test(test_app SOURCES
  app/test_entry.cpp
  LIBS corvane_app)
target_compile_definitions(test_app PRIVATE CORVANE_EXECUTABLE="$<TARGET_FILE:corvane>")
add_dependencies(test_app corvane)
