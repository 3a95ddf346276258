corvane_add_test(test_project_model SOURCES
  domain/projects/test_project_pots.cpp domain/projects/test_project_nights.cpp domain/projects/test_project_rows.cpp domain/projects/test_project_detail.cpp domain/projects/test_project_state.cpp domain/projects/test_project_readiness.cpp domain/projects/project_fixture.hpp
  LIBS corvane_domain)
