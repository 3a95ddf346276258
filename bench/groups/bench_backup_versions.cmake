# The versions tab of the Backup manager: a page of cards from a large snapshot and the trash switch.
corvane_add_bench(bench_backup_versions SOURCES bench_backup_versions.cpp offscreen_main.cpp LIBS corvane_ui)
