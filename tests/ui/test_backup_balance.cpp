// The data balance: the shared scale, its axis at two widths, which steps become rows, the reuse
// row, unknown planned amounts, bar geometry and colours read at paint time.

#include <gtest/gtest.h>

#include <QLabel>

#include "domain/backup/records/activity.hpp"
#include "ui/backup/overview/balance.hpp"
#include "ui/backup/records/activity.hpp"
#include "ui/kit_support.hpp"

namespace corvane::test {
namespace {

using backup_activity::Activity;
using backup_activity::Task;
using ui::backup::AmountBar;
using ui::backup::DataBalance;
using ui::backup::VolumeAxis;
using ui::backup::volume_scale;
using ui::backup::VolumeScale;

// Powers of 1024 held as int64_t, since 2 * GB already overflows a 32-bit signed int and the
// fixtures multiply these freely.
constexpr int64_t KB = 1024;
constexpr int64_t MB = 1048576;
constexpr int64_t GB = 1073741824;
constexpr int64_t TB = 1099511627776;

// The unit is the largest one the peak reaches, picked before rounding. The number in that unit
// then goes up to the next multiple of half its leading power of ten: 3.7 becomes 4.0 in steps of
// 0.5, 123 becomes 150 in steps of 50, and one byte over 10 TB becomes 15 in steps of 5. A peak
// already on a step, such as 5 GB, stays put.
TEST(BackupVolumeScale, RoundsThePeakUpToHalfSteps) {
  const struct {
    int64_t peak;
    VolumeScale scale;
  } cases[] = {{37 * GB / 10, {4.0 * GB, GB, "GB"}},     {123 * MB, {150.0 * MB, MB, "MB"}},
               {5 * GB, {5.0 * GB, GB, "GB"}},           {1500, {1.5 * KB, KB, "KB"}},
               {1023, {1500, 1, "B"}},                   {0, {1, 1, "B"}},
               {1024, {1024, KB, "KB"}},                 {10 * TB + 1, {15.0 * TB, TB, "TB"}},
               {999 * MB, {1000.0 * MB, MB, "MB"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.peak);
    const VolumeScale found = volume_scale(c.peak);
    EXPECT_DOUBLE_EQ(found.scale, c.scale.scale);
    EXPECT_EQ(found.factor, c.scale.factor);
    EXPECT_EQ(found.unit, c.scale.unit);
  }
}

// Supplies one activity that mixes steps which become rows with steps which do not; tests copy it
// and change only the part they are about.
class DataBalanceTest : public KitTest {
 protected:
  static Activity backup() {
    Activity a;
    a.tasks = {Task{"source", 40, "files", 40, "complete", 1},
               Task{"existing", 2 * GB, "bytes", 2 * GB, "complete", 1},
               Task{"copy", 3 * GB, "bytes", GB, "running", 1},
               Task{"catalogue", 0, "bytes", 0, "skipped", 0},
               Task{"verify", 3 * GB, "bytes", 0, "pending", 0}};
    a.active = "copy";
    // The copy step's planned amount differs from the 3 GB in its task on purpose: a row reading
    // 3.7 GB proves the planned list is the source. It is also the largest amount, so it sets the
    // shared scale.
    a.planned = {{"existing", 2 * GB}, {"copy", 37 * GB / 10}, {"verify", 3 * GB}};
    a.reused_bytes = 512 * MB;
    a.reuse_total = 2 * GB;
    return a;
  }
};

TEST_F(DataBalanceTest, ByteStepsBecomeRowsWithTheReuseRowLast) {
  DataBalance balance;
  balance.show_activity(backup(), ui::backup::task_names());
  EXPECT_FALSE(balance.isHidden());
  const auto& amounts = balance.amounts();
  ASSERT_EQ(amounts.size(), 4U);  // no files step, no skipped step
  const struct {
    const char* key;
    const char* title;
    const char* tone;
    const char* value;
  } rows[] = {{"existing", "Check existing backup objects", "good", "2.0 GB / 2.0 GB"},
              {"copy", "Copy new data", "accent", "1.0 GB / 3.7 GB"},
              {"verify", "Verify checksums", "good", "0 B / 3.0 GB"},
              {"reuse", "Verified existing objects reused", "warning", "512.0 MB / 2.0 GB"}};
  // A copy of the list of bar pointers, kept to compare against the list after later updates.
  const auto bars = balance.bars();
  for (size_t i = 0; i < amounts.size(); ++i) {
    SCOPED_TRACE(rows[i].key);
    EXPECT_EQ(amounts[i].key, rows[i].key);
    EXPECT_EQ(amounts[i].title, rows[i].title);
    EXPECT_EQ(amounts[i].tone, rows[i].tone);
    EXPECT_EQ(balance.values()[static_cast<int>(i)], rows[i].value);
    EXPECT_EQ(bars[i]->accessibleName(), QString::fromUtf8(rows[i].title) + ": " + rows[i].value);
    // All rows share one scale, the 3.7 GB peak rounded up to 4 GB, so bar lengths can be compared
    // between rows.
    EXPECT_DOUBLE_EQ(bars[i]->scale(), 4.0 * GB);
  }
  EXPECT_EQ(bars[3]->planned(), 2 * GB);
  EXPECT_EQ(bars[3]->fill_colour(), ui::theme::WARNING);
  EXPECT_EQ(balance.legend->text(), "Fill: completed · Marker: planned · Reuse saves copy work");
  EXPECT_EQ(balance.axis->scale().unit, "GB");
  EXPECT_EQ(balance.axis->accessibleName(), "Shared data-volume axis in GB");
  EXPECT_EQ(balance.accessibleName(), "Data balance: completed and planned amounts");

  // Same steps: rows updated in place; another set of steps: rebuilt.
  Activity later = backup();
  later.tasks[2].done = 2 * GB;
  balance.show_activity(later, ui::backup::task_names());
  // Equal pointers mean the same widgets were kept and only their amounts changed.
  EXPECT_EQ(balance.bars(), bars);
  EXPECT_EQ(balance.values()[1], "2.0 GB / 3.7 GB");
  // An unset reused amount removes the reuse row, taking the rows from four to three.
  later.reused_bytes.reset();
  balance.show_activity(later, ui::backup::task_names());
  EXPECT_EQ(balance.bars().size(), 3U);
  EXPECT_NE(balance.bars().front(), bars.front());
}

TEST_F(DataBalanceTest, AnUnknownPlannedAmountHasNoMarker) {
  Activity a = backup();
  // Copy is left out of the planned list, which means unknown and not zero; the task's own 3 GB is
  // not used in its place.
  a.planned = {{"existing", 2 * GB}, {"verify", 3 * GB}};
  a.reused_bytes.reset();
  DataBalance balance;
  balance.show_activity(a, {});  // no titles known: the keys stand in
  ASSERT_EQ(balance.amounts().size(), 3U);
  EXPECT_EQ(balance.amounts()[1].title, "copy");
  EXPECT_EQ(balance.values()[1], "1.0 GB");
  AmountBar& copy = *balance.bars()[1];
  // Gives the bar a real track, so a missing marker can only come from the missing amount.
  copy.resize(300, 28);
  EXPECT_FALSE(copy.marker());
  EXPECT_EQ(copy.accessibleName(), "copy: 1.0 GB · Planned amount was not recorded");
  EXPECT_EQ(copy.toolTip(), copy.accessibleName());
  EXPECT_EQ(balance.legend->text(), "Fill: completed · Marker: planned where recorded");
}

// Recorded zeros count as nothing to show, and the nine finished files do not help because they
// are not bytes.
TEST_F(DataBalanceTest, NothingDoneOrPlannedHidesTheBalance) {
  Activity idle;
  idle.tasks = {Task{"copy", 0, "bytes", 0, "pending", 0}, Task{"source", 9, "files", 9, "complete", 1}};
  idle.planned = {{"copy", 0}};
  idle.reused_bytes = 0;
  idle.reuse_total = 0;
  DataBalance balance;
  // Fills the balance first, so the idle activity has to clear existing rows and not merely leave
  // an empty widget hidden.
  balance.show_activity(backup(), ui::backup::task_names());
  balance.show_activity(idle, ui::backup::task_names());
  EXPECT_TRUE(balance.isHidden());
  EXPECT_TRUE(balance.amounts().empty());
  EXPECT_TRUE(balance.bars().empty());
}

TEST_F(DataBalanceTest, BarsStayInsideTheirTrack) {
  AmountBar bar;
  bar.resize(208, 28);
  bar.set_amount(5 * GB, 3 * GB, 4.0 * GB, "accent");  // more done than the scale holds
  const QRectF track = bar.track();
  // The track is inset 4 pixels at each side of the 208 and its 12 pixel height is centred in 28,
  // leaving 8 above.
  EXPECT_EQ(track, QRectF(4, 8, 200, 12));
  EXPECT_EQ(bar.fill(), track);
  ASSERT_TRUE(bar.marker());
  // 3 GB of a 4 GB scale is three quarters of the 200 pixel track, so 150 past its left edge at 4.
  EXPECT_DOUBLE_EQ(bar.marker()->center().x(), 4 + 150);
  EXPECT_EQ(bar.marker()->top(), track.top() - 4);
  EXPECT_EQ(bar.marker()->height(), 20);

  bar.set_amount(0, 9 * GB, 4.0 * GB, "good");  // a planned amount past the scale
  EXPECT_TRUE(bar.fill().isEmpty());
  EXPECT_LE(bar.marker()->right(), track.right());
  EXPECT_GE(bar.marker()->left(), track.left());
}

TEST_F(DataBalanceTest, TheAxisHasFewerDivisionsWhenNarrow) {
  VolumeAxis axis;
  axis.set_scale(volume_scale(37 * GB / 10));
  axis.resize(640, axis.sizeHint().height());
  // Three divisions of 4 GB fall at 1.33 and 2.67, shown to one decimal, with a trailing zero
  // dropped.
  EXPECT_EQ(axis.labels(), (QStringList{"0", "1.3", "2.7", "4"}));
  axis.resize(399, axis.sizeHint().height());
  EXPECT_EQ(axis.labels(), (QStringList{"0", "2", "4"}));
  EXPECT_EQ(axis.title(), "Data volume (GB)");
  axis.set_scale(volume_scale(1500));
  axis.resize(640, axis.sizeHint().height());
  EXPECT_EQ(axis.labels(), (QStringList{"0", "0.5", "1", "1.5"}));
  EXPECT_EQ(axis.height(), 2 * axis.fontMetrics().height() + 8);
}

// The amount is set once and the same bar is painted in both modes, so a colour stored by
// set_amount would fail in at least one of them if the modes differ.
TEST_F(DataBalanceTest, ColoursAreReadWhenPainting) {
  AmountBar bar;
  bar.resize(208, 28);
  bar.set_amount(4 * GB, std::nullopt, 4.0 * GB, "good");
  for (const char* mode : {"dark", "light"}) {
    apply(QString::fromLatin1(mode));
    const QImage image = render(bar);
    // The bar is full and has no marker, so this point in the middle of the track shows plain
    // fill.
    EXPECT_EQ(rgb_at(image, 100, 14), ui::theme::GOOD.toRgb()) << mode;
  }
}

}  // namespace
}  // namespace corvane::test
