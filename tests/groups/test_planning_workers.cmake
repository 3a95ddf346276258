corvane_add_test(test_planning_workers SOURCES
  ui/test_planning_workers.cpp
  LIBS corvane_ui LABELS ui UI)
