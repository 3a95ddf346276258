corvane_add_bench(bench_planner SOURCES bench_planner.cpp generated_archive.cpp LIBS corvane_ui)
