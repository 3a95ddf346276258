corvane_add_test(test_planning SOURCES
  domain/planning/test_planning_requests.cpp domain/planning/test_planning_rank.cpp
  domain/planning/test_project_schedule.cpp domain/planning/test_night_detail.cpp
  domain/planning/test_planning_model.cpp domain/planning/test_planner_review_agreement.cpp
  LIBS corvane_domain PkgConfig::CFITSIO)
