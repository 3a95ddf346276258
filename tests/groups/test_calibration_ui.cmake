corvane_add_test(test_calibration_ui SOURCES
  ui/test_calibration_text.cpp
  LIBS corvane_ui Qt6::Test LABELS ui UI)
