corvane_add_test(test_quarantine SOURCES
  domain/tidying/quarantine_fixture.hpp domain/tidying/test_quarantine.cpp
  LIBS corvane_domain)
