corvane_add_test(test_planning_ui SOURCES
  ui/theme_support.cpp ui/gallery_support.cpp ui/gallery_support.hpp ui/planning_support.hpp
  ui/test_planning_provenance.cpp ui/test_planning_heatmap.cpp ui/test_night_chart.cpp ui/test_night_review.cpp
  ui/test_night_review_catalogue.cpp ui/test_planning_gallery.cpp
  LIBS corvane_ui Qt6::Test PkgConfig::CFITSIO LABELS ui UI)
target_compile_definitions(test_planning_ui PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
