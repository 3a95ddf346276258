# The Backup manager's jobs tab for 50 jobs on the interface thread.
corvane_add_bench(bench_backup_jobs_tab SOURCES bench_backup_jobs_tab.cpp offscreen_main.cpp LIBS corvane_ui)
