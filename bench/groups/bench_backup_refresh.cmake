# The Backup manager's quiet refresh merge and coverage search on the interface thread.
corvane_add_bench(bench_backup_refresh SOURCES bench_backup_refresh.cpp offscreen_main.cpp LIBS corvane_ui)
add_dependencies(bench_backup_refresh corvane_stage_migrations)
