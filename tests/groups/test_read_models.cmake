corvane_add_test(test_read_models SOURCES
  domain/projects/read_models_fixture.hpp domain/projects/test_project_summaries.cpp
  domain/projects/test_night_summaries.cpp domain/projects/test_activity.cpp
  domain/projects/test_project_visibility.cpp domain/projects/test_read_costs.cpp
  domain/ingest/import_fixture.hpp domain/ingest/test_catalogue_queries.cpp
  LIBS corvane_domain SQLite::SQLite3)
