corvane_add_test(test_task_runtime SOURCES
  domain/test_task_controller.cpp domain/test_task_adapters.cpp domain/test_task_text_model.cpp
  domain/task_runtime_support.hpp
  LIBS corvane_domain)
