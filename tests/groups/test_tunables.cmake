corvane_add_test(test_tunables SOURCES
  domain/sky/tunables_fixture.hpp domain/sky/test_settings.cpp domain/sky/test_analysis_options.cpp domain/sky/test_analysis_profiles.cpp
  LIBS corvane_domain)
