corvane_add_test(test_readers SOURCES
  domain/headers/readers_fixtures.cpp domain/headers/test_fits_reader.cpp domain/headers/test_fits_cards.cpp domain/headers/test_plate_solution.cpp domain/headers/test_xisf_reader.cpp domain/headers/test_wbpp.cpp domain/headers/test_sky_offsets.cpp
  domain/headers/test_reader_corpus.cpp
  LIBS corvane_domain PkgConfig::CFITSIO)
target_compile_definitions(test_readers PRIVATE
  CORVANE_READER_FINDINGS="${CMAKE_CURRENT_SOURCE_DIR}/domain/headers/findings")
