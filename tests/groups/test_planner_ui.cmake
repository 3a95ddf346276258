corvane_add_test(test_planner_ui SOURCES
  ui/theme_support.cpp ui/gallery_support.cpp ui/gallery_support.hpp ui/task_ui_support.hpp ui/overview_support.hpp
  ui/window_support.hpp ui/planning_support.hpp ui/planner_support.hpp
  ui/test_planner_page.cpp ui/test_planner_window.cpp
  LIBS corvane_ui Qt6::Test ZLIB::ZLIB LABELS ui UI)
target_compile_definitions(test_planner_ui PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
