// Renders the boxes of the Backup manager's flows (the end of a recovery, the question before a
// catalogue restore) in both themes and in German to PNG files in the build tree.

#include <gtest/gtest.h>

#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest/QTest>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "ui/backup/repository/flows.hpp"
#include "ui/gallery_support.hpp"
#include "ui/kit_support.hpp"

namespace corvane::test {
namespace {

using ui::backup::catalogue_question;
using ui::backup::recovery_complete_box;

// Makes each message box from its factory, shows it and takes a picture, once for each of the two
// themes and once in German. The table pairs a name, used in the picture's name, with a function
// that makes a fresh box, so each one is built after the theme and language are set. The tests
// create the GALLERY folder and call apply before shoot_all, and check texts on separate boxes
// that are never shown.
std::vector<std::pair<QString, std::function<std::unique_ptr<QMessageBox>()>>> boxes() {
  return {
      {"recovery-complete", [] { return recovery_complete_box(nullptr, 3, 2); }},
      {"catalogue-question", [] { return catalogue_question(nullptr, "2024-05-01T20:00:00+00:00"); }},
  };
}

class FlowsGallery : public KitTest {
 protected:
  void shoot_all(const QString& suffix) {
    // Stands outside the loop so that one collector spans every box, from its making to its
    // closing, and is read once at the end.
    WarningCollector warnings;
    for (const auto& [name, make] : boxes()) {
      SCOPED_TRACE(name.toStdString() + " " + suffix.toStdString());
      const std::unique_ptr<QMessageBox> box = make();
      box->show();
      // A failed ASSERT leaves only shoot_all: the remaining boxes and the warning check are
      // skipped, but the calling test goes on, for instance with the dark theme.
      ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
      EXPECT_TRUE(shot(*box, "backup-flows-" + name + "-" + suffix, squeezed_wrapped_labels));
      box->close();
    }
    EXPECT_TRUE(complaints(warnings).isEmpty()) << complaints(warnings).join("\n").toStdString();
  }
};

TEST_F(FlowsGallery, RendersEveryBoxInBothThemes) {
  ASSERT_TRUE(QDir().mkpath(GALLERY));
  const std::unique_ptr<QMessageBox> done = recovery_complete_box(nullptr, 3, 2);
  EXPECT_EQ(done->text(),
            "3 files recovered and verified; 2 existing files verified. Import the recovery folder to catalogue them.");
  const std::unique_ptr<QMessageBox> question = catalogue_question(nullptr, "2024-05-01T20:00:00+00:00");
  // The cast gives both sides one pointer type, as button() returns the base class. With Cancel as
  // the default, pressing Enter does not start a restore.
  EXPECT_EQ(static_cast<QAbstractButton*>(question->defaultButton()), question->button(QMessageBox::Cancel));
  // The question says what the restored catalogue forgets.
  for (const char* forgotten : {"recovery history", "recovery-test reports", "integrity-check results"}) {
    EXPECT_TRUE(question->informativeText().contains(QLatin1String(forgotten))) << forgotten;
  }
  for (const char* theme : {"light", "dark"}) {
    apply(QString::fromLatin1(theme));
    shoot_all(QString::fromLatin1(theme));
  }
}

TEST_F(FlowsGallery, RendersEveryBoxInGerman) {
  ASSERT_TRUE(QDir().mkpath(GALLERY));
  InLanguage german("de");
  apply("light");
  EXPECT_EQ(recovery_complete_box(nullptr, 1, 0)->windowTitle(), "Wiederherstellung abgeschlossen");
  EXPECT_EQ(catalogue_question(nullptr, "2024-05-01T20:00:00+00:00")->windowTitle(), "Diesen Katalog wiederherstellen?");
  // The text holds an "ä", two bytes in UTF-8, which QLatin1String would read as two characters
  // and so never match.
  EXPECT_TRUE(catalogue_question(nullptr, "2024-05-01T20:00:00+00:00")
                  ->informativeText()
                  .contains(QString::fromUtf8("die Ergebnisse der Integritätsprüfungen")));
  shoot_all("de");
}

}  // namespace
}  // namespace corvane::test
