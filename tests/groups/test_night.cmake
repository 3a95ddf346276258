corvane_add_test(test_night SOURCES
  domain/sky/test_night.cpp domain/sky/test_ephemeris.cpp
  LIBS corvane_domain)
