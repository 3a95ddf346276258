corvane_add_test(test_restructuring SOURCES
  domain/projects/test_mosaic.cpp domain/projects/test_project_merge.cpp domain/projects/test_project_split.cpp
  LIBS corvane_domain)
