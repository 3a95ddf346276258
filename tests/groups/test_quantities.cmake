corvane_add_test(test_quantities SOURCES
  domain/text/test_quantities.cpp domain/text/test_counted_texts.cpp
  LIBS corvane_domain)
