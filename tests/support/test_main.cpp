#include <gtest/gtest.h>

#include <QTranslator>

#include <QCoreApplication>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Counted texts read in English as the program shows them ("1 target", not "1 targets").
  QTranslator english;
  if (english.load(QStringLiteral(CORVANE_ENGLISH_CATALOGUE))) QCoreApplication::installTranslator(&english);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
