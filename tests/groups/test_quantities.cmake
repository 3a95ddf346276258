corvane_add_test(test_quantities SOURCES
  domain/test_quantities.cpp
  LIBS corvane_domain)
