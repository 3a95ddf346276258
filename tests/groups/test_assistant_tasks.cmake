corvane_add_test(test_assistant_tasks SOURCES
  ui/theme_support.cpp ui/gallery_support.cpp ui/gallery_support.hpp ui/test_assistant_tasks.cpp
  LIBS corvane_app Qt6::Test LABELS ui UI)
target_compile_definitions(test_assistant_tasks PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
# The helper process of the crash case is built with the assistant group.
add_dependencies(test_assistant_tasks corvane_test_assistant_helper)
target_compile_definitions(test_assistant_tasks PRIVATE
  CORVANE_ASSISTANT_HELPER="$<TARGET_FILE:corvane_test_assistant_helper>")
