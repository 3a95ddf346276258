corvane_add_test(test_night SOURCES
  domain/test_night.cpp domain/test_ephemeris.cpp
  LIBS corvane_domain)
