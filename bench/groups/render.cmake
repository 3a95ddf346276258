# The read-back of scripts/render.sh and bench/render.sh (not a benchmark of its own).
add_executable(image_check image_check.cpp)
target_link_libraries(image_check PRIVATE Qt6::Gui corvane_flags)
# The generated archive as a catalogue file, for bench/render.sh.
add_executable(archive_catalogue archive_catalogue.cpp generated_archive.cpp)
target_link_libraries(archive_catalogue PRIVATE corvane_domain corvane_flags)
target_include_directories(archive_catalogue PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/bench)
add_dependencies(archive_catalogue corvane_stage_migrations)
