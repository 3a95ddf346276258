corvane_add_test(test_render SOURCES
  ui/theme_support.cpp app/test_render.cpp
  LIBS corvane_app Qt6::Test LABELS ui UI)
target_compile_definitions(test_render PRIVATE CORVANE_EXECUTABLE="$<TARGET_FILE:corvane>"
  CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
add_dependencies(test_render corvane)
