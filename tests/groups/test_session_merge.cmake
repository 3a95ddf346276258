corvane_add_test(test_session_merge SOURCES
  domain/nights/test_session_merge.cpp domain/nights/test_session_merge_undo.cpp
  LIBS corvane_domain)
