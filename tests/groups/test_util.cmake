corvane_add_test(test_util SOURCES
  util/test_text.cpp util/test_json.cpp util/test_time_text.cpp util/test_error.cpp util/test_log.cpp util/test_job_pool.cpp
  LIBS corvane_util)
