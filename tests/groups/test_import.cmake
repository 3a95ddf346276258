corvane_add_test(test_import SOURCES
  domain/ingest/import_fixture.hpp domain/ingest/test_import_figures.cpp domain/ingest/test_import_history.cpp
  domain/ingest/test_import_removal.cpp
  LIBS corvane_domain)
