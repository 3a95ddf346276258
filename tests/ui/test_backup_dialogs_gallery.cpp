// Renders the backup job, schedule, recovery-test and binding dialogs in both themes and in German
// to PNG files in the build tree (gallery/backup-dialog-*.png) for people to look at after a
// change, and checks that no label is clipped or squeezed and the toolkit complains about nothing.

#include <gtest/gtest.h>

#include <QDir>
#include <QTabWidget>
#include <QTest>

#include "ui/backup/repository/job_dialog.hpp"
#include "ui/backup/repository/recovery_dialogs.hpp"
#include "ui/backup/schedule/schedule_dialog.hpp"
#include "ui/backup_dialogs_support.hpp"
#include "ui/gallery_support.hpp"

using namespace corvane;
using namespace corvane::ui::backup;

namespace {

class BackupDialogGallery : public test::BackupDialogTest {
 protected:
  // The ids are kept in the order of the names, so index 1 is "Crescent Nebula" and index 4 is
  // "Veil Nebula"; the job drawn below picks these two.
  void SetUp() override {
    BackupDialogTest::SetUp();
    QDir().mkpath(test::GALLERY);
    for (const char* name : {"Andromeda Galaxy", "Crescent Nebula", "Heart and Soul", "North America", "Veil Nebula"})
      ids_.push_back(project(name));
  }
  // Shows one dialog, waits until it is on screen so that its layout has real sizes, then saves
  // the picture and looks for squeezed labels. A failed wait leaves this helper alone; the caller
  // goes on with the next dialog.
  void check(QWidget& dialog, const QString& name) {
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(test::shot(dialog, QStringLiteral("backup-dialog-") + name));
    EXPECT_EQ(test::squeezed_wrapped_labels(dialog), QStringList{}) << name.toStdString();
  }
  // Draws the whole set once. The suffix ends each file name, so runs with different suffixes do
  // not overwrite each other's pictures.
  void shoot_all(const QString& suffix) {
    // Created before the first dialog so that it hears the warnings of all of them; they are
    // judged once at the end.
    test::WarningCollector warnings;
    const backup_jobs::Job job{.id = "0123456789abcdef0123456789abcdef", .name = "Archive on external SSD",
                               .root = "/media/astro/Backup SSD/CORVANE",
                               .project_ids = std::vector<int64_t>{ids_[1], ids_[4]}, .include_outputs = true,
                               .speed_limit_mibps = 50};
    {
      // No job given means a new one. The braces around each dialog destroy it before the next is
      // built.
      JobDialog dialog(std::nullopt, nullptr, engine);
      check(dialog, QStringLiteral("job-new-") + suffix);
    }
    {
      JobDialog dialog(job, nullptr, engine);
      check(dialog, QStringLiteral("job-edited-") + suffix);
    }
    {
      JobDeletionDialog dialog(job);
      check(dialog, QStringLiteral("job-deletion-") + suffix);
    }
    // A fresh dialog per tab; tab 0 goes to a file with "tab1" in its name and tab 1 to one with
    // "tab2".
    for (int tab : {0, 1}) {
      ScheduleDialog dialog(job, backup_schedule::Settings{.enabled = true, .frequency = "weekly", .check_days = 30,
                                                           .test_after_backup = true, .test_parent = "relative"},
                            nullptr, ScheduleOffer{.background = true});
      dialog.tabs->setCurrentIndex(tab);
      check(dialog, QStringLiteral("schedule-tab%1-").arg(tab + 1) + suffix);
    }
    {
      // A computer where nothing can start backups while CORVANE is closed: the choice says why.
      ScheduleDialog dialog(job, backup_schedule::Settings{.enabled = true, .frequency = "daily"}, nullptr,
                            ScheduleOffer{.background = false});
      check(dialog, QStringLiteral("schedule-no-background-") + suffix);
    }
    {
      Json record = {{"entries", Json::array({Json::object(), Json::object()})}, {"catalogue", Json::object()}};
      RecoveryTestDialog dialog(record);
      check(dialog, QStringLiteral("recovery-test-") + suffix);
    }
    {
      // The plan is filled by hand and nothing is copied. Its 20 items of 52,428,800 bytes need
      // 1,048,576,000 bytes while 4096 are free, so the review is drawn for a folder with far too
      // little room.
      backup_recovery_test::TestPlan plan;
      plan.recovery.root = "/srv/tests/CORVANE-recovery-test-20260101";
      plan.recovery.total_files = 1200;
      plan.recovery.free_bytes = 4096;
      for (int i = 0; i < 20; ++i)
        plan.recovery.items.push_back(
            {.target = plan.recovery.root / "Veil Nebula" / "Lights" / ("L_Ha_300s_" + std::to_string(i) + ".fits"),
             .size = 52'428'800});
      RecoveryTestReview dialog(plan);
      check(dialog, QStringLiteral("recovery-review-") + suffix);
    }
    const backup_devices::Binding bound{.root = "/media/astro/Backup SSD", .identity = "fsid:4f2a-19c0",
                                        .kind = "filesystem", .bound_at = "2026-01-01T00:00:00+00:00"};
    // The three relations between a destination and its earlier binding: the same identity as
    // before, no earlier binding, and an identity that differs from the bound one.
    const struct {
      const char* name;
      std::optional<backup_devices::Binding> previous;
      std::string identity;
    } bindings[] = {{"unchanged", bound, bound.identity}, {"unbound", std::nullopt, bound.identity},
                    {"replaced", bound, "fsid:77be-0a31"}};
    for (const auto& b : bindings) {
      DestinationBindingDialog dialog({.job_id = job.id, .root = bound.root, .previous = b.previous,
                                       .identity = b.identity, .kind = "filesystem", .total = 2'000'000'000'000,
                                       .free = 1'500'000'000});
      check(dialog, QStringLiteral("binding-") + b.name + QStringLiteral("-") + suffix);
    }
    // Checked after every dialog has been closed, so warnings given while one is destroyed count
    // too.
    EXPECT_EQ(test::complaints(warnings), QStringList{}) << suffix.toStdString();
  }
  std::vector<int64_t> ids_;
};

TEST_F(BackupDialogGallery, BothThemes) {
  for (const QString& mode : {QStringLiteral("light"), QStringLiteral("dark")}) {
    SCOPED_TRACE(mode.toStdString());
    // The theme has to be in place before the dialogs are built, and its name doubles as the file
    // suffix.
    apply(mode);
    shoot_all(mode);
  }
}

TEST_F(BackupDialogGallery, German) {
  // Holds the language for the rest of this test, so it has to come before any dialog is built.
  test::InLanguage german("de");
  apply(QStringLiteral("light"));
  shoot_all(QStringLiteral("de"));
  // A title in German proves that the translation was really in force; without this check English
  // pictures would pass just as well.
  JobDialog dialog(std::nullopt, nullptr, engine);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Sicherungsauftrag"));
}

}  // namespace
