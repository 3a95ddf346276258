corvane_add_test(test_equipment_ui SOURCES
  ui/theme_support.cpp ui/gallery_support.cpp ui/gallery_support.hpp ui/equipment_support.hpp ui/test_equipment_texts.cpp ui/test_equipment_rail.cpp
  ui/test_equipment_dialogs.cpp ui/test_equipment_page.cpp
  ui/test_equipment_gallery.cpp
  ui/test_equipment_assignment.cpp
  LIBS corvane_ui Qt6::Test LABELS ui UI)
target_compile_definitions(test_equipment_ui PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
