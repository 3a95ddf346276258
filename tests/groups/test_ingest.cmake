corvane_add_test(test_ingest SOURCES
  domain/ingest/ingest_fixture.cpp domain/ingest/ingest_fixture.hpp domain/headers/readers_fixtures.cpp
  domain/ingest/test_scanner.cpp
  LIBS corvane_domain PkgConfig::CFITSIO)
