# The "Measure frames" task end to end over a generated archive of real FITS files, with the
# pictures of every page it changes (gallery/measure-*.png).
corvane_add_test(test_measure_acceptance SOURCES
  ui/theme_support.cpp ui/gallery_support.cpp ui/gallery_support.hpp ui/test_measure_acceptance.cpp
  LIBS corvane_ui Qt6::Test LABELS ui UI slow)
target_compile_definitions(test_measure_acceptance PRIVATE CORVANE_GALLERY_DIR="${CMAKE_BINARY_DIR}/gallery")
