# The Storage and copies page with its loader on the real read thread, its card collections,
# details and pictures in both themes; the Database copies dialog, with a second process killed
# inside its replacements.
corvane_add_test(test_safety_ui SOURCES
  ui/theme_support.cpp ui/gallery_support.cpp ui/gallery_support.hpp ui/task_ui_support.hpp
  ui/test_safety_page.cpp ui/test_safety_gallery.cpp ui/test_backup_dialog.cpp ui/test_backup_dialog_faults.cpp
  ui/test_safety_reads.cpp
  LIBS corvane_ui Qt6::Test LABELS ui UI)
target_compile_definitions(test_safety_ui PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
add_executable(corvane_copies_dialog_helper ${PROJECT_SOURCE_DIR}/tests/support/copies_dialog_helper_main.cpp)
target_include_directories(corvane_copies_dialog_helper PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(corvane_copies_dialog_helper PRIVATE corvane_ui corvane_flags)
add_dependencies(test_safety_ui corvane_copies_dialog_helper)
target_compile_definitions(test_safety_ui PRIVATE
  CORVANE_COPIES_DIALOG_HELPER="$<TARGET_FILE:corvane_copies_dialog_helper>")
# A helper that stops answering on cue, for the page's reads through the file helper.
target_compile_definitions(test_safety_ui PRIVATE
  CORVANE_WORKSPACE_FILE_IO="$<TARGET_FILE:corvane_test_workspace_file_io>")
add_dependencies(test_safety_ui corvane_test_workspace_file_io)
