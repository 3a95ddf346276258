corvane_add_test(test_archive SOURCES
  domain/test_archive_conditions.cpp domain/test_archive_stats.cpp domain/test_archive_search.cpp
  domain/test_archive_assignment.cpp
  LIBS corvane_domain)
