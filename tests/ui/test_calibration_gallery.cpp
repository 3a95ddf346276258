// Renders the Calibration workspace (its three tabs, its details panel and the confirmation box) in both themes and
// in German to PNG files in the build tree (gallery/calibration-*.png) for people to look at
// after a change, and checks what a machine can: no label is given less room than its text
// needs, and the toolkit complains about nothing.

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTranslator>

#include "platform/fs.hpp"
#include "ui/calibration/calibration_page.hpp"
#include "ui/calibration_support.hpp"
#include "ui/gallery_support.hpp"
#include "ui/kit/details_pane.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/table_views.hpp"

using namespace corvane;
using namespace corvane::ui::calibration;

namespace {

// Draws the Calibration workspace from a filled archive and saves pictures of it, with automatic
// checks alongside. The fixture prepares the output folder and the archive, and `shoot_tabs` walks
// a page through its tabs and the confirmation question. A test sets the theme, and for German the
// translator, before it builds a page, then reloads it, chooses a camera and takes the pictures.
// This long name is stored as a camera of its own to force a line break in the navigator.
const char* LONG_CAMERA = "Player One Poseidon-M Pro with the observatory's second filter wheel";

class Gallery : public test::CalibrationPageTest {
 protected:
  void SetUp() override {
    CalibrationPageTest::SetUp();
    ASSERT_TRUE(QDir().mkpath(test::GALLERY));
  }

  // Adds six OIII frames under the long camera name to the common archive, so the navigator gets a
  // row whose name does not fit on one line.
  void fill() {
    archive();
    add({.count = 6, .block = night("2024-12-20", project("Sh2-129 Flying Bat and Squid")), .instrument = LONG_CAMERA,
         .filter = "OIII"});
  }

  // Shoots every tab of `page` as calibration-<tab>-<suffix>.png, and the question box.
  void shoot_tabs(CalibrationPage& page, const QString& suffix) {
    // The index picks both the tab and the file name, so the names must follow the order of the
    // tabs: index 1 with the suffix "de" gives calibration-library-de.
    const char* names[] = {"coverage", "library", "checks"};
    for (int tab = 0; tab < 3; ++tab) {
      page.tabs->setCurrentIndex(tab);
      EXPECT_TRUE(test::shot(page, QStringLiteral("calibration-%1-%2").arg(names[tab], suffix),
                             test::squeezed_wrapped_labels));
      EXPECT_TRUE(test::clipped_labels(page).isEmpty()) << test::clipped_labels(page).join(", ").toStdString();
    }
    // The question is asked about the selected row, so a row has to be selected before
    // `confirm_selected` is called.
    page.checks_table->selectRow(0);
    bool asked = false;
    // The box is shown, awaited and fitted to its content before the picture, as a window that is
    // not yet exposed may not be drawn completely.
    ui::kit::set_dialog_answerer([&](QDialog& dialog) {
      asked = true;
      dialog.show();
      EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
      dialog.adjustSize();
      EXPECT_TRUE(test::shot(dialog, "calibration-confirm-" + suffix));
      auto& box = dynamic_cast<QMessageBox&>(dialog);
      // Answering No leaves the series unconfirmed, so the next theme finds the same question in
      // the same archive.
      box.button(QMessageBox::No)->click();
      return true;
    });
    page.confirm_selected();
    ui::kit::set_dialog_answerer({});
    // Without this check the test would also pass if no question had appeared and no picture of it
    // had been taken.
    EXPECT_TRUE(asked);
  }
};

TEST_F(Gallery, RendersTheTabsAndTheQuestion) {
  fill();
  for (const QString mode : {"dark", "light"}) {
    apply(mode);
    // Declared outside the inner block, so the page is already destroyed when the complaints are
    // read, and warnings from its destruction count too.
    test::WarningCollector warnings;
    {
      // The page gets a fixed day in place of the real one, so texts that depend on the date stay
      // the same from run to run.
      CalibrationPage page(nullptr, [] { return test::TODAY; });
      page.resize(1760, 860);
      page.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
      page.reload();
      ASSERT_TRUE(choose(page, QString::fromUtf8(test::CAMERA)));
      shoot_tabs(page, mode);
      // A long camera name wraps in the navigator instead of being cut.
      const int last = page.camera_list->count() - 1;
      ASSERT_TRUE(choose(page, LONG_CAMERA));
      // Item 1 is taken to be the long camera, which the check of the label's text confirms. The
      // row must be at least as high as its widget asks for, or the wrapped name would be cut.
      const QWidget* row = page.camera_list->itemWidget(page.camera_list->item(1));
      const auto* name = row->findChild<QLabel*>(QStringLiteral("calibrationCameraName"));
      EXPECT_EQ(name->text(), LONG_CAMERA);
      EXPECT_GE(page.camera_list->visualItemRect(page.camera_list->item(1)).height(), row->sizeHint().height());
      EXPECT_GT(last, 1);
      ASSERT_TRUE(test::shot(page, "calibration-long-camera-" + mode, test::squeezed_wrapped_labels));
      // Narrow: the navigator keeps its width, the tables scroll.
      page.resize(960, 640);
      ASSERT_TRUE(test::shot(page, "calibration-narrow-" + mode, test::squeezed_wrapped_labels));
    }
    EXPECT_TRUE(test::complaints(warnings).isEmpty()) << test::complaints(warnings).join("\n").toStdString();
  }
}

// No `fill` here: the page is reloaded over an archive without frames.
TEST_F(Gallery, RendersTheEmptyWorkspace) {
  apply("dark");
  CalibrationPage page(nullptr, [] { return test::TODAY; });
  page.resize(1760, 860);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  page.reload();
  ASSERT_TRUE(test::shot(page, "calibration-empty-dark", test::squeezed_wrapped_labels));
}

// The details beside the tables, in both languages and both themes.
TEST_F(Gallery, RendersTheDetailsPanel) {
  fill();
  QTranslator german;
  ASSERT_TRUE(german.load(
      QString::fromStdString((platform::installed_data_dir() / "translations" / "corvane_de.qm").string())));
  for (const QString language : {"en", "de"}) {
    // Installed once, before the first German page is built, and kept for both themes.
    if (language == "de") QCoreApplication::installTranslator(&german);
    for (const QString mode : {"dark", "light"}) {
      apply(mode);
      test::WarningCollector warnings;
      CalibrationPage page(nullptr, [] { return test::TODAY; });
      page.resize(1760, 860);
      page.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
      page.reload();
      ASSERT_TRUE(choose(page, QString::fromUtf8(test::CAMERA)));
      page.inspector->toggle->setChecked(true);
      page.coverage_table->selectRow(0);
      EXPECT_TRUE(test::shot(page, QStringLiteral("calibration-details-coverage-%1-%2").arg(language, mode),
                             test::squeezed_wrapped_labels));
      page.tabs->setCurrentIndex(LIBRARY_TAB);
      page.dark_table->selectRow(0);
      EXPECT_TRUE(test::shot(page, QStringLiteral("calibration-details-library-%1-%2").arg(language, mode),
                             test::squeezed_wrapped_labels));
      EXPECT_TRUE(test::complaints(warnings).isEmpty()) << test::complaints(warnings).join("\n").toStdString();
    }
  }
  // The application is shared by the tests in this program, so the German texts must not stay
  // behind for the next one.
  QCoreApplication::removeTranslator(&german);
}

// German texts are longer: the same surfaces.
TEST_F(Gallery, RendersInGerman) {
  fill();
  QTranslator german;
  ASSERT_TRUE(german.load(
      QString::fromStdString((platform::installed_data_dir() / "translations" / "corvane_de.qm").string())));
  QCoreApplication::installTranslator(&german);
  apply("dark");
  {
    // The block ends the page's life before the translator is taken away, so the page is not asked
    // to change its language again.
    CalibrationPage page(nullptr, [] { return test::TODAY; });
    page.resize(1760, 860);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.reload();
    EXPECT_EQ(page.tabs->tabText(COVERAGE_TAB), "Projektabdeckung");
    EXPECT_EQ(page.camera_summary->text(), "4 Kameras im Light-Archiv");
    EXPECT_EQ(page.camera_list->item(0)->data(Qt::AccessibleTextRole).toString(), "Unbekannte Kamera");
    ASSERT_TRUE(choose(page, QString::fromUtf8(test::CAMERA)));
    EXPECT_TRUE(test::shown_tooltip(page.camera_list->currentItem()->toolTip())
                    .endsWith("4 Projekte · 4 Aufnahmekonfigurationen · 1 h 18 min"));
    const auto& darks = *page.dark_model;
    EXPECT_EQ(darks.data(darks.index(0, 4)).toString(), "Aktuell bis 2025-09-03");
    shoot_tabs(page, "de");
  }
  QCoreApplication::removeTranslator(&german);
}

}  // namespace
