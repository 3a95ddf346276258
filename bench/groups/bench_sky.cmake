corvane_add_bench(bench_sky SOURCES bench_sky.cpp generated_archive.cpp LIBS corvane_domain)
