corvane_add_test(test_import SOURCES
  domain/ingest/import_fixture.hpp domain/ingest/test_import_figures.cpp domain/ingest/test_import_history.cpp
  domain/ingest/test_import_removal.cpp domain/ingest/test_scan_request.cpp domain/headers/readers_fixtures.cpp
  LIBS corvane_domain PkgConfig::CFITSIO)
