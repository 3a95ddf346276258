corvane_add_test(test_reference_equipment SOURCES
  util/test_similarity.cpp
  domain/reference/test_equipment.cpp domain/reference/test_sites.cpp domain/reference/test_frame_census.cpp
  domain/nights/test_session_assignment.cpp
  LIBS corvane_domain)
