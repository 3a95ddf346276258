corvane_add_test(test_projects_dialogs SOURCES
  ui/theme_support.cpp ui/gallery_support.cpp ui/gallery_support.hpp ui/restructuring_support.hpp
  ui/test_projects_merge_dialog.cpp ui/test_projects_rename_dialog.cpp ui/test_projects_split_dialog.cpp
  ui/test_projects_dialogs_gallery.cpp
  LIBS corvane_ui Qt6::Test LABELS ui UI)
target_compile_definitions(test_projects_dialogs PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
