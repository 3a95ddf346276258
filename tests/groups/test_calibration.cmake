# The program the interruption test starts and kills half way through a sky measurement.
add_executable(corvane_test_sky_helper ${PROJECT_SOURCE_DIR}/tests/support/sky_helper_main.cpp)
target_include_directories(corvane_test_sky_helper PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(corvane_test_sky_helper PRIVATE corvane_domain corvane_flags)

corvane_add_test(test_calibration SOURCES
  domain/calibration/calibration_fixture.hpp domain/calibration/test_matching.cpp domain/calibration/test_exclusions.cpp
  domain/calibration/test_coverage.cpp domain/calibration/test_selected_sets.cpp domain/calibration/test_pedestal.cpp
  domain/calibration/sky_fixture.hpp domain/calibration/test_sky_measurement.cpp
  domain/calibration/test_sky_reports.cpp domain/calibration/test_gaps.cpp
  domain/calibration/test_measure_frames.cpp
  LIBS corvane_domain PkgConfig::CFITSIO)
add_dependencies(test_calibration corvane_test_sky_helper)
target_compile_definitions(test_calibration PRIVATE CORVANE_SKY_HELPER="$<TARGET_FILE:corvane_test_sky_helper>")

# The program the "Measure frames" crash tests start and kill at each of the run's crash points.
add_executable(corvane_test_measure_helper ${PROJECT_SOURCE_DIR}/tests/support/measure_helper_main.cpp)
target_include_directories(corvane_test_measure_helper PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(corvane_test_measure_helper PRIVATE corvane_domain corvane_flags)
add_dependencies(test_calibration corvane_test_measure_helper)
target_compile_definitions(test_calibration PRIVATE CORVANE_MEASURE_HELPER="$<TARGET_FILE:corvane_test_measure_helper>")
