corvane_add_test(test_assessment SOURCES
  domain/assessment/test_assessment.cpp domain/assessment/test_hand_verdicts.cpp
  domain/assessment/test_quality.cpp domain/assessment/test_quality_failures.cpp
  LIBS corvane_domain PkgConfig::CFITSIO)
