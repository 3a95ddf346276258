corvane_add_test(test_projects_workspace SOURCES
  ui/theme_support.cpp ui/gallery_support.cpp ui/gallery_support.hpp
  ui/restructuring_support.hpp ui/projects_workspace_support.hpp
  ui/test_project_controls.cpp ui/test_project_browser.cpp ui/test_project_detail.cpp
  ui/test_project_section.cpp ui/test_project_panels.cpp ui/test_project_nights.cpp ui/test_project_gallery.cpp ui/window_support.hpp ui/test_project_window.cpp
  ui/test_project_stacking_tab.cpp
  LIBS corvane_ui Qt6::Test LABELS ui UI)
target_compile_definitions(test_projects_workspace PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
