corvane_add_test(test_retrospect SOURCES
  domain/assessment/test_retrospect.cpp
  LIBS corvane_app PkgConfig::CFITSIO)
