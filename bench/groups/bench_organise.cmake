# The organiser's programs for bench/compare_organise.sh (timed beside find, not Google Benchmark).
corvane_add_bench(bench_organise SOURCES bench_organise.cpp generated_archive.cpp LIBS corvane_domain)
add_dependencies(bench_organise corvane_stage_migrations)
