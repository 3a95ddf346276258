corvane_add_bench(bench_self_check SOURCES bench_self_check.cpp LIBS Qt6::Core)
target_compile_definitions(bench_self_check PRIVATE CORVANE_EXECUTABLE="$<TARGET_FILE:corvane>")
add_dependencies(bench_self_check corvane)
