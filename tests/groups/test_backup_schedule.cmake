corvane_add_test(test_backup_schedule SOURCES
  domain/backup/test_backup_schedule.cpp domain/backup/test_backup_automation.cpp
  domain/backup/test_backup_tasks.cpp
  LIBS corvane_domain)
