# Duplicate and offload runs on real files, and their crash table (a helper process killed at
# every named point of the run, and the same points failed by injection).
add_executable(corvane_test_tidy_helper ${PROJECT_SOURCE_DIR}/tests/support/tidy_helper_main.cpp)
target_include_directories(corvane_test_tidy_helper PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(corvane_test_tidy_helper PRIVATE corvane_domain corvane_flags)

corvane_add_test(test_tidy_runs SOURCES
  domain/tidying/tidy_run_fixture.hpp domain/tidying/test_duplicate_runs.cpp domain/tidying/test_offload_runs.cpp
  LIBS corvane_domain)

corvane_add_test(test_tidy_crashes SOURCES
  domain/tidying/tidy_run_fixture.hpp domain/tidying/test_tidy_crashes.cpp
  LIBS corvane_domain LABELS slow)
add_dependencies(test_tidy_crashes corvane_test_tidy_helper)
target_compile_definitions(test_tidy_crashes PRIVATE CORVANE_TIDY_HELPER="$<TARGET_FILE:corvane_test_tidy_helper>")
