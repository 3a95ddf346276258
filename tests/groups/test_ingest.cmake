corvane_add_test(test_ingest SOURCES
  domain/ingest/ingest_fixture.cpp domain/ingest/ingest_fixture.hpp domain/headers/readers_fixtures.cpp
  domain/ingest/test_scanner.cpp domain/ingest/test_scan_bookkeeping.cpp domain/ingest/test_processing_output.cpp
  domain/ingest/test_checksum_backfill.cpp domain/ingest/test_scan_mounts.cpp
  LIBS corvane_domain PkgConfig::CFITSIO)
