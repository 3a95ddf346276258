# The "Measure frames" task beside a plain cfitsio reading loop in the same number of threads.
corvane_add_bench(bench_measure_frames SOURCES bench_measure_frames.cpp LIBS corvane_domain PkgConfig::CFITSIO)
add_dependencies(bench_measure_frames corvane_stage_data corvane_stage_migrations)
