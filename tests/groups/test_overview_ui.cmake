corvane_add_test(test_overview_ui SOURCES
  ui/theme_support.cpp ui/task_ui_support.hpp ui/overview_support.hpp
  ui/test_overview_calendar.cpp ui/test_overview_page.cpp ui/test_overview_gallery.cpp
  ui/test_night_timeline.cpp ui/test_night_timeline_gallery.cpp
  ${PROJECT_SOURCE_DIR}/bench/generated_archive.cpp
  LIBS corvane_ui Qt6::Test LABELS ui UI)
target_include_directories(test_overview_ui PRIVATE ${PROJECT_SOURCE_DIR}/bench)
target_compile_definitions(test_overview_ui PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
