corvane_add_test(test_archive SOURCES
  domain/archive/test_archive_conditions.cpp domain/archive/test_archive_stats.cpp domain/archive/test_archive_search.cpp
  domain/archive/test_archive_search_index.cpp
  LIBS corvane_domain)
