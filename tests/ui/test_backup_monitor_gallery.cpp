// Renders the session monitor (running, stopped, without timings) and the data balance (wide and
// under 400 pixels) in both themes, in English and German, to PNG files in the build tree
// (gallery/backup-monitor-*.png, gallery/backup-balance-*.png), and checks that no label is
// clipped and the toolkit complains about nothing.

#include <gtest/gtest.h>

#include <QDir>
#include <QVBoxLayout>
#include <functional>
#include <optional>

#include "domain/backup/records/activity.hpp"
#include "ui/backup/overview/balance.hpp"
#include "ui/backup/records/activity.hpp"
#include "ui/gallery_support.hpp"
#include "ui/kit/dialogs.hpp"
#include "ui/kit_support.hpp"
#include "util/time_text.hpp"

namespace corvane::test {
namespace {

using backup_activity::Activity;
using backup_activity::Task;
using ui::backup::DataBalance;
using ui::backup::SessionMonitor;

// Fills real monitor and balance widgets with a sample session, lays them out in a frame of fixed
// width and saves a picture of it for each language and theme. The session is stamped with the
// fixture's clock, so the pictures show the same figures on every run. One pass makes three
// monitor and two balance pictures, and two languages by two themes give 12 + 8 = 20 files. A shot
// fails if the picture helper reports failure or a complaint was collected while its widgets were
// built and shown.
constexpr int64_t MB = 1048576;
constexpr int64_t GB = 1073741824;

Activity backup_session(double now) {
  Activity a;
  // Covers completed, active, pending and running but inactive steps in one picture. 38 + 9 = 47
  // GB are done of the 38 + 21 + 21 = 80 GB planned below.
  a.tasks = {Task{"source", 1840, "files", 1840, "complete", 12},
             Task{"existing", 38 * GB, "bytes", 38 * GB, "complete", 95},
             Task{"prepare", 1, "step", 1, "complete", 1},
             Task{"copy", 21 * GB, "bytes", 9 * GB, "running", 240},
             Task{"verify", 21 * GB, "bytes", 0, "pending", 0},
             Task{"catalogue", 0, "bytes", 0, "running", 2},
             Task{"logs", 4, "files", 0, "pending", 0},
             Task{"finalize", 1, "step", 0, "pending", 0}};
  a.active = "copy";
  a.elapsed = 348;
  a.stamp = now;
  a.planned = {{"existing", 38 * GB}, {"copy", 21 * GB}, {"verify", 21 * GB}};
  a.reused_bytes = 17 * GB;
  a.reuse_total = 17 * GB;
  return a;
}

class BackupMonitorGallery : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    // Read through the fixture at the time of the call, so the stopped shot can move the clock by
    // 7 seconds and end at 348 + 7 = 355 seconds.
    clock::set_monotonic_source([this] { return now; });
  }
  double now = 500.0;
};

TEST_F(BackupMonitorGallery, RendersTheMonitorAndTheBalance) {
  ASSERT_TRUE(QDir().mkpath(GALLERY));
  struct Shot {
    const char* name;
    int width;
    std::function<void(SessionMonitor&)> fill;
  };
  const std::vector<Shot> monitors{
      {"running", 960, [this](SessionMonitor& m) { m.show_activity(backup_session(now)); }},
      {"stopped", 960,
       [this](SessionMonitor& m) {
         m.show_activity(backup_session(now));
         now += 7;
         m.finish("stopped");
       }},
      {"no-timings", 900, [](SessionMonitor& m) { m.load_report(Json{{"id", "0123456789abcdef"}}); }}};
  for (const char* language : {"en", "de"}) {
    // Declared outside the theme loop so that it lives through both themes of the German pass and
    // is gone before the next language.
    std::optional<InLanguage> german;
    if (std::string(language) == "de") german.emplace("de");
    for (const char* theme : {"dark", "light"}) {
      apply(QString::fromLatin1(theme));
      const QString suffix = QStringLiteral("%1-%2").arg(QLatin1String(language), QLatin1String(theme));
      for (const Shot& s : monitors) {
        SCOPED_TRACE(std::string(s.name) + " " + language + " " + theme);
        // Created before the frame, so that it also covers the building and layout of the widgets.
        WarningCollector warnings;
        QWidget frame;
        frame.setProperty("role", "page");
        auto* column = new QVBoxLayout(&frame);
        column->setContentsMargins(24, 24, 24, 24);
        // The live monitor sits with its table folded, as on the page; the others show it open.
        auto* monitor = new SessionMonitor(&frame, std::string(s.name) == "running");
        column->addWidget(monitor);
        // The opened state is remembered in the settings, so later passes may start unfolded; a
        // click without this check would fold the table again. The other shots have no folding
        // section and a null tasks.
        if (monitor->tasks && !monitor->tasks->expanded()) monitor->tasks->button->click();
        // Filled before the size is taken, because the size hint depends on the content.
        s.fill(*monitor);
        frame.resize(s.width, frame.sizeHint().height() + 80);  // room for every step row
        frame.show();
        EXPECT_TRUE(shot(frame, QStringLiteral("backup-monitor-%1-%2").arg(QLatin1String(s.name), suffix)));
        EXPECT_TRUE(complaints(warnings).isEmpty()) << complaints(warnings).join('\n').toStdString();
      }
      // The margins take 16 pixels on both sides, leaving the balance 728 or 348 pixels.
      for (const auto& [name, width] : {std::pair{"wide", 760}, std::pair{"narrow", 380}}) {
        SCOPED_TRACE(std::string(name) + " " + language + " " + theme);
        WarningCollector warnings;
        QWidget frame;
        auto* column = new QVBoxLayout(&frame);
        column->setContentsMargins(16, 16, 16, 16);
        auto* balance = new DataBalance(&frame);
        column->addWidget(balance);
        Activity a = backup_session(now);
        if (std::string(name) == "narrow") a.planned.pop_back();  // verify without a recorded plan
        balance->show_activity(a, ui::backup::task_names());
        // Wrapped text needs more height in a narrow frame. heightForWidth() gives -1 when the
        // layout's height does not depend on its width, and then the size hint is used.
        frame.resize(width, frame.heightForWidth(width) > 0 ? frame.heightForWidth(width) : frame.sizeHint().height());
        frame.show();
        EXPECT_TRUE(shot(frame, QStringLiteral("backup-balance-%1-%2").arg(QLatin1String(name), suffix)));
        EXPECT_TRUE(complaints(warnings).isEmpty()) << complaints(warnings).join('\n').toStdString();
      }
    }
  }
}

}  // namespace
}  // namespace corvane::test
