corvane_add_test(test_settings_ui SOURCES
  ui/theme_support.cpp ui/gallery_support.cpp ui/gallery_support.hpp ui/test_settings_support.hpp
  ui/test_settings_time_window.cpp ui/test_settings_profiles.cpp ui/test_settings_talix.cpp
  ui/test_settings_page.cpp ui/test_settings_projects.cpp ui/test_settings_gallery.cpp
  LIBS corvane_ui Qt6::Test LABELS ui UI)
target_compile_definitions(test_settings_ui PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
