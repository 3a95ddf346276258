# The duplicate clean-up and the offload for bench/compare_tidy.sh (timed beside plain tools).
corvane_add_bench(bench_tidy SOURCES bench_tidy.cpp LIBS corvane_domain)
add_dependencies(bench_tidy corvane_stage_migrations)
