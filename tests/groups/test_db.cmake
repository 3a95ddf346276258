corvane_add_test(test_db SOURCES
  db/test_ownership.cpp db/test_engine.cpp db/test_session.cpp db/test_migrations.cpp db/test_named_locks.cpp
  db/test_features.cpp db/test_schema.cpp db/test_snapshots.cpp db/test_restore.cpp db/test_upgrade.cpp
  LIBS corvane_db)
