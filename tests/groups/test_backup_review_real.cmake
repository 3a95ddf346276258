# The destination-maintenance review dialogs over reviews of real versions written by the real
# run through the real helper.
corvane_add_test(test_backup_review_real SOURCES
  ui/theme_support.cpp ui/backup_review_support.hpp ui/test_backup_reviews_real.cpp
  domain/backup/backup_fixture.cpp domain/backup/backup_fixture.hpp domain/backup/maintenance_fixture.hpp
  support/backup_destination.cpp support/backup_destination.hpp
  domain/headers/readers_fixtures.cpp
  LIBS corvane_ui PkgConfig::CFITSIO Qt6::Test LABELS slow ui UI)
# The real helper is the program itself.
target_compile_definitions(test_backup_review_real PRIVATE CORVANE_EXECUTABLE="$<TARGET_FILE:corvane>")
add_dependencies(test_backup_review_real corvane)
