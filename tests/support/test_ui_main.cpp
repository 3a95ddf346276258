#include <gtest/gtest.h>

#include <QTranslator>

#include <QApplication>
#include <cstring>

#include "domain/backup/helper/io.hpp"

int main(int argc, char** argv) {
  // A page that reads through the backup file helper starts the running program as its helper.
  if (argc == 2 && std::strcmp(argv[1], "--backup-file-io") == 0) return corvane::backup_io::worker_main();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Counted texts read in English as the program shows them ("1 target", not "1 targets").
  QTranslator english;
  if (english.load(QStringLiteral(CORVANE_ENGLISH_CATALOGUE))) QCoreApplication::installTranslator(&english);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
