corvane_add_bench(bench_file_io SOURCES bench_file_io.cpp LIBS corvane_domain)
# The helper is the program itself.
target_compile_definitions(bench_file_io PRIVATE CORVANE_EXECUTABLE="$<TARGET_FILE:corvane>")
add_dependencies(bench_file_io corvane)
