// Renders the Backup manager page to PNG files in the build tree (gallery/backup-manager-*.png):
// bound and idle, with a preview waiting for review, standalone, and the error dialog that offers
// to finish interrupted versions; light, dark and German. Checks that no label is clipped and the
// toolkit complains about nothing.

#include <gtest/gtest.h>

#include <QDir>
#include <QMessageBox>

#include "ui/backup/records/activity.hpp"
#include "ui/backup_manager_support.hpp"
#include "ui/gallery_support.hpp"
#include "util/time_text.hpp"

namespace corvane::test {
namespace {

// One round of pictures: the theme goes into every file name, the language only when it is not
// English.
struct Look {
  const char* theme;
  const char* language;
};
// German is rendered in the light theme only, since longer texts change the layout and not the
// colours.
const std::vector<Look> LOOKS{{"dark", "en"}, {"light", "en"}, {"light", "de"}};

// A backup halfway through copying.
backup_activity::Activity telemetry() {
  // The figures fit together as one moment of a run, so the monitor is pictured with finished,
  // running and untouched steps at once.
  backup_activity::Activity activity;
  // The copy step stands at 21 of 48 GiB, about 44 percent. The LL suffix matters because 48
  // shifted by 30 bits does not fit a 32-bit int. Steps not yet begun keep their default count and
  // status.
  activity.tasks = {{.key = "source", .total = 1200, .unit = "files", .done = 1200, .status = "complete", .seconds = 41},
                    {.key = "existing", .total = 1200, .unit = "files", .done = 1200, .status = "complete", .seconds = 12},
                    {.key = "copy", .total = 48LL << 30, .unit = "bytes", .done = 21LL << 30, .status = "running",
                     .seconds = 380},
                    {.key = "verify", .total = 48LL << 30, .unit = "bytes"},
                    {.key = "finalize", .total = 1, .unit = "step"}};
  activity.active = "copy";
  activity.name = "M31/2024-10-03/Light_Ha_300s_0042.fits";
  // The sum of the steps so far: 41 + 12 + 380 = 433 seconds.
  activity.elapsed = 433;
  // Taken at the moment of the call, so the telemetry counts as fresh when the worker hands it
  // over.
  activity.stamp = clock::monotonic_seconds();
  return activity;
}

class BackupManagerGallery : public TaskUiTest {
 protected:
  // The light theme is rendered in two languages, so the language has to be part of the name: idle
  // gives backup-manager-idle-light in English and backup-manager-idle-light-de in German. Without
  // it the second picture would overwrite the first.
  QString name(const char* what, const Look& look) {
    QString text = QStringLiteral("backup-manager-%1-%2").arg(QLatin1String(what), QLatin1String(look.theme));
    if (std::string(look.language) != "en") text += QLatin1Char('-') + QLatin1String(look.language);
    return text;
  }
};

TEST_F(BackupManagerGallery, RendersTheBoundStandaloneAndWaitingPageAndTheErrorDialog) {
  ASSERT_TRUE(QDir().mkpath(GALLERY));
  // One runtime serves all rounds, and each page is shut down before the next one is built.
  TaskController& rt = ready_runtime();
  for (const Look& look : LOOKS) {
    SCOPED_TRACE(std::string(look.theme) + " " + look.language);
    apply(QString::fromLatin1(look.theme));
    // Set before any page is constructed, and destroyed after the pages of this round because
    // locals go in reverse order.
    const InLanguage language(look.language);
    WarningCollector warnings;

    BackupManagerPage standalone;
    standalone.resize(1280, 900);
    standalone.show();
    ASSERT_TRUE(shot(standalone, name("standalone", look)));
    // Only with a storage root does the error dialog offer to finish interrupted versions, so the
    // root is set before error() is called.
    standalone.set_storage_root(std::string("/mnt/backup"));
    QMessageBox* box = standalone.error(QStringLiteral("backup_cleanup_running"));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(shot(*box, name("cleanup-running", look)));
    box->close();
    standalone.shutdown();

    BackupManagerPage bound;
    ScriptedBackups backups;
    backups.install(bound);
    bound.bind_tasks(&rt, {});
    bound.resize(1280, 900);
    bound.show();
    ASSERT_TRUE(shot(bound, name("idle", look)));
    // A preview that succeeds while the page is hidden waits for review; on a visible page it
    // would open by itself and there would be no button to picture.
    bound.hide();
    Gate& held = gate();
    // The gate is opened in advance, so the scripted preview runs through without stopping.
    held.open();
    backups.scripts["a"] = ScriptedBackups::publishing(std::string("plan"), held);
    bound.submit_request(preview("a"), [](const std::any&) {});
    ASSERT_TRUE(wait_until([&] { return bound.waiting_reviews() == 1; }));
    bound.show();
    ASSERT_TRUE(shot(bound, name("review-waiting", look)));
    bound.shutdown();

    // A monitored page operation with its telemetry, held until it is pictured.
    BackupManagerPage running;
    running.resize(1280, 1100);
    running.show();
    // Both gates start closed and the worker reaches published first, so it stands there, with its
    // telemetry already sent, while the picture is taken.
    Gate& picture = gate();
    Gate& published = gate();
    ASSERT_TRUE(running.start(
        QStringLiteral("Writing a verified backup…"),
        [&picture, &published](ui::backup::WorkerProgress& progress) {
          progress.activity(telemetry());
          published.pass();
          picture.pass();
          return std::any();
        },
        {}, true, QStringLiteral("Backup: Nightly to NAS")));
    // The arrival shows that the worker has sent its telemetry; the second condition waits until
    // the page's own thread has received it.
    ASSERT_TRUE(wait_until([&] { return published.arrivals() == 1 && running.monitor->activity().has_value(); }));
    ASSERT_TRUE(shot(running, name("running", look)));
    // Both gates must be opened, since a worker left standing at either one would keep the
    // operation from ending.
    picture.open();
    published.open();
    ASSERT_TRUE(wait_until([&] { return !running.operation_running(); }));
    running.shutdown();
    EXPECT_TRUE(complaints(warnings).isEmpty()) << complaints(warnings).join("\n").toStdString();
  }
}

}  // namespace
}  // namespace corvane::test
