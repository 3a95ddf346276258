corvane_add_test(test_task_ui SOURCES
  ui/theme_support.cpp ui/task_ui_support.hpp
  ui/test_task_availability.cpp ui/test_task_page.cpp ui/test_task_page_reports.cpp ui/test_assistant.cpp
  LIBS corvane_ui Qt6::Test LABELS ui UI)
target_compile_definitions(test_task_ui PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
