corvane_add_bench(bench_night SOURCES bench_night.cpp LIBS corvane_domain)
