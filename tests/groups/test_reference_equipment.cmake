corvane_add_test(test_reference_equipment SOURCES
  domain/nights/test_session_assignment.cpp
  LIBS corvane_domain)
