corvane_add_test(test_platform SOURCES
  platform/test_paths.cpp platform/test_fs.cpp platform/test_file_system.cpp platform/test_log_setup.cpp platform/test_build_info.cpp
  LIBS corvane_platform)
