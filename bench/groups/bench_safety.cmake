# The safety overview: its verdicts on the generated catalogue, and the whole call over real files
# beside a bare open, status and one-byte read of the same files.
corvane_add_bench(bench_safety SOURCES bench_safety.cpp generated_archive.cpp LIBS corvane_domain)
add_dependencies(bench_safety corvane_stage_migrations)
