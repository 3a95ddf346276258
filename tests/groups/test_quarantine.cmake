corvane_add_test(test_quarantine SOURCES
  domain/tidying/quarantine_fixture.hpp domain/tidying/test_quarantine.cpp
  domain/tidying/test_quarantine_overview.cpp
  LIBS corvane_domain)

# The program the quarantine crash tests start and stop in the middle of a run.
add_executable(corvane_test_quarantine_helper ${PROJECT_SOURCE_DIR}/tests/support/quarantine_helper_main.cpp)
target_include_directories(corvane_test_quarantine_helper PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(corvane_test_quarantine_helper PRIVATE corvane_domain corvane_flags)

# One process per stop point: a test of its own, so it runs beside the others.
corvane_add_test(test_quarantine_crashes SOURCES
  domain/tidying/quarantine_fixture.hpp domain/tidying/test_quarantine_crashes.cpp
  LIBS corvane_domain LABELS slow)
add_dependencies(test_quarantine_crashes corvane_test_quarantine_helper)
target_compile_definitions(test_quarantine_crashes PRIVATE
  CORVANE_QUARANTINE_HELPER="$<TARGET_FILE:corvane_test_quarantine_helper>")
