corvane_add_test(test_calibration_ui SOURCES
  ui/theme_support.cpp ui/calibration_support.hpp ui/test_calibration_text.cpp ui/test_calibration_page.cpp ui/test_calibration_window.cpp
  LIBS corvane_ui Qt6::Test LABELS ui UI)
