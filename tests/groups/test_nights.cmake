corvane_add_test(test_nights SOURCES
  domain/nights/test_grouping.cpp domain/nights/test_attach.cpp
  domain/nights/test_merge_provenance.cpp domain/nights/test_merge_redirect.cpp
  LIBS corvane_domain)
