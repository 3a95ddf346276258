# The plain project copy's programs for bench/compare_project_copy.sh (timed beside cp, rsync,
# sha256sum and find, not Google Benchmark).
corvane_add_bench(bench_project_copy SOURCES bench_project_copy.cpp generated_archive.cpp LIBS corvane_domain)
add_dependencies(bench_project_copy corvane_stage_migrations)
