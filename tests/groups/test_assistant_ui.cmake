corvane_add_test(test_assistant_ui SOURCES
  ui/theme_support.cpp ui/gallery_support.cpp ui/gallery_support.hpp ui/test_organise_page.cpp
  LIBS corvane_app Qt6::Test LABELS ui UI)
target_compile_definitions(test_assistant_ui PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")

# A tidy run of the Assistant killed in a second process, then settled and undone from the page.
add_executable(corvane_test_assistant_helper ${PROJECT_SOURCE_DIR}/tests/support/assistant_helper_main.cpp)
target_include_directories(corvane_test_assistant_helper PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(corvane_test_assistant_helper PRIVATE corvane_ui corvane_flags)
corvane_add_test(test_assistant_crashes SOURCES
  ui/theme_support.cpp ui/test_assistant_crashes.cpp
  LIBS corvane_app Qt6::Test LABELS ui UI slow)
add_dependencies(test_assistant_crashes corvane_test_assistant_helper)
target_compile_definitions(test_assistant_crashes PRIVATE
  CORVANE_ASSISTANT_HELPER="$<TARGET_FILE:corvane_test_assistant_helper>")
