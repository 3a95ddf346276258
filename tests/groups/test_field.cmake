corvane_add_test(test_field SOURCES
  domain/planning/test_field_preferences.cpp domain/text/test_sexagesimal.cpp
  LIBS corvane_domain)
corvane_add_test(test_field_ui SOURCES
  support/http_server.cpp support/http_server.hpp ui/theme_support.cpp ui/gallery_support.cpp ui/gallery_support.hpp
  ui/field/field_support.hpp ui/field/field_panel_support.hpp
  ui/test_field_source.cpp ui/test_field_cache.cpp ui/test_field_texts.cpp ui/test_field_drawing.cpp
  ui/test_field_preview.cpp ui/test_field_panel.cpp ui/test_field_gallery.cpp
  LIBS corvane_app Qt6::Test Qt6::Network ZLIB::ZLIB LABELS ui UI)
target_compile_definitions(test_field_ui PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
