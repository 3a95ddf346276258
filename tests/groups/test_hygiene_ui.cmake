corvane_add_test(test_hygiene_ui SOURCES
  ui/theme_support.cpp ui/gallery_support.cpp ui/gallery_support.hpp ui/test_hygiene_page.cpp
  ui/test_hygiene_count.cpp domain/headers/readers_fixtures.cpp
  LIBS corvane_app Qt6::Test PkgConfig::CFITSIO LABELS ui UI)
target_compile_definitions(test_hygiene_ui PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
