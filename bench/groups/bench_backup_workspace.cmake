# The Backup manager's read model on the generated catalogue: the quiet refresh and one
# drive-checked load through the real helper (the benchmark program itself).
corvane_add_bench(bench_backup_workspace SOURCES bench_backup_workspace.cpp generated_archive.cpp LIBS corvane_domain)
add_dependencies(bench_backup_workspace corvane_stage_migrations)
