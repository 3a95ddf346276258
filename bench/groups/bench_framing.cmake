corvane_add_bench(bench_framing SOURCES bench_framing.cpp LIBS corvane_domain)
# The catalogue schema and the deep-sky catalogue are read from the staged data.
add_dependencies(bench_framing corvane_stage_data corvane_stage_migrations)
