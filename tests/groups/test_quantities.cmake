corvane_add_test(test_quantities SOURCES
  domain/text/test_quantities.cpp
  LIBS corvane_domain)
