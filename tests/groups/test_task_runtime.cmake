corvane_add_test(test_task_runtime SOURCES
  domain/tasks/test_task_controller.cpp domain/tasks/test_task_adapters.cpp domain/tasks/test_task_text_model.cpp
  domain/tasks/task_runtime_support.hpp
  LIBS corvane_domain)
