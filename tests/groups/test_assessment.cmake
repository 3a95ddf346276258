corvane_add_test(test_assessment SOURCES
  domain/assessment/test_assessment.cpp
  LIBS corvane_domain PkgConfig::CFITSIO)
