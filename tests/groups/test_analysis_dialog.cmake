corvane_add_test(test_analysis_dialog SOURCES
  ui/theme_support.cpp ui/gallery_support.cpp ui/gallery_support.hpp ui/analysis_dialog_support.hpp
  ui/test_analysis_dialog_preview.cpp ui/test_analysis_dialog.cpp ui/test_analysis_dialog_gallery.cpp
  LIBS corvane_ui Qt6::Test LABELS ui UI)
target_compile_definitions(test_analysis_dialog PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
