corvane_add_test(test_volumes SOURCES
  platform/test_volume_facts.cpp
  domain/volumes/test_storage_identity.cpp domain/volumes/test_storage_paths.cpp
  domain/volumes/test_legacy_rebase.cpp domain/volumes/test_path_rules.cpp
  LIBS corvane_domain)
