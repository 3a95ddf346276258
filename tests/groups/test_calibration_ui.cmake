corvane_add_test(test_calibration_ui SOURCES
  ui/theme_support.cpp ui/gallery_support.cpp ui/gallery_support.hpp ui/calibration_support.hpp
  ui/test_calibration_text.cpp ui/test_calibration_page.cpp ui/test_calibration_window.cpp
  ui/test_calibration_gallery.cpp ui/test_calibration_measure.cpp
  LIBS corvane_ui Qt6::Test LABELS ui UI)
target_compile_definitions(test_calibration_ui PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
