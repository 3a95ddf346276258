# The program the crash tests start and kill in the middle of a move or of a journal append.
add_executable(corvane_test_fileops_helper ${PROJECT_SOURCE_DIR}/tests/support/fileops_helper_main.cpp)
target_include_directories(corvane_test_fileops_helper PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(corvane_test_fileops_helper PRIVATE corvane_domain corvane_flags)

corvane_add_test(test_fileops SOURCES
  domain/fileops/test_destination.cpp domain/fileops/test_file_transfer.cpp domain/fileops/test_transfer_volumes.cpp
  domain/fileops/test_destination_area.cpp domain/fileops/test_area_volumes.cpp domain/fileops/test_file_operations.cpp
  domain/fileops/test_manifest.cpp domain/fileops/test_manifest_crashes.cpp domain/fileops/test_organizer_rules.cpp domain/fileops/test_run_summary.cpp domain/fileops/test_organizer_transfers.cpp domain/fileops/test_organizer_plans.cpp domain/fileops/test_organizer_volumes.cpp domain/fileops/test_durable_run.cpp domain/fileops/test_undo.cpp
  domain/ingest/ingest_fixture.cpp domain/ingest/ingest_fixture.hpp domain/headers/readers_fixtures.cpp
  LIBS corvane_domain PkgConfig::CFITSIO)
add_dependencies(test_fileops corvane_test_fileops_helper)
target_compile_definitions(test_fileops PRIVATE CORVANE_FILEOPS_HELPER="$<TARGET_FILE:corvane_test_fileops_helper>")

corvane_add_test(test_fileops_ui SOURCES ui/test_destination_text.cpp ui/test_file_operation_text.cpp LIBS corvane_ui LABELS ui UI)

# The crash tables take most of the time; as entries of their own CTest runs them side by side.
set_property(TEST test_fileops APPEND PROPERTY ENVIRONMENT
  "GTEST_FILTER=-*DurableRunCrashes*:*DurableRunUndone*:*ReconcileCrashes*:*UndoCrashes*:*JournalCrashes*")
add_test(NAME test_fileops_run_crashes COMMAND test_fileops --gtest_filter=*DurableRunCrashes*:*DurableRunUndone*)
add_test(NAME test_fileops_reconcile_crashes COMMAND test_fileops --gtest_filter=*ReconcileCrashes*)
add_test(NAME test_fileops_undo_crashes COMMAND test_fileops --gtest_filter=*UndoCrashes*:*JournalCrashes*)
set_tests_properties(test_fileops_run_crashes test_fileops_reconcile_crashes test_fileops_undo_crashes PROPERTIES
  LABELS slow ENVIRONMENT "${CORVANE_TEST_ENV}" TIMEOUT 600)
