# The plain project copy: plans and runs on real files, and its crash table (a helper process
# killed at each named point of the run, and the same points failed by injection).
corvane_add_test(test_project_copy SOURCES
  domain/tidying/project_copy_fixture.hpp domain/tidying/test_project_copy_plan.cpp
  domain/tidying/test_project_copy_run.cpp domain/tidying/test_project_copy_crashes.cpp
  domain/tidying/test_project_copy_sources.cpp
  LIBS corvane_domain)

add_executable(corvane_test_project_copy_helper ${PROJECT_SOURCE_DIR}/tests/support/project_copy_helper_main.cpp)
target_include_directories(corvane_test_project_copy_helper PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(corvane_test_project_copy_helper PRIVATE corvane_domain corvane_flags)
add_dependencies(test_project_copy corvane_test_project_copy_helper)
target_compile_definitions(test_project_copy PRIVATE
  CORVANE_PROJECT_COPY_HELPER="$<TARGET_FILE:corvane_test_project_copy_helper>")
