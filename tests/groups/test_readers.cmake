corvane_add_test(test_readers SOURCES
  domain/readers_fixtures.cpp domain/test_fits_reader.cpp domain/test_plate_solution.cpp domain/test_xisf_reader.cpp domain/test_wbpp.cpp domain/test_sky_offsets.cpp
  domain/test_reader_corpus.cpp
  LIBS corvane_domain PkgConfig::CFITSIO)
