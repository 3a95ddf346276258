// The Quarantine page: its start state, metrics and tables, the plan label sentences, a run on the
// move thread with its stamps, the run to undo, the export, `show_frame`, `inspector_content`,
// the window's navigation with the assessment on and off, German, and the gallery pictures.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTreeWidgetItem>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/fileops/file_operations.hpp"
#include "domain/fileops/manifest.hpp"
#include "domain/fileops/organizer_plan.hpp"
#include "platform/settings.hpp"
#include "ui/assistant/organise_settings.hpp"
#include "ui/gallery_support.hpp"
#include "ui/details_pane_support.hpp"
#include "ui/kit/details_pane.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/kit_support.hpp"
#include "ui/quarantine/quarantine_page.hpp"
#include "ui/window/main_window.hpp"
#include "ui/window/navigation_rail.hpp"

using namespace corvane;
using organizer::OrganisePlan;
using ui::quarantine::QuarantinePage;
namespace fs = std::filesystem;

namespace {

// What the next dialogs answer: a folder for a folder dialog (empty: cancel), a button text for a
// message box. Every text a box showed is kept.
class Answers {
 public:
  // The handler captures `this`, so the object has to live as long as dialogs may open. The
  // handler it replaces is kept, so the destructor can put it back when the test ends.
  Answers() {
    previous_ = ui::kit::set_dialog_answerer([this](QDialog& dialog) {
      if (auto* chooser = qobject_cast<QFileDialog*>(&dialog)) {
        titles.append(chooser->windowTitle());
        // One queued entry is used up per folder dialog. An empty queue and a queued empty string
        // both lead to the cancel below.
        const QString folder = folders.isEmpty() ? QString() : folders.takeFirst();
        if (folder.isEmpty()) {
          chooser->reject();
        } else {
          chooser->setDirectory(folder);
          chooser->selectFile(folder);
          // Accepted as typed: a folder that does not exist yet is created by the operation.
          static_cast<QDialog*>(chooser)->done(QDialog::Accepted);
        }
        return true;
      }
      if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
        titles.append(box->windowTitle());
        texts.append(box->text());
        // Recorded without the mnemonic ampersand, so tests compare plain words; a box with no
        // default button adds an empty string. `titles` also gets an entry for folder dialogs, so
        // its indexes do not line up with `texts` and `defaults`, and tests mostly read `last()`.
        defaults.append(box->defaultButton() ? box->defaultButton()->text().remove(QLatin1Char('&')) : QString());
        const QString press = buttons.isEmpty() ? QStringLiteral("OK") : buttons.takeFirst();
        // If the box has no button with that text it is rejected, so a modal box does not stay
        // open and block the test. With nothing queued the text tried is "OK".
        if (!ui::kit::press_button(*box, press)) box->reject();
        return true;
      }
      return false;
    });
  }
  ~Answers() { ui::kit::set_dialog_answerer(previous_); }
  // `folders` and `buttons` are queues taken from the front. An entry that no dialog used stays
  // there for the next one.
  QStringList folders;
  QStringList buttons;
  QStringList titles;
  QStringList texts;
  QStringList defaults;

 private:
  ui::kit::DialogAnswerer previous_;
};

// Fixture with a folder on disk and a database that agree with each other: one storage location
// mounted at that folder, one project "M 31" with one night, and `light()` to add a file together
// with its frame row. Tests then drive a real page on top of it.
class QuarantinePageTest : public test::KitTest {
 protected:
  // Runs `fn` with a session and hands back its result, so an id can be taken out of the block.
  // The helpers use it for reading as well, as `stamp()` does.
  template <class F>
  auto write(F&& fn) {
    return db::session_scope(db::init(), std::forward<F>(fn));
  }
  void SetUp() override {
    KitTest::SetUp();
    // The process id keeps test processes running side by side apart. Tests within one process
    // share the path, which is why the folder is emptied before it is created.
    disk_ = fs::path(QDir::tempPath().toStdString()) / ("quarantine-page-" + std::to_string(::getpid()));
    fs::remove_all(disk_);
    fs::create_directories(disk_);
    volume_ = write([&](db::Session& s) {
      // The mount is the test folder, so the relative paths that `light()` stores lead to the
      // files it writes there.
      db::StorageLocation v{.label = "Disk", .volume_id = "fsuuid-disk", .last_known_mount = disk_.string()};
      db::insert(s, v);
      return v.id;
    });
    // `light()` falls back to this project and looks up its night, so it has to exist before a
    // test adds a frame.
    project_ = project("M 31");
  }
  void TearDown() override {
    fs::remove_all(disk_);
    KitTest::TearDown();
  }

  int64_t project(const std::string& name) {
    return write([&](db::Session& s) {
      // The insert fills in `p.id`, which the night needs, so the project goes in first. The
      // night's date later becomes a folder name in the quarantine path.
      db::Project p{.name = name};
      db::insert(s, p);
      db::ObservingSession night{.project_id = p.id, .session_date = "2024-03-01"};
      db::insert(s, night);
      nights_[p.id] = night.id;
      return p.id;
    });
  }
  // A light on disk judged on the lines (line, usable, bandwidth).
  int64_t light(const std::string& path, const std::vector<std::tuple<std::string, bool, double>>& lines,
                const std::string& filter = "Ha", std::optional<int64_t> owner = std::nullopt,
                const std::string& type = "light", double exposure = 300.0) {
    Json list = Json::array();
    for (const auto& [line, usable, width] : lines) {
      list.push_back({{"line", line}, {"usable", usable}, {"bandwidth_nm", width}});
    }
    // The path is part of the content, so files at different paths differ in their bytes.
    test::write_file(disk_ / path, "frame " + path);
    const int64_t p = owner.value_or(project_);
    return write([&](db::Session& s) {
      // `nights_.at` throws for a project that `project()` did not create. Empty `lines` give an
      // unassessed frame, with the source "auto" and no detail; otherwise the detail holds the
      // judged lines.
      db::Frame f{.session_id = nights_.at(p),
                  .project_id = p,
                  .storage_location_id = volume_,
                  .relative_path = path,
                  .file_name = fs::path(path).filename().string(),
                  .captured_at = "2024-03-01T22:00:00",
                  .frame_type = type,
                  .exposure_seconds = exposure,
                  .filter = filter,
                  .telescope = "Esprit 100",
                  .analysis_status_source = lines.empty() ? "auto" : "talix_window",
                  .analysis_detail = lines.empty() ? std::nullopt : std::optional<Json>(Json{{"lines", list}})};
      db::insert(s, f);
      return f.id;
    });
  }
  // An empty result means the frame is not in quarantine. The record is dereferenced unchecked, so
  // the id has to come from `light()`.
  std::optional<std::string> stamp(int64_t id) {
    return write([&](db::Session& s) { return db::get<db::Frame>(s, id)->quarantined_at; });
  }
  // Two keepers of a dual-line filter, a partial one, two rejects and an unassessed light.
  void archive() {
    // The usable lines give four working sets: M 31 Ha (k1, p1), M 31 OIII (k1), Andromeda Ha (k2)
    // and Andromeda OIII (k2). That makes five entries from three files; r1, r2 and u1 belong to
    // no set. Several tests below count on these numbers, so a frame added here changes them.
    light("in/k1.fits", {{"Ha", true, 7.0}, {"OIII", true, 7.0}}, "Duo");
    light("in/k2.fits", {{"Ha", true, 7.0}, {"OIII", true, 7.0}}, "Duo", project("Andromeda"));
    light("in/p1.fits", {{"Ha", true, 7.0}, {"OIII", false, 7.0}}, "Duo");
    light("in/r1.fits", {{"Ha", false, 7.0}, {"OIII", false, 7.0}}, "Duo");
    light("in/r2.fits", {{"Ha", false, 7.0}}, "Ha");
    light("in/u1.fits", {}, "L");
  }
  // Returns names and values in turn, so index 1 is the number of subframes and index 7 the number
  // in quarantine. Tests use these positions directly.
  static QStringList metric_texts(QuarantinePage& page) {
    QStringList out;
    // Cell names are drawn in capitals.
    for (QLabel* label : page.metrics()->findChildren<QLabel*>()) out.append(label->text().toLower());
    return out;
  }
  // Reads the rows in the model's present order, so the result also shows how the table is sorted.
  static QStringList column(ui::kit::RecordTableModel* model, int col) {
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row) out.append(model->index(row, col).data().toString());
    return out;
  }
  // Runs the plan on the move thread and waits for its end signal.
  static void carry_out(QuarantinePage& page, Answers& answers) {
    // Both spies are set up before the run starts, so a signal from a very short run is not
    // missed.
    QSignalSpy finished(page.work(), &ui::kit::WorkReporter::finished);
    QSignalSpy failed(page.work(), &ui::kit::WorkReporter::failed);
    answers.buttons << QStringLiteral("Yes");
    page.carry_out();
    // An ASSERT in a helper leaves the helper and not the test that called it. It also needs a
    // function that returns void.
    ASSERT_TRUE(page.running());
    // Waiting spins the event loop, which signals from the move thread need to arrive here. A run
    // that reported a failure passes this line, and the next one prints its text.
    ASSERT_TRUE(finished.wait(30000) || !failed.isEmpty()) << "the run never ended";
    ASSERT_TRUE(failed.isEmpty()) << failed.first().value(1).toString().toStdString();
  }

  fs::path disk_;
  int64_t volume_ = 0;
  int64_t project_ = 0;
  // Project id to the id of its one night, filled by `project()` and read by `light()`.
  std::map<int64_t, int64_t> nights_;
};

TEST_F(QuarantinePageTest, StartsEmptyWithItsTextsAndNothingPlanned) {
  QuarantinePage page;
  EXPECT_EQ(metric_texts(page), (QStringList{"subframes", "0", "working sets", "0", "exposure", "0 min",
                                             "quarantined", "0"}));
  ASSERT_EQ(page.tabs()->count(), 3);
  EXPECT_EQ(page.tabs()->objectName(), "workspaceTabs");
  EXPECT_EQ(page.tabs()->tabText(0), "Overview");
  EXPECT_EQ(page.tabs()->tabText(1), "File operation");
  EXPECT_EQ(page.tabs()->tabText(2), "History and export");
  EXPECT_EQ(page.plan_label()->text(), "Nothing planned yet.");
  EXPECT_EQ(page.plan_label()->objectName(), "commandStatus");
  EXPECT_FALSE(page.carry_out_button()->isEnabled());
  EXPECT_EQ(page.carry_out_button()->property("component").toString(), "primary-action");
  EXPECT_EQ(page.plan_quarantine_button()->text(), "Plan quarantine\u2026");
  EXPECT_EQ(page.export_button()->text(), "Export working sets\u2026");
  EXPECT_TRUE(page.include_partial()->isChecked());
  EXPECT_EQ(page.sets_model()->rowCount(), 0);
  EXPECT_EQ(page.pots_model()->rowCount(), 0);  // empty until the first reload
  page.reload();
  // One row per outcome, even though no frame has been added yet.
  EXPECT_EQ(page.pots_model()->rowCount(), 4);
  EXPECT_FALSE(page.undo_button()->isEnabled());
  EXPECT_EQ(page.pots_table()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(QuarantinePageTest, ReloadFillsMetricsAndTablesAndTheBoxDropsPartialFramesFromTheSetsOnly) {
  archive();
  QuarantinePage page;
  page.reload();
  // Six frames of 300 seconds make 1800 seconds, or 30 minutes. A frame counts once here, even
  // when it is in two working sets.
  EXPECT_EQ(metric_texts(page), (QStringList{"subframes", "6", "working sets", "4", "exposure", "30 min",
                                             "quarantined", "0"}));
  // Sorted by the first column, descending, from the start.
  EXPECT_EQ(column(page.pots_model(), 0),
            (QStringList{"Some lines usable", "Not assessed", "No line usable", "Every line usable"}));
  // In the order of the labels above: p1, then u1, then r1 and r2, then k1 and k2.
  EXPECT_EQ(column(page.pots_model(), 1), (QStringList{"1", "1", "2", "2"}));
  EXPECT_EQ(column(page.pots_model(), 3), (QStringList{"", "", "", ""}));
  EXPECT_EQ(column(page.sets_model(), 0), (QStringList{"M 31", "M 31", "Andromeda", "Andromeda"}));
  EXPECT_EQ(column(page.sets_model(), 3).join(','), "2,1,1,1");  // M 31 Duo Ha holds the partial frame
  EXPECT_EQ(page.count(), 4);
  // Exposure sorts by seconds, not by its text ("10 min" before "5 min").
  page.sets_model()->sort(4, Qt::AscendingOrder);
  // The 10 minutes are the M 31 Ha set with its two frames of 300 seconds; the other sets hold one
  // frame each.
  EXPECT_EQ(column(page.sets_model(), 4), (QStringList{"5 min", "5 min", "5 min", "10 min"}));
  page.sets_model()->sort(0, Qt::DescendingOrder);

  page.include_partial()->setChecked(false);  // reloads
  // M 31 Ha loses p1 but keeps k1, so there are still four sets, now with one frame each.
  EXPECT_EQ(column(page.sets_model(), 3).join(','), "1,1,1,1");
  EXPECT_EQ(metric_texts(page)[1], "6");  // pots unchanged
  EXPECT_EQ(page.pots_model()->rowCount(), 4);
}

TEST_F(QuarantinePageTest, PlanSentencesForEveryOutcome) {
  OrganisePlan empty;
  empty.area = destination_area::approve(disk_);
  EXPECT_EQ(ui::quarantine::plan_text(empty, true), "move out: 0 subframes, 0 B. Nothing to do.");

  OrganisePlan skipped = empty;
  for (int i = 0; i < 3; ++i) skipped.skipped.push_back({.frame_id = i, .reason = std::string("cannot be placed without guessing")});
  skipped.skipped.push_back({.frame_id = 9, .reason = std::string("a file already sits at the target")});
  // Equal reasons are merged with a count. The reason found once comes before the one found three
  // times, although it was added last, so the list is ordered by the text of the reason.
  EXPECT_EQ(ui::quarantine::plan_text(skipped, false),
            "bring back: 0 subframes, 0 B. 4 left alone (1\u00d7 a file already sits at the target, 3\u00d7 cannot be "
            "placed without guessing). Nothing to do.");

  OrganisePlan blocked = empty;
  // The plan is filled by hand and nothing is copied. 2048 bytes needed against 1024 free is what
  // blocks it. The 0 B in the sentence shows that its total is not taken from `required_bytes`.
  blocked.moves.push_back({.frame_id = 1, .source = disk_ / "gone.fits", .target = disk_ / "q/gone.fits"});
  blocked.required_bytes = 2048;
  blocked.free_bytes = 1024;
  EXPECT_FALSE(blocked.can_execute());
  EXPECT_EQ(ui::quarantine::plan_text(blocked, true),
            "move out: 1 subframe, 0 B. Blocked: 2 KB have to be copied to another drive and only 1 KB are free "
            "there.");
  blocked.free_bytes.reset();
  // An unknown amount of free space does not block the plan; the sentence carries a notice
  // instead.
  EXPECT_TRUE(blocked.can_execute());
  EXPECT_EQ(ui::quarantine::plan_text(blocked, true),
            "move out: 1 subframe, 0 B. The free space at the destination could not be read; every copy is still "
            "verified.");
}

TEST_F(QuarantinePageTest, PlanningAsksForTheRootAndACancelledDialogChangesNothing) {
  archive();
  light("in/r3.fits", {{"Ha", false, 7.0}}, "Ha", project("Nowhere night"));
  // The session date is a folder level of the quarantine path, so without one r3 has no target. It
  // becomes the one frame left alone, while r1 and r2 are planned.
  write([](db::Session& s) { s.exec("UPDATE session SET session_date = NULL WHERE project_id = (SELECT id FROM project WHERE name = 'Nowhere night')"); });
  QuarantinePage page;
  page.reload();
  Answers answers;
  answers.folders << QString();
  page.plan_quarantine();
  EXPECT_EQ(answers.titles, QStringList{"Archive root"});
  EXPECT_EQ(page.plan_label()->text(), "Nothing planned yet.");
  EXPECT_FALSE(page.current_plan());
  // A cancel must not store a root either, or the next dialog would start from a choice the user
  // did not make.
  EXPECT_FALSE(platform::settings_store()->contains(ui::assistant::ORGANISE_ROOT_KEY));

  const QString root = QString::fromStdString((disk_ / "archive").string());
  answers.folders << root;
  page.plan_quarantine();
  EXPECT_EQ(platform::settings_store()->value(ui::assistant::ORGANISE_ROOT_KEY).toString(), root);
  ASSERT_TRUE(page.current_plan());
  // The byte count in the middle is left out of the check, because it follows from the contents
  // that `light()` writes.
  EXPECT_TRUE(page.plan_label()->text().startsWith("move out: 2 subframes, "));
  EXPECT_TRUE(page.plan_label()->text().endsWith(" B. 1 left alone (1\u00d7 cannot be placed without guessing)."))
      << page.plan_label()->text().toStdString();
  EXPECT_TRUE(page.carry_out_button()->isEnabled());

  // A cancelled dialog keeps the plan and the label.
  const QString label = page.plan_label()->text();
  answers.folders << QString();
  // Planning the way back asks for the root too. The cancel has to leave the earlier quarantine
  // plan in place, not swap it for an empty one.
  page.plan_return();
  EXPECT_EQ(page.plan_label()->text(), label);
  EXPECT_TRUE(page.current_plan());

  // Nothing to bring back.
  answers.folders << root;
  page.plan_return();
  // This empty plan has replaced the one with two moves, so the button goes off again.
  EXPECT_EQ(page.plan_label()->text(), "bring back: 0 subframes, 0 B. Nothing to do.");
  EXPECT_FALSE(page.carry_out_button()->isEnabled());

  // An unusable root.
  test::write_file(disk_ / "a-file", "x");
  // The chosen root is an ordinary file, so no folder can be made below it.
  answers.folders << QString::fromStdString((disk_ / "a-file").string());
  page.plan_quarantine();
  EXPECT_TRUE(page.plan_label()->text().startsWith("The plan could not be created: "));
  // The failed attempt also drops the previous plan. Otherwise the button could run a plan that
  // the label no longer describes.
  EXPECT_FALSE(page.current_plan());
  EXPECT_FALSE(page.carry_out_button()->isEnabled());
}

TEST_F(QuarantinePageTest, ARunMovesOnItsThreadStampsTheFramesAndNeedsANewPlan) {
  // r1 has no usable line and is due to move. The second frame has one and must stay, which shows
  // that the stamp goes to the moved frame alone.
  const int64_t r1 = light("in/r1.fits", {{"Ha", false, 7.0}});
  const int64_t keep = light("in/k1.fits", {{"Ha", true, 7.0}});
  QuarantinePage page;
  page.reload();
  Answers answers;
  answers.folders << QString::fromStdString((disk_ / "archive").string());
  page.plan_quarantine();
  ASSERT_TRUE(page.carry_out_button()->isEnabled());

  // No is the default and ends here.
  answers.buttons << QStringLiteral("No");
  page.carry_out();
  // The thread was not started, and the plan is still there: the real run below uses it without
  // planning again.
  EXPECT_FALSE(page.running());
  EXPECT_EQ(answers.titles.last(), "Move files");
  EXPECT_EQ(answers.texts.last(), "1 file will be moved. Nothing is deleted, and the run can be undone. Continue?");
  EXPECT_EQ(answers.defaults.last(), "No");

  QSignalSpy changed(&page, &QuarantinePage::changed);
  QSignalSpy started(page.work(), &ui::kit::WorkReporter::started);
  // This is the fixture's helper, which returns after the end signal, so the checks below see the
  // finished state.
  carry_out(page, answers);
  EXPECT_EQ(started.first().value(0).toString(), "Moving quarantine files\u2026");
  EXPECT_FALSE(page.running());
  // One signal for the whole run. The undo further down brings the count to 2.
  EXPECT_EQ(changed.count(), 1);
  EXPECT_TRUE(stamp(r1));
  EXPECT_FALSE(stamp(keep));
  // The levels below the root are the project, the night's date, the telescope, the frame type in
  // capitals and the filter, followed by the unchanged file name.
  EXPECT_TRUE(fs::exists(disk_ / "archive/Quarantine/M 31/2024-03-01/Esprit 100/LIGHT/Ha/r1.fits"));
  EXPECT_TRUE(page.plan_label()->text().startsWith("1 file moved. Recorded in quarantine-"))
      << page.plan_label()->text().toStdString();
  // The plan is used up, since its source paths no longer hold the files.
  EXPECT_FALSE(page.current_plan());
  EXPECT_FALSE(page.carry_out_button()->isEnabled());
  EXPECT_TRUE(page.plan_quarantine_button()->isEnabled());
  EXPECT_EQ(metric_texts(page)[7], "1");  // quarantined
  EXPECT_TRUE(page.undo_button()->isEnabled());
  EXPECT_EQ(ui::quarantine::run_to_undo(), manifest::list_manifests("quarantine").front());

  // The undo asks first, with No the default, then puts the frame back.
  answers.buttons << QStringLiteral("No");
  page.undo_last_run();
  EXPECT_EQ(answers.titles.last(), "Undo");
  EXPECT_EQ(answers.texts.last(),
            "Put back the 1 file of " +
                QString::fromStdString(manifest::list_manifests("quarantine").front().filename().string()) +
                " that is not back yet?");
  EXPECT_EQ(answers.defaults.last(), "No");
  // After "No" the frame is still stamped, so the question comes before any change.
  EXPECT_TRUE(stamp(r1));
  answers.buttons << QStringLiteral("Yes");
  QSignalSpy undone(page.work(), &ui::kit::WorkReporter::finished);
  // There is no wait here, unlike after `carry_out`: the undo has finished when the call returns,
  // and the spy set up before it already holds the signal.
  page.undo_last_run();
  EXPECT_EQ(page.plan_label()->text(), "1 put back, 0 could not be.");
  // The result stands beside the undo button and in the status line, not only on another tab.
  EXPECT_EQ(page.history_label()->text(), "1 put back, 0 could not be.");
  EXPECT_FALSE(page.history_label()->isHidden());
  ASSERT_EQ(undone.count(), 1);
  EXPECT_EQ(undone.first().value(0).toString(), "1 put back, 0 could not be.");
  // The undo reverts both sides: the stamp in the database and the place of the file on disk.
  EXPECT_FALSE(stamp(r1));
  EXPECT_TRUE(fs::exists(disk_ / "in/r1.fits"));
  EXPECT_EQ(changed.count(), 2);
  EXPECT_FALSE(page.undo_button()->isEnabled());  // fully put back
  EXPECT_EQ(metric_texts(page)[7], "0");
}

TEST_F(QuarantinePageTest, ARunRefusedBeforeItsFirstFileSaysWhyAndKeepsTheFiles) {
  const int64_t r1 = light("in/r1.fits", {{"Ha", false, 7.0}});
  QuarantinePage page;
  page.reload();
  Answers answers;
  answers.folders << QString::fromStdString((disk_ / "archive").string());
  page.plan_quarantine();
  QSignalSpy changed(&page, &QuarantinePage::changed);
  QSignalSpy failed(page.work(), &ui::kit::WorkReporter::failed);
  {
    // Another file run holds the lock.
    const file_operations::Held held = file_operations::hold();
    answers.buttons << QStringLiteral("Yes");
    page.carry_out();
    // The wait stands inside the block because the lock has to be held until the thread has tried
    // to take it. If `held` ended earlier, the run could get the lock and move the file.
    ASSERT_TRUE(failed.wait(30000));
  }
  EXPECT_EQ(failed.first().value(0).toString(), "The run failed");
  EXPECT_EQ(failed.first().value(1).toString(),
            "Another file operation, or the check of an interrupted one, is already running. Wait for it to finish, "
            "then try again.");
  EXPECT_EQ(page.plan_label()->text(), "The run failed.");
  // Nothing was moved, so other views get no signal to reload.
  EXPECT_EQ(changed.count(), 0);
  EXPECT_FALSE(page.running());
  EXPECT_FALSE(page.carry_out_button()->isEnabled());  // a new plan is needed
  EXPECT_TRUE(page.plan_quarantine_button()->isEnabled());
  EXPECT_FALSE(stamp(r1));
  EXPECT_TRUE(fs::exists(disk_ / "in/r1.fits"));
}

TEST_F(QuarantinePageTest, TheRunToUndoSkipsEmptyRunsAndStopsAtAHalfUndoneOne) {
  EXPECT_EQ(ui::quarantine::run_to_undo(), std::nullopt);
  light("in/r1.fits", {{"Ha", false, 7.0}});
  // Plans and moves without the page, so the test has the path of the run's manifest to compare
  // with.
  const OrganisePlan plan = write([&](db::Session& s) { return quarantine::build_quarantine_plan(s, disk_ / "archive"); });
  const fs::path moved = write([&](db::Session& s) { return quarantine::execute(s, plan, true).path(); });
  // A newer run that moved nothing does not hide it.
  {
    manifest::Manifest empty = manifest::Manifest::create(
        disk_, {.kind = "quarantine", .journal = true});
    empty.finish(0, 0);
    // Named as started later, whatever second this test ran in.
    fs::rename(empty.path(), empty.path().parent_path() / "quarantine-99991231-235959.jsonl");
  }
  // Makes sure both runs are listed; with one missing, the next check would pass without having
  // skipped anything.
  ASSERT_EQ(manifest::list_manifests("quarantine").size(), 2u);
  EXPECT_EQ(ui::quarantine::run_to_undo(), moved);
  // An undo of it still open: nothing is offered, not even an older run.
  manifest::Manifest undo = manifest::Manifest::create(
      disk_, {.kind = "undo", .metadata = Json{{"undoes", moved.filename().string()}, {"undoes_kind", "quarantine"}},
              .journal = true});
  // `undo` is not finished and names the run by its file name in "undoes", so the run counts as
  // half undone.
  EXPECT_EQ(ui::quarantine::run_to_undo(), std::nullopt);
  QuarantinePage page;
  page.reload();
  EXPECT_FALSE(page.undo_button()->isEnabled());
}

TEST_F(QuarantinePageTest, ExportWritesTheSetsAndReportsThem) {
  archive();
  QuarantinePage page;
  page.reload();
  Answers answers;
  answers.folders << QString();
  page.export_sets();
  EXPECT_EQ(answers.titles, QStringList{"Where the working sets go"});
  EXPECT_EQ(page.plan_label()->text(), "Nothing planned yet.");

  const fs::path out = disk_ / "export";
  answers.folders << QString::fromStdString(out.string());
  page.export_sets();
  EXPECT_EQ(answers.titles.last(), "Exported");
  // The five are entries and not files: k1 and k2 are each linked into a Ha and an OIII set, and
  // p1 into Ha alone.
  EXPECT_EQ(answers.texts.last(), "4 working sets, 5 subframes, 5 hard linked.");
  EXPECT_EQ(page.plan_label()->text(), answers.texts.last());
  EXPECT_EQ(page.history_label()->text(), answers.texts.last());  // also beside the button pressed
  EXPECT_TRUE(fs::exists(out / "index.tsv"));
  EXPECT_EQ(platform::settings_store()->value(ui::quarantine::EXPORT_ROOT_KEY).toString().toStdString(), out.string());

  // Without partial frames the next export leaves them out.
  page.include_partial()->setChecked(false);
  answers.folders << QString::fromStdString((disk_ / "export2").string());
  page.export_sets();
  // p1 has left the M 31 Ha set, which still holds k1, so the sets stay at four and the links drop
  // to four.
  EXPECT_EQ(answers.texts.last(), "4 working sets, 4 subframes, 4 hard linked.");

  // Never into a scanned folder.
  write([&](db::Session& s) {
    // Makes "in" a scanned folder, so the "in/sets" chosen next lies inside it. Exported links
    // there could be picked up by a later scan as new captures.
    db::ScanRoot scanned{.storage_location_id = volume_, .relative_path = "in"};
    db::insert(s, scanned);
  });
  answers.folders << QString::fromStdString((disk_ / "in" / "sets").string());
  page.export_sets();
  EXPECT_EQ(answers.texts.last(),
            "The working sets were not exported: the destination is inside a scanned capture folder");
  // The refusal comes before anything is created, so not even the empty folder is left behind.
  EXPECT_FALSE(fs::exists(disk_ / "in" / "sets"));
}

TEST(QuarantineExportText, ListedOnlyAndMissingFiles) {
  quarantine::ExportResult result;
  // Three sources that fall into the counts below: none linked, two listed only, and "/c" missing.
  // The result is made by hand, so the paths need not exist.
  result.sets.push_back({.project = "P", .line = "Ha", .sources = {"/a", "/b", "/c"}});
  result.linked = 0;
  result.listed_only = 2;
  result.missing = {"/c"};
  EXPECT_EQ(ui::quarantine::export_text(result),
            "1 working set, 3 subframes, 0 hard linked. 2 could not be linked and are listed only - a hard link needs "
            "the same volume. 1 file was not found on disk.");
}

TEST_F(QuarantinePageTest, ShowFrameSelectsWhatExplainsIt) {
  archive();
  const int64_t partial = light("in/p2.fits", {{"Ha", true, 7.0}, {"OIII", false, 7.0}}, "Duo");
  const int64_t flat = light("in/flat.fits", {}, "Ha", std::nullopt, "flat");
  QuarantinePage page;
  // Starts on the last tab, so that a jump to the overview can be told from staying put.
  page.tabs()->setCurrentIndex(2);
  page.show_frame(999999);  // unknown: reloads only
  EXPECT_EQ(page.tabs()->currentIndex(), 2);
  EXPECT_EQ(page.pots_model()->rowCount(), 4);

  // The flat is a known frame, so the page turns to the overview, but no row in either table
  // explains it and nothing gets selected.
  page.show_frame(flat);
  EXPECT_EQ(page.tabs()->currentIndex(), 0);
  EXPECT_TRUE(page.pots_table()->selectionModel()->selectedRows().isEmpty());
  EXPECT_TRUE(page.sets_table()->selectionModel()->selectedRows().isEmpty());

  page.show_frame(partial);
  const auto pot_rows = page.pots_table()->selectionModel()->selectedRows();
  ASSERT_EQ(pot_rows.size(), 1);
  EXPECT_EQ(pot_rows[0].data().toString(), "Some lines usable");
  const auto set_rows = page.sets_table()->selectionModel()->selectedRows();
  // p2 has two judged lines but one usable, so the Ha set is selected and the OIII set of the same
  // project is not.
  ASSERT_EQ(set_rows.size(), 1);
  EXPECT_EQ(page.sets_model()->index(set_rows[0].row(), 2).data().toString(), "Ha");
  EXPECT_EQ(page.sets_model()->index(set_rows[0].row(), 0).data().toString(), "M 31");
}

TEST_F(QuarantinePageTest, InspectorContentOfAWorkingSet) {
  QuarantinePage page;
  const quarantine::WorkingSet with{.project = "M 31", .filter_name = "Duo", .line = "OIII", .bandwidth_nm = 7.0,
                                    .sources = {"/a", "/b"}, .seconds = 600};
  const auto content = page.inspector_content(page.sets_table(), ui::kit::Record(with));
  ASSERT_TRUE(content);
  EXPECT_EQ(content->title, "M 31: OIII");
  ASSERT_EQ(content->sections.size(), 1u);
  EXPECT_EQ(content->sections[0].title, "Working set");
  EXPECT_EQ(content->sections[0].rows,
            (std::vector<std::pair<QString, QString>>{{"Target", "M 31"}, {"Filter", "Duo"}, {"Line", "OIII"},
                                                      {"Bandwidth", "7 nm"}, {"Subframes", "2"},
                                                      {"Exposure", "10 min"}}));
  quarantine::WorkingSet without = with;
  without.bandwidth_nm = 0.0;
  without.filter_name.clear();
  const auto bare = page.inspector_content(page.sets_table(), ui::kit::Record(without));
  // Row 3 is the bandwidth and row 1 the filter, in the order checked above. A width of 0 counts
  // as unknown and shows a dash, and an empty filter name gets a text instead of a blank cell.
  EXPECT_EQ(bare->sections[0].rows[3].second, "-");
  EXPECT_EQ(bare->sections[0].rows[1].second, "(no filter name in the header)");
  // The same record gives nothing for the other table, so the table passed in decides whether
  // there are details.
  EXPECT_FALSE(page.inspector_content(page.pots_table(), ui::kit::Record(with)));
}

TEST_F(QuarantinePageTest, TheDetailsPanelShowsTheSelectedWorkingSet) {
  archive();
  QuarantinePage page;
  page.resize(1300, 900);
  page.show();
  page.reload();
  ui::kit::InspectorPane& pane = *page.inspector();
  const auto texts = [&pane] { return test::panel_texts(pane); };
  // The toggle is on offer from the start while the panel itself is still closed.
  EXPECT_TRUE(pane.toggle->isVisibleTo(&page));
  EXPECT_TRUE(pane.panel_frame->isHidden());
  pane.toggle->click();
  EXPECT_EQ(texts(), (QStringList{"Select a working set to see its details."}));
  page.sets_table()->selectRow(0);
  const QStringList shown = texts();
  ASSERT_GE(shown.size(), 4);
  // Two M 31 sets share the top of the table and tie in the sorted column, so the check leaves
  // open which line comes first.
  EXPECT_TRUE(shown[0].startsWith("M 31: ")) << shown[0].toStdString();
  EXPECT_EQ(shown.mid(1, 3), (QStringList{"Working set", "Target", "M 31"}));
  // A reload that rebuilds the table leaves nothing selected.
  page.include_partial()->setChecked(false);
  EXPECT_EQ(texts(), (QStringList{"Select a working set to see its details."}));

  QuarantinePage next;
  // The open state outlives the page object: a page made later starts with its details open.
  EXPECT_TRUE(next.inspector()->toggle->isChecked());
}

// Both tables' headers reach across the whole table at a wide window, with and without details.
TEST_F(QuarantinePageTest, TableHeadersSpanTheTableWidth) {
  archive();
  QuarantinePage page;
  page.resize(1600, 1000);
  page.show();
  page.reload();
  for (const bool details : {false, true}) {
    // The toggle may already be on from an earlier page, so it is clicked when its state differs
    // and not blindly on each pass.
    if (page.inspector()->toggle->isChecked() != details) page.inspector()->toggle->click();
    // Lets pending layout and resize events run, so the widths below are measured after the panel
    // has opened or closed.
    QCoreApplication::processEvents();
    for (ui::kit::RecordTableView* table : {page.sets_table(), page.pots_table()}) {
      SCOPED_TRACE(table->accessibleName().toStdString() + (details ? " with details" : ""));
      // Equal widths mean there is neither a gap to the right of the last column nor a part that
      // has to be scrolled to.
      EXPECT_EQ(table->horizontalHeader()->length(), table->viewport()->width());
    }
  }
}

TEST_F(QuarantinePageTest, ReachedFromTheNavigationWhileTheAssessmentIsOn) {
  archive();
  const ui::window::Workspaces& workspaces = ui::window::application_workspaces();
  ASSERT_TRUE(workspaces.has(ui::window::Section::QUARANTINE));
  ui::window::MainWindow window(workspaces);
  window.set_talix_enabled(true);
  ASSERT_TRUE(window.offered(ui::window::Section::QUARANTINE));
  QTreeWidgetItem* entry = window.navigation()->item(ui::window::Section::QUARANTINE);
  ASSERT_NE(entry, nullptr);
  window.select_section(ui::window::Section::QUARANTINE);
  auto* page = dynamic_cast<QuarantinePage*>(window.page(ui::window::Section::QUARANTINE));
  ASSERT_NE(page, nullptr);
  using M = ui::window::Page::Member;
  // Compares the whole set of flags, so a flag added to the page or dropped from it has to be
  // changed here as well.
  EXPECT_EQ(page->members(), ui::window::Page::Members(M::RELOAD) | M::SHUTDOWN | M::WORK | M::SHOW_FRAME | M::COUNT);
  window.refresh();
  EXPECT_EQ(page->count(), 4);
  window.set_talix_enabled(false);
  EXPECT_FALSE(window.offered(ui::window::Section::QUARANTINE));
  // The window no longer hands out the page, so the `page` pointer from above is not used after
  // this point.
  EXPECT_EQ(window.page(ui::window::Section::QUARANTINE), nullptr);
  window.shutdown();
}

TEST_F(QuarantinePageTest, SpeaksGermanAndShowsNamesLiterally) {
  // Set before the page is built, because the texts are checked in the state the constructor and
  // the first reload leave them in.
  test::InLanguage german("de");
  project(test::HOSTILE.toStdString());
  QuarantinePage page;
  page.reload();
  EXPECT_EQ(page.tabs()->tabText(0), "\u00dcbersicht");
  EXPECT_EQ(page.plan_label()->text(), "Noch nichts geplant.");
  // Plain text keeps Qt from reading markup in a name that ends up in the label.
  EXPECT_EQ(page.plan_label()->textFormat(), Qt::PlainText);
  EXPECT_EQ(ui::quarantine::pot_label("reject"), "Keine Linie brauchbar");
}

TEST_F(QuarantinePageTest, Gallery) {
  ASSERT_TRUE(QDir().mkpath(test::GALLERY));
  archive();
  for (const char* language : {"en", "de"}) {
    // Holds the German setting for the second pass of the loop and stays empty in the English one.
    // It outlives the pages of both modes, which are built inside it.
    std::optional<test::InLanguage> german;
    if (std::string(language) == "de") german.emplace("de");
    for (const char* mode : {"light", "dark"}) {
      apply(QString::fromLatin1(mode));
      // Created before the page, so warnings from its construction are collected too.
      test::WarningCollector warnings;
      QuarantinePage page;
      page.resize(1280, 720);
      page.show();
      page.reload();
      Answers answers;
      answers.folders << QString::fromStdString((disk_ / "archive").string());
      // Plans but does not carry out, so the files stay in place for the other passes over the
      // same archive.
      page.plan_quarantine();
      const QStringList tabs{"overview", "operation", "history"};
      for (int tab = 0; tab < 3; ++tab) {
        if (tab == 2) {  // the history tab with an outcome beside its buttons
          // Each language and mode gets a folder of its own, so an export does not meet the files
          // of an earlier pass and the outcome reads the same in the pictures.
          answers.folders << QString::fromStdString((disk_ / "export" / language / mode).string());
          page.export_sets();
        }
        page.tabs()->setCurrentIndex(tab);
        ASSERT_TRUE(test::shot(page, QStringLiteral("quarantine-page-%1-%2-%3").arg(tabs[tab], language, mode)));
      }
      page.tabs()->setCurrentIndex(0);
      page.inspector()->toggle->setChecked(true);
      page.sets_table()->selectRow(0);
      ASSERT_TRUE(test::shot(page, QStringLiteral("quarantine-page-details-%1-%2").arg(language, mode)));
      // Closes the details again, because the open state carries over to the next page and would
      // show up in the tab pictures of the following pass.
      page.inspector()->toggle->setChecked(false);
      EXPECT_TRUE(test::complaints(warnings).isEmpty()) << test::complaints(warnings).join("\n").toStdString();
    }
  }
}

}  // namespace
