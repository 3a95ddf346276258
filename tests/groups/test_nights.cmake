corvane_add_test(test_nights SOURCES
  domain/nights/test_grouping.cpp
  LIBS corvane_domain)
