corvane_add_bench(bench_scan SOURCES bench_scan.cpp ${PROJECT_SOURCE_DIR}/tests/domain/headers/readers_fixtures.cpp
  LIBS corvane_domain PkgConfig::CFITSIO)
target_include_directories(bench_scan PRIVATE ${PROJECT_SOURCE_DIR}/tests)
# The single-thread cfitsio reference of bench/compare.sh (not a benchmark of its own).
add_executable(fits_lister fits_lister.cpp)
target_link_libraries(fits_lister PRIVATE PkgConfig::CFITSIO corvane_flags)
add_dependencies(bench_scan corvane_stage_data corvane_stage_migrations)
