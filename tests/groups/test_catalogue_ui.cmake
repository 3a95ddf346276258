corvane_add_test(test_catalogue_ui SOURCES
  ui/theme_support.cpp ui/task_ui_support.hpp ui/test_catalogue_read.cpp ui/test_mutation_availability.cpp
  LIBS corvane_ui Qt6::Test LABELS ui UI)
