add_test(NAME domain_layers
  COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -P ${CMAKE_CURRENT_SOURCE_DIR}/support/check_domain_layers.cmake)
set_tests_properties(domain_layers PROPERTIES LABELS unit)
