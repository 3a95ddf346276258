// The scan options asked before every scan.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "ui/ingest/scan_options_dialog.hpp"
#include "ui/kit_support.hpp"

using namespace corvane;
using ui::ingest::ScanOptionsDialog;

namespace {

using ScanOptions = test::KitTest;

// Each pair seeds a new dialog, and the getters must agree with the dynamic properties of the same
// names, so a reader of either sees the same answer.
TEST_F(ScanOptions, StartsFromTheRememberedAnswers) {
  for (const auto& [hashes, xisf] : std::vector<std::pair<bool, bool>>{{false, false}, {true, false}, {false, true}}) {
    ScanOptionsDialog dialog(hashes, xisf);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Scan options"));
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.compute_hashes(), hashes);
    EXPECT_EQ(dialog.skip_xisf(), xisf);
    EXPECT_EQ(dialog.property("compute_hashes").toBool(), hashes);
    EXPECT_EQ(dialog.property("skip_xisf").toBool(), xisf);
    // The dialog is never shown here, so isVisible() would be false for the hint in each case.
    // isVisibleTo() asks whether it would appear once the dialog does.
    EXPECT_EQ(dialog.checksum_hint()->isVisibleTo(&dialog), hashes);
  }
  // Stored answers are found by these exact strings, so a changed key would lose what people had
  // already saved.
  EXPECT_STREQ(ScanOptionsDialog::SETTING, "scan/compute_hashes");
  EXPECT_STREQ(ScanOptionsDialog::SETTING_SKIP_XISF, "scan/skip_xisf");
}

TEST_F(ScanOptions, TickingChecksumsShowsTheWarningWithoutMovingOk) {
  ScanOptionsDialog dialog(false);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QCoreApplication::processEvents();
  QLabel* hint = dialog.findChild<QLabel*>(QStringLiteral("scanChecksumHint"));
  ASSERT_EQ(hint, dialog.checksum_hint());
  EXPECT_EQ(hint->property("tone").toString(), QStringLiteral("warning"));
  EXPECT_FALSE(hint->isVisible());
  QAbstractButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
  // Size and OK position are taken while the hint is still hidden. They stay equal below only if
  // the layout keeps room for the hint from the start.
  const QSize size = dialog.size();
  const QPoint at = ok->mapTo(&dialog, QPoint(0, 0));

  // The box starts unticked, so three clicks give on, off, on. The loop ends with the hint
  // visible, as the height check after it needs.
  for (const bool shown : {true, false, true}) {
    dialog.checksum_box()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.compute_hashes(), shown);
    EXPECT_EQ(hint->isVisible(), shown);
    EXPECT_EQ(dialog.size(), size);
    EXPECT_EQ(ok->mapTo(&dialog, QPoint(0, 0)), at);
  }
  EXPECT_GE(hint->height(), hint->heightForWidth(hint->width()));  // the whole warning, not one line
}

TEST_F(ScanOptions, OkAcceptsAndCancelRejects) {
  for (const auto& [button, result] : std::vector<std::pair<QDialogButtonBox::StandardButton, int>>{
           {QDialogButtonBox::Ok, QDialog::Accepted}, {QDialogButtonBox::Cancel, QDialog::Rejected}}) {
    ScanOptionsDialog dialog(false, false);
    dialog.show();
    dialog.xisf_box()->click();
    dialog.findChild<QDialogButtonBox*>()->button(button)->click();
    EXPECT_EQ(dialog.result(), result);
    // The tick survives Cancel as well: rejecting does not reset the getters, so a caller has to
    // look at the result before using the answers.
    EXPECT_TRUE(dialog.skip_xisf());
  }
}

TEST_F(ScanOptions, RendersInBothThemes) {
  const QString gallery = QStringLiteral(CORVANE_GALLERY_DIR);
  ASSERT_TRUE(QDir().mkpath(gallery));
  for (const char* mode : {"dark", "light"}) {
    apply(mode);
    // Built after apply() and with checksums ticked, so the warning label is among those measured
    // and painted in the current theme.
    ScanOptionsDialog dialog(true, false);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QCoreApplication::processEvents();
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
      EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().left(30).toStdString();
    }
    ASSERT_TRUE(test::render(dialog).save(gallery + "/import-options-" + mode + ".png"));
  }
}

}  // namespace
