corvane_add_test(test_audit_acceptance SOURCES
  app/test_audit_acceptance.cpp
  LIBS corvane_app Qt6::Test LABELS ui UI)
target_compile_definitions(test_audit_acceptance PRIVATE CORVANE_EXECUTABLE="$<TARGET_FILE:corvane>")
add_dependencies(test_audit_acceptance corvane)
