corvane_add_test(test_stacking SOURCES
  domain/stacking/stacking_fixture.hpp domain/stacking/test_stacking_plans.cpp domain/stacking/test_file_output.cpp
  domain/stacking/test_output_plan.cpp domain/stacking/output_fixture.hpp domain/stacking/test_output_run.cpp domain/stacking/test_output_removal.cpp domain/stacking/test_output_crashes.cpp
  LIBS corvane_domain PkgConfig::CFITSIO)

# The program the stacking crash tests start and kill in the middle of writing or removing output.
add_executable(corvane_test_stacking_helper ${PROJECT_SOURCE_DIR}/tests/support/stacking_helper_main.cpp)
target_include_directories(corvane_test_stacking_helper PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(corvane_test_stacking_helper PRIVATE corvane_domain corvane_flags)
add_dependencies(test_stacking corvane_test_stacking_helper)
target_compile_definitions(test_stacking PRIVATE CORVANE_STACKING_HELPER="$<TARGET_FILE:corvane_test_stacking_helper>")
