corvane_add_test(test_reference_filters SOURCES
  domain/reference/test_filter_bands.cpp domain/reference/test_filter_catalogue.cpp
  domain/reference/test_filter_overrides.cpp domain/reference/test_withdrawal.cpp
  domain/reference/test_filter_suggestions.cpp domain/reference/test_photometric_key.cpp
  domain/archive/test_archive_composition.cpp
  LIBS corvane_domain)
