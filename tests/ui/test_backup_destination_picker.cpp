// Choosing the destination of a maintenance flow: which destinations are known, when the person is
// asked at all, and what the picker offers; its pictures in both themes and in German.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "ui/backup/maintenance/maintenance_flows.hpp"
#include "ui/backup/manager_page.hpp"
#include "ui/backup_review_support.hpp"
#include "ui/gallery_support.hpp"

using namespace corvane;
using ui::backup::BackupManagerPage;
using ui::backup::DestinationPicker;
using ui::backup::known_destinations;

namespace {

// Follows a destination from the workspace snapshot to the maintenance flow that uses it. Jobs,
// deleted jobs and versions are first reduced to a sorted list of roots; on a page, that list
// decides whether the person gets a message, is not asked at all, or sees the picker. The dialogs
// are answered by a hook that must be in place before a flow starts. A separate fixture takes
// pictures of the picker under each theme and in German.
backup_jobs::Job job(const std::string& id, const std::string& root) {
  backup_jobs::Job job;
  job.id = id;
  job.name = "Job " + id;
  job.root = root;
  return job;
}

backup_workspace::Run run(const std::string& id, const std::string& root, std::optional<std::string> job_id) {
  backup_workspace::Run run;
  run.id = id;
  run.name = "Nightly " + id;
  run.root = root;
  run.job_id = std::move(job_id);
  return run;
}

// Two active jobs (one sharing its destination with a deleted job), a deleted job of its own and a
// version whose job is gone.
backup_workspace::Snapshot four_destinations() {
  backup_workspace::Snapshot snapshot;
  snapshot.jobs = {job("a", "/mnt/grey"), job("b", "/mnt/blue")};
  snapshot.deleted_jobs = {job("c", "/mnt/grey"), job("d", "/mnt/old drive")};
  // Version r1 repeats the root of job b and adds nothing, while r2 is the only source of its
  // root. The six entries therefore give four destinations.
  snapshot.runs = {run("r1", "/mnt/blue", "b"), run("r2", "/Volumes/Orphan", std::nullopt)};
  return snapshot;
}

using Picker = test::ReviewTest;

TEST_F(Picker, KnownDestinationsComeFromJobsDeletedJobsAndVersionsOnceEachSortedAsText) {
  struct Case {
    const char* name;
    backup_workspace::Snapshot snapshot;
    std::vector<std::string> expected;
  };
  backup_workspace::Snapshot orphan_only;
  // One version names a job that is not in the snapshot and the other names none; both count as
  // sources, and their common root is listed once.
  orphan_only.runs = {run("r", "/mnt/orphan", "gone"), run("s", "/mnt/orphan", std::nullopt)};
  backup_workspace::Snapshot deleted_only;
  deleted_only.deleted_jobs = {job("x", "/mnt/x")};
  const Case cases[] = {
      {"nothing", {}, {}},
      {"all sources", four_destinations(), {"/Volumes/Orphan", "/mnt/blue", "/mnt/grey", "/mnt/old drive"}},
      {"a version whose job is gone", orphan_only, {"/mnt/orphan"}},
      {"a deleted job", deleted_only, {"/mnt/x"}},
  };
  for (const Case& each : cases) EXPECT_EQ(known_destinations(each.snapshot), each.expected) << each.name;
}

class PickerOnPage : public Picker {
 protected:
  void TearDown() override {
    page.shutdown();
    Picker::TearDown();
  }
  // The text is the label of the picker's confirming button, so it differs from flow to flow.
  std::optional<std::string> pick(const QString& text) { return page.maintenance->pick_destination(text); }
  QWidget window;
  // The window owns the page through Qt's parent relation and deletes it, so nothing here does. It
  // must stay declared above the page, whose initialiser needs it.
  BackupManagerPage& page = *new BackupManagerPage(&window);
};

TEST_F(PickerOnPage, NoneKnownSaysSoAndOneIsTakenWithoutAsking) {
  window.show();
  int asked = 0;
  // Counts the dialogs that reach the hook; the zero at the end covers both the case with no
  // destination and the case with one.
  test::Answering answer([&](QDialog&) {
    ++asked;
    return false;
  });
  EXPECT_EQ(pick(QStringLiteral("Review storage")), std::nullopt);
  const QList<QMessageBox*> boxes = page.findChildren<QMessageBox*>();
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_EQ(boxes.front()->text(), QStringLiteral("No backup destination is known yet."));
  EXPECT_EQ(boxes.front()->windowTitle(), QStringLiteral("Backup manager"));
  // pick() has already returned while the box still exists, so the test closes it itself.
  boxes.front()->close();

  backup_workspace::Snapshot one;
  // Two sources name the same root, which still makes a single destination and so raises no
  // question.
  one.deleted_jobs = {job("c", "/mnt/grey")};
  one.runs = {run("r", "/mnt/grey", std::nullopt)};
  page.apply(one);
  EXPECT_EQ(pick(QStringLiteral("Review storage")), std::optional<std::string>("/mnt/grey"));
  EXPECT_EQ(asked, 0);
}

TEST_F(PickerOnPage, SeveralAreOfferedWithTheFlowsButtonText) {
  page.apply(four_destinations());
  std::vector<QString> offered;
  test::Answering answer([&](QDialog& shown) {
    // A cast to a reference throws if some other dialog turns up, so the checks below cannot run
    // on the wrong type.
    auto& picker = dynamic_cast<DestinationPicker&>(shown);
    EXPECT_EQ(picker.windowTitle(), QStringLiteral("Select backup destination"));
    EXPECT_TRUE(test::shows(picker, QStringLiteral("Storage is measured separately for each backup destination.")));
    EXPECT_EQ(picker.destinations->count(), 4);
    // The picker keeps the sorted order: /Volumes/Orphan, /mnt/blue, /mnt/grey, /mnt/old drive.
    EXPECT_EQ(picker.destinations->itemText(2), QStringLiteral("/mnt/grey"));
    EXPECT_EQ(picker.cancel_button->text(), QStringLiteral("Cancel"));
    offered.push_back(picker.ok_button->text());
    return ui::kit::press_button(shown, QStringLiteral("Cancel"));
  });
  // Every entry asks with its own button and starts nothing when the choice is cancelled.
  page.maintenance->storage_cleanup();
  page.maintenance->scratch_cleanup();
  page.maintenance->settle_versions();
  EXPECT_EQ(offered, (std::vector<QString>{QStringLiteral("Review storage"), QStringLiteral("Look for fragments"),
                                           QStringLiteral("Look for interrupted versions")}));
  EXPECT_EQ(page.work_epoch(), 0u);
  EXPECT_FALSE(page.operation_running());
}

TEST_F(PickerOnPage, TheChosenDestinationIsTheOneTaken) {
  page.apply(four_destinations());
  test::Answering answer([&](QDialog& shown) {
    auto& picker = dynamic_cast<DestinationPicker&>(shown);
    EXPECT_TRUE(picker.ok_button->isDefault());
    // Index 3 is the last of the sorted roots, /mnt/old drive. Choosing something other than the
    // first entry shows that the selection is what gets returned.
    picker.destinations->setCurrentIndex(3);
    // The button is found by its label, so this text must equal the one passed to pick() below.
    return ui::kit::press_button(shown, QStringLiteral("Look for fragments"));
  });
  EXPECT_EQ(pick(QStringLiteral("Look for fragments")), std::optional<std::string>("/mnt/old drive"));
}

class PickerGallery : public test::ThemeTest {
 protected:
  void SetUp() override {
    ThemeTest::SetUp();
    QDir().mkpath(test::GALLERY);
  }
  void shoot(const QString& suffix) {
    // Created before the picker, so that complaints raised while it is built and laid out are
    // caught too.
    test::WarningCollector warnings;
    DestinationPicker picker(known_destinations(four_destinations()),
                             QCoreApplication::translate("MaintenanceFlows", "Look for interrupted versions"));
    picker.show();
    // The window must be on screen before it is captured. A failed assertion leaves only shoot(),
    // and the calling test goes on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    EXPECT_TRUE(test::shot(picker, QStringLiteral("backup-maintenance-picker-") + suffix));
    EXPECT_EQ(test::squeezed_wrapped_labels(picker), QStringList{});
    EXPECT_EQ(test::complaints(warnings), QStringList{});
  }
};

TEST_F(PickerGallery, BothThemesAndGerman) {
  for (const QString& mode : {QStringLiteral("light"), QStringLiteral("dark")}) {
    SCOPED_TRACE(mode.toStdString());
    apply(mode);
    shoot(mode);
  }
  // Installed after the loop, so the pictures taken there are not in German; it stays in force for
  // the picker built below as well.
  test::InLanguage german("de");
  apply(QStringLiteral("light"));
  shoot(QStringLiteral("de-light"));
  // The title and the cancel text belong to the picker and must come out translated; the
  // confirming label is supplied by the caller, so any text will do here.
  DestinationPicker picker({"/mnt/a", "/mnt/b"}, QStringLiteral("x"));
  EXPECT_EQ(picker.windowTitle(), QStringLiteral("Sicherungsziel auswählen"));
  EXPECT_EQ(picker.cancel_button->text(), QStringLiteral("Abbrechen"));
}

}  // namespace
