corvane_add_test(test_sessions_ui SOURCES
  ui/theme_support.cpp ui/task_ui_support.hpp ui/overview_support.hpp ui/sessions_support.hpp
  ui/test_sessions_target.cpp ui/test_sessions_merge.cpp ui/test_sessions_assignment.cpp ui/test_sessions_page.cpp ui/test_sessions_gallery.cpp
  ${PROJECT_SOURCE_DIR}/bench/generated_archive.cpp
  LIBS corvane_ui Qt6::Test ZLIB::ZLIB LABELS ui UI)
target_include_directories(test_sessions_ui PRIVATE ${PROJECT_SOURCE_DIR}/bench)
target_compile_definitions(test_sessions_ui PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
