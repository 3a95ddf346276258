# The Backup manager page's telemetry display and snapshot apply on the interface thread.
corvane_add_bench(bench_backup_manager SOURCES bench_backup_manager.cpp offscreen_main.cpp LIBS corvane_ui)
add_dependencies(bench_backup_manager corvane_stage_migrations)
