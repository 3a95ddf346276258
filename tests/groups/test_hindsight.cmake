corvane_add_test(test_hindsight SOURCES
  domain/assessment/test_hindsight.cpp domain/assessment/test_position_refresh.cpp
  ui/test_assessment_worker.cpp app/test_frame_positions.cpp
  LIBS corvane_app PkgConfig::CFITSIO)
