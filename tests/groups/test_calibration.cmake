corvane_add_test(test_calibration SOURCES
  domain/calibration/calibration_fixture.hpp domain/calibration/test_matching.cpp domain/calibration/test_exclusions.cpp
  domain/calibration/test_coverage.cpp domain/calibration/test_selected_sets.cpp domain/calibration/test_pedestal.cpp
  domain/calibration/sky_fixture.hpp domain/calibration/test_sky_measurement.cpp
  domain/calibration/test_sky_reports.cpp domain/calibration/test_gaps.cpp
  LIBS corvane_domain PkgConfig::CFITSIO)
