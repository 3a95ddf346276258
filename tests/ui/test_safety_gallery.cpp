// Renders the Storage and copies page in both themes to PNG files in the build tree
// (gallery/safety-*.png): cards, tables, an empty catalogue, a failed first read and the details,
// and checks that no label is clipped and the toolkit complains about nothing.

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <stdexcept>

#include "ui/gallery_support.hpp"
#include "domain/tasks/task_runtime_support.hpp"
#include "ui/kit_support.hpp"
#include "db/engine.hpp"
#include "ui/recovery/backup_dialog.hpp"
#include "ui/safety/safety_page.hpp"

namespace corvane::test {
namespace {

using corvane::safety::ProjectSafety;
using corvane::safety::SafetyOverview;
using corvane::safety::VolumeSafety;
using ui::safety::SafetyPage;

// One row for each state worth drawing: a connected volume with full figures, a disconnected one
// and a backup volume without total or free space, and a project for each of the verdicts
// critical, attention and protected. The long project name puts the label clipping check to work.
SafetyOverview sample() {
  SafetyOverview found;
  found.volumes = {
      {.location_id = 1, .label = "Archive A", .mount = "/mnt/archive-a", .connected = true, .identity_matches = true,
       .frames = 1840, .projects = 3, .bytes = 96LL << 30, .total_bytes = 2000LL << 30, .free_bytes = 700LL << 30,
       .last_scanned_at = "2024-05-01T10:00:00+00:00"},
      {.location_id = 2, .label = "Field disk", .mount = "/media/field", .connected = false, .frames = 620,
       .projects = 2, .bytes = 31LL << 30, .last_scanned_at = "2024-03-12T21:30:00+00:00"},
      {.location_id = -7, .label = "Backup volume", .mount = "/mnt/backup", .connected = true, .frames = 1840,
       .projects = 3, .bytes = 96LL << 30, .last_scanned_at = "2024-05-02T08:00:00+00:00"}};
  found.projects = {
      {.project_id = 3, .name = "NGC 7000 North America and Pelican nebula mosaic, six panels in narrowband",
       .status = "active", .files = 640, .bytes = 31LL << 30, .volumes = {"Field disk"}, .online_volumes = 0,
       .hashed_files = 120, .safety = "critical", .volume_ids = {2}},
      {.project_id = 2, .name = "M 31", .status = "active", .files = 900, .bytes = 40LL << 30,
       .volumes = {"Archive A"}, .online_volumes = 1, .hashed_files = 900, .verified_files = 450,
       .safety = "attention", .volume_ids = {1}, .recorded_verified_files = 450},
      {.project_id = 1, .name = "IC 1396", .status = "complete", .files = 300, .bytes = 25LL << 30,
       .volumes = {"Archive A", "Backup volume"}, .online_volumes = 2, .hashed_files = 300, .verified_files = 300,
       .safety = "protected", .volume_ids = {-7, 1}, .recorded_verified_files = 300}};
  // The totals agree with the project rows: 640 + 900 + 300 = 1840 files, and 450 + 300 = 750
  // verified.
  found.archive_files = 1840;
  found.archive_verified_files = 750;
  return found;
}

class SafetyGallery : public KitTest {};

TEST_F(SafetyGallery, RendersThePageInTilesListEmptyAndFailed) {
  // mkpath also succeeds when the directory is already there, so repeated runs pass; without a
  // directory no picture could be saved.
  ASSERT_TRUE(QDir().mkpath(GALLERY));
  struct Shot {
    const char* name;
    std::function<SafetyOverview()> reader;
    const char* mode;
  };
  // The failing reader names its return type because a lambda that just throws would be deduced as
  // void and would not fit the std::function.
  const std::vector<Shot> shots{
      {"tiles", sample, "tiles"},
      {"list", sample, "list"},
      {"empty", [] { return SafetyOverview{}; }, "tiles"},
      {"failed", []() -> SafetyOverview { throw std::runtime_error("database is locked"); }, "tiles"}};
  for (const char* theme : {"dark", "light"}) {
    apply(QString::fromLatin1(theme));
    for (const Shot& s : shots) {
      SCOPED_TRACE(std::string(theme) + " " + s.name);
      // Created before the page, so warnings raised while the page is built are collected as well.
      WarningCollector warnings;
      SafetyPage page(s.reader);
      page.set_view_mode(QString::fromLatin1(s.mode));
      page.resize(1280, 900);
      page.show();
      // Both spies are connected before reload(), so the answer cannot arrive unseen.
      QSignalSpy loaded(&page, &SafetyPage::loaded);
      QSignalSpy failed(&page, &SafetyPage::failed);
      page.reload();
      // One answer of either kind ends the wait, since the "failed" shot emits failed() instead of
      // loaded(). Waiting for busy() to clear keeps the reading state out of the picture.
      ASSERT_TRUE(wait_until([&] { return loaded.count() + failed.count() == 1 && !page.busy(); }));
      ASSERT_TRUE(shot(page, QStringLiteral("safety-%1-%2").arg(QLatin1String(s.name), QLatin1String(theme))));
      // The detail windows are rendered in this one pass per theme, and each is closed before the
      // next opens.
      if (std::string(s.name) == "tiles") {
        auto* project = page.show_details(page.projects->rows().front());
        ASSERT_TRUE(shot(*project, QStringLiteral("safety-project-details-%1").arg(QLatin1String(theme))));
        project->close();
        auto* volume = page.show_details(page.volumes->rows().back());
        ASSERT_TRUE(shot(*volume, QStringLiteral("safety-volume-details-%1").arg(QLatin1String(theme))));
        volume->close();
        auto* evidence = page.show_evidence();
        ASSERT_TRUE(shot(*evidence, QStringLiteral("safety-evidence-%1").arg(QLatin1String(theme))));
        evidence->close();
      }
      // Stopped before the warnings are checked, so complaints made during shutdown count too.
      page.shutdown();
      EXPECT_TRUE(complaints(warnings).isEmpty()) << complaints(warnings).join("\n").toStdString();
    }
  }
}

TEST_F(SafetyGallery, RendersThePageInGerman) {
  ASSERT_TRUE(QDir().mkpath(GALLERY));
  apply(QStringLiteral("light"));
  // Set before the page is built, so its texts are created in German, and kept until after the
  // page is destroyed.
  InLanguage german("de");
  WarningCollector warnings;
  SafetyPage page(sample);
  page.resize(1280, 900);
  page.show();
  QSignalSpy loaded(&page, &SafetyPage::loaded);
  page.reload();
  ASSERT_TRUE(wait_until([&] { return loaded.count() == 1 && !page.busy(); }));
  // A translated button text proves that the language took effect; otherwise an English page could
  // be saved under the German name.
  EXPECT_EQ(page.tiles_button->text(), "Kacheln");
  ASSERT_TRUE(shot(page, QStringLiteral("safety-tiles-de")));
  page.shutdown();
  EXPECT_TRUE(complaints(warnings).isEmpty()) << complaints(warnings).join("\n").toStdString();
}

TEST_F(SafetyGallery, RendersTheDatabaseCopiesWithOneCopy) {
  ASSERT_TRUE(QDir().mkpath(GALLERY));
  db::init();
  for (const char* theme : {"dark", "light"}) {
    apply(QString::fromLatin1(theme));
    WarningCollector warnings;
    ui::recovery::BackupDialog dialog;
    // Both themes work on the same catalogue. The dark pass makes the copy and the light pass
    // finds it, so a second one is not added and the two pictures show the same content.
    if (dialog.copies().empty()) dialog.copy_now();
    dialog.resize(760, 440);
    dialog.show();
    ASSERT_TRUE(shot(dialog, QStringLiteral("database-copies-%1").arg(QLatin1String(theme))));
    EXPECT_TRUE(complaints(warnings).isEmpty()) << complaints(warnings).join("\n").toStdString();
  }
}

}  // namespace
}  // namespace corvane::test
