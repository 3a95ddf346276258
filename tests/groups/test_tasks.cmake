corvane_add_test(test_tasks SOURCES
  domain/test_tasks.cpp domain/test_task_registry.cpp domain/test_task_history.cpp
  LIBS corvane_domain)
