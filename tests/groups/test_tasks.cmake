corvane_add_test(test_tasks SOURCES
  domain/tasks/test_tasks.cpp domain/tasks/test_task_registry.cpp domain/tasks/test_task_history.cpp
  LIBS corvane_domain)
