# Duplicate and offload runs on real files, and their crash table (a helper process killed or
# failed at every named point of the run).
add_executable(corvane_test_tidy_helper ${PROJECT_SOURCE_DIR}/tests/support/tidy_helper_main.cpp)
target_include_directories(corvane_test_tidy_helper PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(corvane_test_tidy_helper PRIVATE corvane_domain corvane_flags)

corvane_add_test(test_tidy_runs SOURCES
  domain/tidying/tidy_run_fixture.hpp domain/tidying/test_duplicate_runs.cpp domain/tidying/test_offload_runs.cpp
  LIBS corvane_domain)
add_dependencies(test_tidy_runs corvane_test_tidy_helper)
target_compile_definitions(test_tidy_runs PRIVATE CORVANE_TIDY_HELPER="$<TARGET_FILE:corvane_test_tidy_helper>")
