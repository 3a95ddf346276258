corvane_add_test(test_projects_fov SOURCES
  domain/projects/test_capture_goals.cpp domain/projects/test_field_figures.cpp
  domain/projects/test_field_of_view.cpp domain/projects/field_fixture.hpp
  LIBS corvane_domain ZLIB::ZLIB)
