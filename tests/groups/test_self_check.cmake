corvane_add_test(test_self_check SOURCES
  app/test_self_check.cpp
  domain/headers/test_fits_writer.cpp
  LIBS corvane_app PkgConfig::CFITSIO ZLIB::ZLIB)
