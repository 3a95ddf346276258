corvane_add_test(test_projects_fov SOURCES
  domain/projects/test_capture_goals.cpp
  LIBS corvane_domain)
