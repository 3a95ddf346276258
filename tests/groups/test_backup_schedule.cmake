corvane_add_test(test_backup_schedule SOURCES
  domain/backup/test_backup_schedule.cpp domain/backup/test_backup_automation.cpp
  LIBS corvane_domain)
