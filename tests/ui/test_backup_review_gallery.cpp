// Renders the review dialogs in both themes and in German to PNG files in the build tree
// (gallery/backup-review-*.png): a backup with problems, with unreadable sources, as a retry, a
// recovery, the trash move and restore, and the recovery picker filtered by a project; no label
// is clipped and the toolkit complains about nothing.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <memory>

#include "ui/backup/repository/review_dialogs.hpp"
#include "ui/gallery_support.hpp"
#include "ui/kit_support.hpp"

namespace corvane::test {
namespace {

using backup_plan::Entry;
using backup_plan::Plan;
using backup_recovery::RecoveryPlan;
using ui::backup::RecoveryDialog;
using ui::backup::ReviewDialog;
using ui::backup::TrashReviewDialog;
using ui::backup::Version;

// Builds a plan in memory with attributes that vary by index, so that one list shows rows in
// different states. With 8 files, entries 0, 3 and 6 are present, 0 and 5 carry a trusted time,
// and number 4 is the one that is not independent. A plan needs at least five files to contain
// that row.
Plan backup_plan_of(int files) {
  Plan plan;
  plan.job.name = "Nightly";
  plan.job.root = "/media/astro-backup/CORVANE copies";
  plan.destination_id = "uuid:5c2e-91aa · ext4 · WD Elements 4TB";
  plan.database_bytes = 48LL << 20;
  for (int i = 0; i < files; ++i) {
    Entry e;
    e.relative = "Archive A/M31/2024-05-01_Night/light_Ha_300s_" + std::to_string(i) + ".fits";
    // Pads the index to four digits after sixty letters, so every digest is 64 characters long and
    // differs from its neighbours: file 7 ends in "0007". This holds up to 9999 files, far above
    // the 620 used below.
    e.digest = std::string(60, 'a') + QString::number(i).rightJustified(4, '0').toStdString();
    e.size = 32LL << 20;
    e.present = i % 3 == 0;
    e.independent = i != 4;
    if (i % 5 == 0) e.trusted_mtime_ns = 1;
    plan.entries.push_back(e);
  }
  return plan;
}

// Shared by the trash dialogs and the picker. Its file count of 1840 is independent of the 18
// entries that sample_inventory lists.
const Version VERSION{"Nightly 2024-05-01 M31 and calibration", "2024-05-01T20:00:00+00:00",
                      "/media/astro-backup/CORVANE copies", 1840};

// Returns 18 entries: twelve lights of M31, four lights and a dark of NGC 7000, and a flat whose
// project is blank. The mix gives the project filter two names to choose from and one file that
// belongs to neither.
Json sample_inventory() {
  Json out = Json::object();
  out["entries"] = Json::array();
  const auto add = [&](const std::string& relative, const std::string& project, const std::string& kind) {
    out["entries"].push_back(Json{{"relative", relative}, {"size", 33554432}, {"project", project}, {"kind", kind}});
  };
  for (int i = 0; i < 12; ++i)
    add("Archive A/M31/2024-05-01_Night/light_Ha_300s_" + std::to_string(i) + ".fits", "M31", "light");
  for (int i = 0; i < 4; ++i) add("Archive A/NGC7000/2024-06-02_Night/light_" + std::to_string(i) + ".fits", "NGC 7000", "light");
  add("Archive A/calibration/dark_300s_-10C.fits", "NGC 7000", "dark");
  add("Archive A/calibration/flat_Ha.fits", "", "flat");
  return out;
}

// Every surface, built anew for each theme and language.
std::vector<std::pair<QString, std::function<std::unique_ptr<QDialog>()>>> surfaces() {
  return {
      {"problems",
       [] {
         Plan plan = backup_plan_of(40);
         // Far too little room: 26 of the 40 entries are not present, and at 32 MiB each they come
         // to 832 MiB before the database is counted, against 100 MiB free.
         plan.free_bytes = 100LL << 20;
         // The three errors differ in form: a path with its reason, a bare identifier and a plain
         // phrase. The dialog has to lay out each of them.
         plan.errors = {"Archive A/M31/2024-05-01_Night/light_Ha_300s_7.fits: source changed while planning",
                        "backup_destination_changed", "no project selected"};
         return std::make_unique<ReviewDialog>(plan);
       }},
      {"unreadable",
       [] {
         Plan plan = backup_plan_of(8);
         for (int i = 0; i < 7; ++i)
           plan.skipped.push_back("/mnt/field-disk/2024-06-02/light_" + std::to_string(i) +
                                  ".fits: [Errno 2] No such file or directory");
         return std::make_unique<ReviewDialog>(plan);
       }},
      {"retry",
       [] {
         auto dialog = std::make_unique<ReviewDialog>(backup_plan_of(620));
         dialog->mark_retry();
         return dialog;
       }},
      {"recovery",
       [] {
         RecoveryPlan plan;
         plan.root = "/home/me/Recovered M31";
         // The six items share one source and differ in their target. The last flag is set for the
         // first two, so the list shows both of its states.
         for (int i = 0; i < 6; ++i)
           plan.items.push_back({"/media/astro-backup/CORVANE copies/.corvane-backup/objects/aa/x",
                                 "/home/me/Recovered M31/Archive A/M31/light_" + std::to_string(i) + ".fits",
                                 std::string(64, 'b'), 33554432, i < 2});
         return std::make_unique<ReviewDialog>(plan);
       }},
      {"trash-move",
       [] {
         backup_trash::TrashPlan plan;
         // The LL suffix matters: 12 shifted by 30 bits does not fit a 32-bit int.
         plan.size = 12LL << 30;
         plan.shared = 312;
         return std::make_unique<TrashReviewDialog>(VERSION, plan);
       }},
      {"trash-restore", [] { return std::make_unique<TrashReviewDialog>(VERSION, std::nullopt); }},
      {"recovery-picker",
       [] {
         auto dialog = std::make_unique<RecoveryDialog>(VERSION, sample_inventory());
         // The text has to be spelt as in the inventory, and the filter has to be set before
         // select_matching is clicked, because the click works on the files that match at that
         // moment.
         dialog->project->setCurrentText("NGC 7000");
         dialog->folder->setText("/home/me/Recovered");
         dialog->select_matching->click();
         return dialog;
       }},
  };
}

class ReviewGallery : public KitTest {
 protected:
  // Call it after the theme or language is in place, since the dialogs are built inside. The
  // suffix becomes part of the file name, as in "backup-review-retry-dark", and keeps one pass
  // from overwriting another. A failed ASSERT leaves this method but not the calling test, so a
  // theme loop goes on to its next theme.
  void shoot_all(const QString& suffix) {
    // Created before the first dialog, so that warnings from construction are collected as well as
    // those from showing and closing.
    WarningCollector warnings;
    for (const auto& [name, make] : surfaces()) {
      SCOPED_TRACE(name.toStdString() + " " + suffix.toStdString());
      // The dialog lives for one round of the loop and is destroyed before the next is made, so
      // one surface cannot cover or influence another.
      const std::unique_ptr<QDialog> dialog = make();
      dialog->show();
      // show() merely asks for the window. Without this wait the picture could be taken before the
      // window system has exposed it.
      ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
      EXPECT_TRUE(shot(*dialog, "backup-review-" + name + "-" + suffix, squeezed_wrapped_labels));
      dialog->close();
    }
    // Checked after the loop so that closing and destroying the dialogs counts too. The warnings
    // themselves become the failure text.
    EXPECT_TRUE(complaints(warnings).isEmpty()) << complaints(warnings).join("\n").toStdString();
  }
};

TEST_F(ReviewGallery, RendersEveryDialogInBothThemes) {
  // mkpath also succeeds when the folder exists, so the two tests can run in either order or
  // alone.
  ASSERT_TRUE(QDir().mkpath(GALLERY));
  for (const char* theme : {"light", "dark"}) {
    apply(QString::fromLatin1(theme));
    shoot_all(QString::fromLatin1(theme));
  }
}

TEST_F(ReviewGallery, RendersEveryDialogInGerman) {
  ASSERT_TRUE(QDir().mkpath(GALLERY));
  // Must stay alive until the end of the test: the dialogs made in shoot_all take their texts from
  // the language in force when they are built.
  InLanguage german("de");
  apply("light");
  {
    // The titles prove that the translation is really active. Without them, English pictures could
    // be saved under the German suffix unnoticed. The inner block removes these dialogs before the
    // gallery is shot.
    ReviewDialog dialog(backup_plan_of(1));
    EXPECT_EQ(dialog.windowTitle(), "Sicherungsvorschau");
    TrashReviewDialog trash(VERSION, std::nullopt);
    EXPECT_EQ(trash.windowTitle(), "Aus dem Papierkorb wiederherstellen?");
    RecoveryDialog picker(VERSION, sample_inventory());
    EXPECT_EQ(picker.windowTitle(), "Aus der Sicherung wiederherstellen");
  }
  shoot_all("de");
}

}  // namespace
}  // namespace corvane::test
