corvane_add_test(test_reference_sky SOURCES
  domain/reference/test_target_names.cpp domain/reference/test_capture_times.cpp
  domain/reference/test_catalog.cpp domain/reference/test_target_identification.cpp
  domain/reference/test_catalog_builder.cpp
  LIBS corvane_domain ZLIB::ZLIB)
add_dependencies(test_reference_sky corvane_catalog_builder)
target_compile_definitions(test_reference_sky PRIVATE
  CORVANE_CATALOG_BUILDER="$<TARGET_FILE:corvane_catalog_builder>")
