corvane_add_test(test_import SOURCES
  domain/ingest/import_fixture.hpp domain/ingest/test_import_figures.cpp
  LIBS corvane_domain)
