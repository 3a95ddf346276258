corvane_add_test(test_stacking SOURCES
  domain/stacking/stacking_fixture.hpp domain/stacking/test_stacking_plans.cpp domain/stacking/test_file_output.cpp
  domain/stacking/test_output_plan.cpp domain/stacking/output_fixture.hpp domain/stacking/test_output_run.cpp domain/stacking/test_output_removal.cpp
  LIBS corvane_domain PkgConfig::CFITSIO)
