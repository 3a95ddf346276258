corvane_add_test(test_archive SOURCES
  domain/test_archive_conditions.cpp
  LIBS corvane_domain)
