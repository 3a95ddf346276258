corvane_add_bench(bench_readers SOURCES bench_readers.cpp ${PROJECT_SOURCE_DIR}/tests/domain/headers/readers_fixtures.cpp
  LIBS corvane_domain PkgConfig::CFITSIO)
target_include_directories(bench_readers PRIVATE ${PROJECT_SOURCE_DIR}/tests)
