corvane_add_test(test_stacking_ui SOURCES
  ui/theme_support.cpp ui/gallery_support.cpp ui/gallery_support.hpp ui/stacking_panel_support.hpp
  ui/test_stacking_panel.cpp ui/test_stacking_output_panel.cpp ui/test_stacking_gallery.cpp
  LIBS corvane_ui Qt6::Test PkgConfig::CFITSIO LABELS ui UI)
target_compile_definitions(test_stacking_ui PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
