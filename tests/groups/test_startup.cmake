corvane_add_test(test_startup SOURCES
  ui/theme_support.cpp ui/startup_support.hpp
  ui/test_startup_app.cpp ui/test_startup_process.cpp ui/test_recovery_dialog.cpp
  ui/test_guide.cpp ui/test_guide_spotlight.cpp ui/test_startup_window.cpp
  LIBS corvane_app Qt6::Test LABELS ui UI)
target_compile_definitions(test_startup PRIVATE CORVANE_EXECUTABLE="$<TARGET_FILE:corvane>"
  CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
add_dependencies(test_startup corvane)
