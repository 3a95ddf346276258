// The Calibration workspace's part of the "Measure frames" task: the Checks tab names the chosen
// camera's unmeasured calibration frames and offers the task instead of saying nothing is
// questionable; the Gaps tab lists the sets still to shoot with the exposure they block, the
// pedestal gaps of the last sky measurement folded into its darks.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>

#include "domain/calibration/measure_frames.hpp"
#include "ui/calibration/calibration_gaps.hpp"
#include "ui/calibration/calibration_page.hpp"
#include "ui/calibration_support.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/measure/measure_offer.hpp"

using namespace corvane;
using namespace corvane::ui::calibration;

namespace {

using Page = test::CalibrationPageTest;

// Checks how missing measurements and missing calibration sets are shown in the Calibration
// workspace. A test writes frames into the archive, reloads the page, chooses a camera and reads
// the widgets of one tab. One test follows the offer to measure on the Checks tab until the frames
// are measured; the other follows the Gaps tab while a stored sky measurement and a second camera
// are added. Changes to the database are followed by `page.reload()` before the widgets are read
// again.
const QString ZWO = QString::fromUtf8(test::CAMERA);

// Reads the display text of each column from left to right, so an expected list also fixes the
// order of the columns.
QStringList row_texts(const ui::kit::RecordTableModel& model, int row) {
  QStringList texts;
  for (int column = 0; column < model.columnCount(); ++column) texts << model.index(row, column).data().toString();
  return texts;
}

TEST_F(Page, TheChecksTabOffersTheMeasurementWhileTheCamerasCalibrationLacksOne) {
  const int64_t m31 = project("M31");
  add({.count = 4, .block = night("2024-09-01", m31), .filter = "L"});
  add({.type = "dark", .count = 2, .block = night("2024-09-02")});
  add({.type = "bias", .count = 1, .block = night("2024-09-02"), .exposure = 0.0});
  add({.count = 3, .block = night("2024-10-01", project("M42")), .instrument = test::QHY, .filter = "L"});
  add({.type = "dark", .count = 3, .block = night("2024-10-02"), .instrument = test::QHY,
       .quality = test::background(500.0)});
  // Stamps a time on the frames that carry a quality, here the three QHY darks. The other frames
  // keep neither value and count as unmeasured.
  write([](db::Session& s) { s.exec("UPDATE frame SET quality_measured_at = 'then' WHERE quality IS NOT NULL"); });

  CalibrationPage page(nullptr, [] { return test::TODAY; });
  QSignalSpy asked(&page, &CalibrationPage::measure_requested);
  page.resize(1300, 800);
  page.reload();
  page.tabs->setCurrentIndex(CHECKS_TAB);

  ASSERT_TRUE(choose(page, ZWO));
  EXPECT_FALSE(page.measure_offer->isHidden());
  // Two darks and one bias make 3. The four unmeasured lights of the same camera are not
  // calibration frames and are left out.
  EXPECT_EQ(page.measure_offer->pending(), 3);
  EXPECT_EQ(page.measure_offer->text->text(),
            "3 calibration frames of this camera have no pixel measurement yet, so this check cannot compare them.");
  EXPECT_EQ(page.measure_offer->button->text(), "Measure frames");
  EXPECT_EQ(page.checks_table->empty_text(),
            "Not checked yet: the calibration frames of this camera have no pixel measurement to compare.");
  page.measure_offer->button->click();
  EXPECT_EQ(asked.count(), 1);

  ASSERT_TRUE(choose(page, test::QHY));
  EXPECT_TRUE(page.measure_offer->isHidden());
  EXPECT_EQ(page.checks_table->empty_text(), "No questionable calibration series found.");

  // Once measured, the offer is gone for that camera too.
  write([](db::Session& s) { s.exec("UPDATE frame SET quality = '{}', quality_measured_at = 'now'"); });
  // The update gave the frames an empty measurement and a time. That counts as measured although
  // it holds no values, so the offer disappears after the reload.
  page.reload();
  ASSERT_TRUE(choose(page, ZWO));
  EXPECT_TRUE(page.measure_offer->isHidden());
  EXPECT_EQ(page.checks_table->empty_text(), "No questionable calibration series found.");
}

TEST_F(Page, TheGapsTabListsTheSetsToShootWithThePedestalGapsFoldedIn) {
  const int64_t m31 = project("M31");
  add({.count = 4, .block = night("2024-09-01", m31), .filter = "L"});
  add({.count = 2, .block = night("2024-09-05", m31), .filter = "L"});
  // Flats for both nights, the bias and the dark flats are present, so darks are the one set this
  // camera still lacks.
  add({.type = "flat", .count = 20, .block = night("2024-09-01"), .exposure = 2.0, .filter = "L"});
  add({.type = "flat", .count = 20, .block = night("2024-09-05"), .exposure = 2.0, .filter = "L"});
  add({.type = "bias", .count = 30, .block = night("2024-09-02"), .exposure = 0.0});
  add({.type = "dark_flat", .count = 20, .block = night("2024-09-02"), .exposure = 2.0, .filter = "L"});
  // Lights nobody can stack anymore need nothing shot.
  add({.count = 3, .block = night("2024-09-07", m31), .exposure = 60.0, .filter = "L", .status = "excluded"});

  CalibrationPage page(nullptr, [] { return test::TODAY; });
  page.reload();
  ASSERT_EQ(page.tabs->tabText(GAPS_TAB), "Gaps");
  CalibrationGapsTab& tab = *page.gaps_tab;
  ASSERT_TRUE(choose(page, ZWO));
  ASSERT_EQ(tab.model->rowCount(), 1);
  // The two groups of lights give 2, and their 4 + 2 frames give 6. At 300 s each that is 1800 s,
  // or 30 min. The last column stays a dash until a sky measurement is stored.
  EXPECT_EQ(row_texts(*tab.model, 0),
            (QStringList{"Darks \u00b7 " + ZWO + " \u00b7 300 s \u00b7 gain 100 \u00b7 -10 \u00b0C", "2", "6",
                         "30 min", "\u2014"}));
  EXPECT_EQ(tab.blocked->text(), "30 min of usable exposure of this camera cannot be stacked until these sets are shot.");
  EXPECT_EQ(tab.note->text(),
            "The sky has not been measured yet, so no dark is listed for it: measure the frames to add the darks the "
            "measured sky is missing.");

  // The last sky measurement found the 300 s lights on an extrapolated pedestal, and 60 s lights
  // whose darks alone would move them off one.
  measure_frames::RunRecord record;
  record.computed_at = "2025-01-28T21:00:00+00:00";
  // Camera, gain and temperature match the archive's lights, so a gap at 300 s can be joined to
  // the row for darks that is already listed.
  const auto key = [](double exposure) {
    return photometric_key::PhotometricKey{.instrument = test::CAMERA, .gain = 100.0, .offset = 50.0,
                                           .set_temp_c = -10.0, .binning = 1, .filter = "L",
                                           .exposure_seconds = exposure};
  };
  // The seconds are frames times exposure: 6 x 300 = 1800 gives "30 min", and 3 x 60 = 180 gives
  // "3 min".
  record.pedestal_gaps = {{.key = key(300.0), .state = "extrapolated", .detail = "line", .frames = 6,
                           .seconds = 1800.0, .calibratable = true},
                          {.key = key(60.0), .state = "single exposure", .detail = "one", .frames = 3,
                           .seconds = 180.0, .calibratable = true}};
  write([&](db::Session& s) { measure_frames::save_record(s, record); });
  page.reload();
  // Two gaps were stored but only one row is new. The 300 s gap fills the last column of the
  // existing row; the 60 s gap gets its own, with zeros and a dash because the only 60 s lights
  // are excluded.
  ASSERT_EQ(tab.model->rowCount(), 2);
  EXPECT_EQ(tab.model->index(0, 4).data().toString(), "30 min from extrapolated to measured sky");
  EXPECT_EQ(row_texts(*tab.model, 1),
            (QStringList{"Darks \u00b7 " + ZWO + " \u00b7 60 s \u00b7 gain 100 \u00b7 -10 \u00b0C", "0", "0",
                         "\u2014", "3 min from single exposure to measured sky"}));
  // Only the start is compared, as the time of the measurement follows it.
  EXPECT_TRUE(tab.note->text().startsWith("The measured-sky figures come from the sky measurement of "));

  // Another camera has its own list.
  add({.count = 2, .block = night("2024-10-01", project("M42")), .instrument = test::QHY, .filter = "L"});
  page.reload();
  ASSERT_TRUE(choose(page, test::QHY));
  ASSERT_EQ(tab.model->rowCount(), 3);  // bias, darks and flats of its own, each blocking the same 10 min
  EXPECT_TRUE(tab.model->index(0, 0).data().toString().startsWith("Bias \u00b7 QHY268M"));
  // Two frames of 300 s are 600 s, or 10 min. The three missing sets block the same lights, so the
  // exposure is counted once and not summed to 30 min.
  EXPECT_EQ(tab.blocked->text(), "10 min of usable exposure of this camera cannot be stacked until these sets are shot.");
  ASSERT_TRUE(choose(page, ZWO));
  EXPECT_EQ(tab.model->rowCount(), 2);
}

}  // namespace
