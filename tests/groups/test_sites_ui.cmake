corvane_add_test(test_sites_ui SOURCES
  support/http_server.cpp support/http_server.hpp ui/theme_support.cpp ui/gallery_support.cpp ui/gallery_support.hpp ui/sites_support.hpp
  ui/test_sites_geometry.cpp ui/test_sites_network.cpp ui/test_sites_canvas.cpp ui/test_sites_picker.cpp
  ui/test_sites_dialog.cpp ui/test_sites_chooser.cpp ui/test_sites_page.cpp ui/test_sites_gallery.cpp
  LIBS corvane_ui Qt6::Test Qt6::Network LABELS ui UI)
target_compile_definitions(test_sites_ui PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
