corvane_add_bench(bench_map SOURCES bench_map.cpp LIBS corvane_ui)
