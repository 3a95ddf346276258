corvane_add_test(test_project_tabs SOURCES
  ui/theme_support.cpp ui/gallery_support.cpp ui/gallery_support.hpp
  ui/restructuring_support.hpp ui/projects_workspace_support.hpp
  ui/test_project_goals.cpp ui/test_project_analysis.cpp ui/test_project_frames.cpp
  ui/window_support.hpp ui/test_project_tabs_window.cpp ui/test_project_tabs_gallery.cpp
  LIBS corvane_ui Qt6::Test LABELS ui UI)
target_compile_definitions(test_project_tabs PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
