corvane_add_bench(bench_assessment SOURCES bench_assessment.cpp LIBS corvane_domain PkgConfig::CFITSIO)
