# The Storage and copies page applying a large overview and filtering it, and the Database copies
# dialog listing ten copies of the generated catalogue.
corvane_add_bench(bench_safety_page SOURCES bench_safety_page.cpp offscreen_main.cpp generated_archive.cpp LIBS corvane_ui)
add_dependencies(bench_safety_page corvane_stage_migrations corvane_translations corvane)
