corvane_add_test(test_file_browser_ui SOURCES
  ui/theme_support.cpp ui/file_browser_support.hpp
  ui/test_file_browser_listing.cpp ui/test_file_browser_details.cpp ui/test_file_browser_page.cpp
  ui/test_file_browser_gallery.cpp ui/file_browser_archive.hpp ui/file_browser_archive.cpp ui/test_file_browser_archive.cpp
  ${PROJECT_SOURCE_DIR}/bench/generated_archive.cpp
  LIBS corvane_ui Qt6::Test LABELS ui UI)
target_include_directories(test_file_browser_ui PRIVATE ${PROJECT_SOURCE_DIR}/bench)
target_compile_definitions(test_file_browser_ui PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
