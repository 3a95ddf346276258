corvane_add_bench(bench_field SOURCES bench_field.cpp generated_archive.cpp LIBS corvane_ui)
# The catalogue schema and the deep-sky catalogue are read from the staged data.
add_dependencies(bench_field corvane_stage_data corvane_stage_migrations)
