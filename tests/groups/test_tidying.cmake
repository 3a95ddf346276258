corvane_add_test(test_tidying SOURCES
  domain/tidying/tidying_fixture.hpp domain/tidying/test_hygiene.cpp domain/tidying/test_duplicates.cpp domain/tidying/test_offload.cpp
  domain/tidying/test_move_plans.cpp
  LIBS corvane_domain)
