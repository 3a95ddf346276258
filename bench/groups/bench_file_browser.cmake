corvane_add_bench(bench_file_browser SOURCES bench_file_browser.cpp generated_archive.cpp
  ${PROJECT_SOURCE_DIR}/tests/ui/file_browser_archive.cpp LIBS corvane_ui)
target_include_directories(bench_file_browser PRIVATE ${PROJECT_SOURCE_DIR}/tests)
add_dependencies(bench_file_browser corvane_stage_migrations)
