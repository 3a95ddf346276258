corvane_add_test(test_calibration SOURCES
  domain/calibration/calibration_fixture.hpp domain/calibration/test_matching.cpp domain/calibration/test_exclusions.cpp
  domain/calibration/test_coverage.cpp domain/calibration/test_selected_sets.cpp
  LIBS corvane_domain PkgConfig::CFITSIO)
