// The Assistant page and its tidy task: the run history on prepared records, undo and the check
// of unfinished runs, the tidy task's examples, buttons, plan, move and hand-over, a whole tidy
// run and its undo on a temporary archive, German, and the gallery pictures.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/fileops/file_operations.hpp"
#include "domain/fileops/manifest.hpp"
#include "domain/fileops/manifest_reading.hpp"
#include "domain/fileops/organizer_rules.hpp"
#include "platform/paths.hpp"
#include "platform/settings.hpp"
#include "ui/assistant/organise_page.hpp"
#include "ui/assistant/organise_settings.hpp"
#include "ui/assistant/task_organise.hpp"
#include "ui/fileops/reconcile_worker.hpp"
#include "ui/gallery_support.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/kit/states.hpp"
#include "ui/kit_support.hpp"

using namespace corvane;
using ui::assistant::OrganisePage;
using ui::assistant::OrganiseTask;
namespace fs = std::filesystem;

namespace {

// What the next boxes answer (a button text; none: the box's default) and what they said.
class Answers {
 public:
  // Installs an answerer that captures this object and keeps the one it replaces. Scopes may
  // therefore nest or follow each other, as long as they end in reverse order of their start.
  Answers() {
    previous_ = ui::kit::set_dialog_answerer([this](QDialog& dialog) {
      if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
        titles.append(box->windowTitle());
        texts.append(box->text());
        // The ampersand marking the keyboard shortcut is removed, so the recorded default can be
        // compared with plain text and passed to press_button like a queued answer. A box without
        // a default button is recorded as an empty string, which keeps the three lists the same
        // length.
        defaults.append(box->defaultButton() ? box->defaultButton()->text().remove(QLatin1Char('&')) : QString());
        const QString press = buttons.isEmpty() ? defaults.last() : buttons.takeFirst();
        // With nothing to press, or a queued text that matches no button, the box is rejected
        // instead of staying open and blocking the test.
        if (press.isEmpty() || !ui::kit::press_button(*box, press)) box->reject();
        return true;
      }
      // A file chooser is cancelled and leaves no entry in the lists.
      if (auto* chooser = qobject_cast<QFileDialog*>(&dialog)) {
        chooser->reject();
        return true;
      }
      return false;
    });
  }
  ~Answers() { ui::kit::set_dialog_answerer(previous_); }
  QStringList buttons;
  QStringList titles;
  QStringList texts;
  QStringList defaults;

 private:
  ui::kit::DialogAnswerer previous_;
};

// Time and operation are fixed, and the paths are plain text: nothing here needs the files to
// exist on disk.
manifest::MoveRecord move_line(int64_t id, const std::string& source, const std::string& target) {
  return {.frame_id = id, .source = source, .target = target, .operation = "rename", .at = "2026-08-08T10:00:00Z"};
}

// A finished record of `kind` with `moves` move lines and `failures` failure lines.
fs::path record(std::string_view kind, int moves, int failures = 0, bool finish = true, Json metadata = Json::object(),
                bool journal = false) {
  // Moves are numbered from frame 1 and files from f0, so the third move is frame 3 and f2.fits.
  // undo_of builds the same ids and names in the other direction, so the two helpers have to
  // change together.
  manifest::Manifest run = manifest::Manifest::create(
      "/archive", {.kind = std::string(kind), .metadata = std::move(metadata), .journal = journal});
  for (int i = 0; i < moves; ++i) {
    run.record(move_line(i + 1, "/capture/f" + std::to_string(i) + ".fits", "/archive/f" + std::to_string(i) + ".fits"));
  }
  for (int i = 0; i < failures; ++i) {
    // Failure ids start at 1000 to stay clear of the move ids; the largest record here has 120
    // moves.
    run.record_failure({.frame_id = 1000 + i,
                        .source = "/capture/bad" + std::to_string(i) + ".fits",
                        .target = "/archive/bad" + std::to_string(i) + ".fits",
                        .error = "PermissionError: denied",
                        .at = "2026-08-08T10:00:00Z"});
  }
  // Without this call the record has no end line, which is how a run that was cut short looks to
  // the history.
  if (finish) run.finish(moves, failures);
  return run.path();
}

// An undo of `run` that recorded the return of its first `back` moves; open unless `closed`.
fs::path undo_of(const fs::path& run, int back, bool closed) {
  // The undo points to its run by file name, not by full path, so the run has to be recorded
  // first. Source and target are swapped against the run's own lines, and `back` should not exceed
  // the run's moves: 20 of 120 leaves 100 files not returned.
  manifest::Manifest undo = manifest::Manifest::create(
      "/archive", {.kind = std::string(manifest::UNDO),
                   .metadata = {{"undoes", run.filename().string()}, {"undoes_kind", "organise"}},
                   .journal = true});
  for (int i = 0; i < back; ++i) {
    undo.record(move_line(i + 1, "/archive/f" + std::to_string(i) + ".fits", "/capture/f" + std::to_string(i) + ".fits"));
  }
  if (closed) undo.finish(back, 0);
  return undo.path();
}

// Lets queued results arrive until `done` holds (or a generous bound passes, for a hung worker).
template <class Done>
void wait_until(Done done) {
  // At most 3000 rounds of 10 ms, about 30 seconds, with the event loop running in each. Running
  // out of rounds is not reported, so the caller has to check the condition again afterwards.
  for (int i = 0; i < 3000 && !done(); ++i) QTest::qWait(10);
}

// Collects the texts of the labels with this object name at any depth, hidden ones included. The
// tests index the result by row, so it relies on the rows being children in the order they are
// listed.
QStringList shown(const QWidget& host, const char* name) {
  QStringList out;
  for (const QLabel* label : host.findChildren<QLabel*>(QString::fromLatin1(name))) out << label->text();
  return out;
}

// Gives each test a temporary disk with a "capture" folder, a storage location that points to it,
// and one project with one night. The ids are kept as members because frame() hangs its rows on
// them.
class AssistantPageTest : public test::KitTest {
 protected:
  // Runs `fn` in a database session of its own and hands back its result by value. The callers
  // return ids rather than rows, so nothing refers to a session that has ended.
  template <class F>
  auto write(F&& fn) {
    return db::session_scope(db::init(), std::forward<F>(fn));
  }
  void SetUp() override {
    KitTest::SetUp();
    // The process id keeps test programs running side by side apart. The folder is removed before
    // it is created, since an aborted run with the same id may have left files behind.
    disk_ = fs::path(QDir::tempPath().toStdString()) / ("assistant-page-" + std::to_string(::getpid()));
    fs::remove_all(disk_);
    fs::create_directories(disk_ / "capture");
    volume_ = write([&](db::Session& s) {
      // The mount is the temporary folder itself, so a frame's relative path such as
      // "capture/a.fits" leads to the file that frame() wrote.
      db::StorageLocation v{.label = "Disk", .volume_id = "fsuuid-assistant", .last_known_mount = disk_.string()};
      db::insert(s, v);
      return v.id;
    });
    std::tie(project_, night_) = write([&](db::Session& s) {
      db::Project p{.name = "NGC 7000"};
      db::insert(s, p);
      db::ObservingSession n{.project_id = p.id, .session_date = "2026-08-07"};
      db::insert(s, n);
      return std::pair{p.id, n.id};
    });
  }
  void TearDown() override {
    fs::remove_all(disk_);
    KitTest::TearDown();
  }

  // A catalogued capture file below the disk's "capture" folder.
  int64_t frame(const std::string& path, const std::string& type = "light", const std::string& filter = "Ha") {
    // The file has to be real because the move tests rename it. The stream is a temporary and
    // closes at the end of this statement, before the row exists. It creates no folders, so `path`
    // has to be a plain file name.
    std::ofstream(disk_ / "capture" / path) << "frame " << path;
    return write([&](db::Session& s) {
      // A dark belongs to the calibration pool and gets no night, project or filter. An empty type
      // is stored as null, which the planner cannot place: such a frame is counted as skipped and
      // left where it is.
      const bool pool = type == "dark";
      db::Frame f{.session_id = pool ? std::nullopt : std::optional<int64_t>(night_),
                  .project_id = pool ? std::nullopt : std::optional<int64_t>(project_),
                  .storage_location_id = volume_,
                  .relative_path = "capture/" + path,
                  .file_name = fs::path(path).filename().string(),
                  .captured_at = "2026-08-07T22:00:00",
                  .frame_type = type.empty() ? std::nullopt : std::optional<std::string>(type),
                  .exposure_seconds = 300.0,
                  .filter = pool ? std::nullopt : std::optional<std::string>(filter),
                  .telescope = "Askar 107PHQ"};
      // Together with the 300 s exposure these values produce the pool folder the tests expect:
      // gain 100 and offset 30 become gain100_offset30, and -10 degrees becomes m10C.
      f.instrument = "ToupTek 2600C";
      f.gain = 100;
      f.offset = 30;
      f.set_temp_c = -10;
      db::insert(s, f);
      return f.id;
    });
  }

  // Runs planning and waits for its end.
  static void plan(OrganiseTask& task) {
    // Returns when planning has ended, whether it brought a plan or failed; the failed-plan test
    // relies on that. The assertion leaves this helper and not the calling test, so callers still
    // check task.plan() before they use it.
    task.start_planning();
    wait_until([&task] { return !task.planning(); });
    ASSERT_FALSE(task.planning()) << "the plan never arrived";
  }
  static void move(OrganiseTask& task) {
    // wait() counts signals that arrive after it was called, so this relies on `changed` coming
    // through the event loop once start_move() has returned. A refused move does not count as an
    // end here and would use up the 30 seconds.
    QSignalSpy changed(&task, &OrganiseTask::changed);
    task.start_move();
    ASSERT_TRUE(changed.wait(30000)) << "the move never ended";
  }

  fs::path disk_;
  int64_t volume_ = 0;
  int64_t project_ = 0;
  int64_t night_ = 0;
};

TEST_F(AssistantPageTest, HistoryTitlesOnPreparedRecords) {
  // The numbers behind the "copy with omissions" title: two omitted entries, three already present
  // and one missing set. Two copy items with a single recorded move leave 2 - 1 = 1 not attempted.
  Json copy_meta{{"omitted", Json::array({Json::object(), Json::object()})},
                 {"already_present", 3},
                 {"missing_calibration_sets", 1},
                 {"copy_items", Json::array({Json::object(), Json::object()})}};
  const struct {
    const char* what;
    // A function rather than a finished path, because the loop empties the record folder before
    // each case and the record must be written after that.
    std::function<fs::path()> make;
    QString title;  // empty: not listed
  } cases[] = {
      {"tidy run partly put back",
       [] {
         const fs::path run = record(manifest::ORGANISE, 120);
         undo_of(run, 20, true);
         return run;
       },
       "Tidy the archive, recorded in %1 - 120 files moved, 20 already put back."},
      {"one file", [] { return record(manifest::OFFLOAD, 1); }, "Free up space, recorded in %1 - 1 file moved."},
      {"failures", [] { return record(manifest::DUPLICATES, 2, 1); },
       "Clear out duplicates, recorded in %1 - 2 files moved, 1 could not be."},
      {"put back in full", [] {
         const fs::path run = record(manifest::ORGANISE, 4);
         undo_of(run, 4, true);
         return run;
       }, ""},
      {"moved and failed nothing", [] { return record(manifest::ORGANISE, 0); }, ""},
      {"copy without end line", [] { return record(manifest::ARCHIVE_BACKUP, 0, 0, false); },
       "Copy project data, recorded in %1 - 0 files copied, copy incomplete: review the record."},
      {"copy with omissions",
       [copy_meta] { return record(manifest::ARCHIVE_BACKUP, 1, 0, true, copy_meta); },
       "Copy project data, recorded in %1 - 1 file copied, 2 omitted from the copy, 1 calibration set missing, "
       "1 not attempted, 3 already present, copy incomplete: review the record."},
      {"open undo",
       [] {
         const fs::path run = record(manifest::ORGANISE, 5);
         undo_of(run, 2, false);
         return run;
       },
       "Tidy the archive, recorded in %1 - 5 files moved, 2 return transfers recorded, undo unfinished: check the "
       "recorded return transfers."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty folder, so a listed run can only be its own. A case with an
    // undo leaves two files but still expects one run: an undo changes its run's title and gets no
    // row itself.
    fs::remove_all(paths::manifest_dir());
    fs::create_directories(paths::manifest_dir());
    const fs::path path = c.make();
    const auto runs = ui::assistant::history_runs();
    if (c.title.isEmpty()) {
      EXPECT_TRUE(runs.empty());
      continue;
    }
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].path, path);
    // The expected titles hold %1 where the record's file name goes, since that name is not known
    // until the record is made.
    EXPECT_EQ(ui::assistant::run_title(manifest::Manifest::open(path)),
              c.title.arg(QString::fromStdString(path.filename().string())));
  }
}

TEST_F(AssistantPageTest, HistoryRowsUndoStateProblemsAndOrder) {
  OrganisePage page;
  page.reload();
  EXPECT_EQ(page.history_status()->text(), "Nothing has been moved yet.");
  EXPECT_TRUE(page.history_check()->isHidden());
  EXPECT_TRUE(page.history_rows()->findChildren<QPushButton*>().isEmpty());
  // Every task, in list order.
  ASSERT_EQ(page.chooser()->cards().size(), 4u);
  EXPECT_EQ(page.chooser()->cards()[0]->key(), ui::assistant::TASK_BACKUP);
  EXPECT_EQ(page.chooser()->cards()[1]->key(), ui::assistant::TASK_ORGANISE);
  EXPECT_EQ(page.chooser()->cards()[2]->key(), ui::assistant::TASK_OFFLOAD);
  EXPECT_EQ(page.chooser()->cards()[3]->key(), ui::assistant::TASK_DUPLICATES);

  // Two runs of one second: the later file comes first although its name sorts second.
  const fs::path first = record(manifest::ORGANISE, 2);
  const fs::path second = record(manifest::ORGANISE, 3);
  // File times are set by hand because all these records are written within moments of each other.
  // Against `second`, `first` is 5 s later, `open` 5 s earlier and `troubled` 10 s earlier, which
  // gives the order first, second, open, troubled.
  fs::last_write_time(first, fs::last_write_time(second) + std::chrono::seconds(5));
  const fs::path open = record(manifest::DUPLICATES, 3, 0, true, Json::object());
  fs::last_write_time(open, fs::last_write_time(second) - std::chrono::seconds(5));
  // Written after the time of `open` was set. The undo file itself is newer than that, and the row
  // is still expected third, so the run's own time decides its place.
  undo_of(open, 1, false);
  // Five problems on a journaled run.
  const fs::path troubled = record(manifest::OFFLOAD, 1, 5, true, Json::object(), true);
  fs::last_write_time(troubled, fs::last_write_time(second) - std::chrono::seconds(10));
  // A record whose first line cannot be read is left out.
  std::ofstream(paths::manifest_dir() / "organise-20260101-000000.jsonl") << "not json\n";

  page.reload();
  const QStringList titles = shown(*page.history_rows(), "historyTitle");
  ASSERT_EQ(titles.size(), 4) << titles.join("\n").toStdString();
  EXPECT_TRUE(titles[0].contains(QString::fromStdString(first.filename().string())));
  EXPECT_TRUE(titles[1].contains(QString::fromStdString(second.filename().string())));
  EXPECT_TRUE(titles[2].contains("undo unfinished: check the recorded return transfers"));
  const auto undos = page.history_rows()->findChildren<QPushButton*>("historyUndo");
  ASSERT_EQ(undos.size(), 4);
  EXPECT_TRUE(undos[0]->isEnabled());
  // Row 2 is the run with the open undo. Its button stays closed until the unfinished undo has
  // been checked, while the untouched run in row 0 can be put back.
  EXPECT_FALSE(undos[2]->isEnabled());
  EXPECT_FALSE(page.history_check()->isHidden());
  const QStringList problems = shown(*page.history_rows(), "historyProblems");
  // Two rows have something to report: the open undo and the run with five failures.
  ASSERT_EQ(problems.size(), 2);
  EXPECT_TRUE(problems[0].startsWith("The undo is unfinished. Check unfinished runs before putting more files back."));
  const QStringList lines = problems[1].split('\n');
  // Three problems are spelled out and a fourth line counts the rest: 5 - 3 = 2 more.
  ASSERT_EQ(lines.size(), 4) << problems[1].toStdString();
  EXPECT_EQ(lines[3], "\u2026 and 2 more are in the record.");
  EXPECT_EQ(page.history_status()->text(), "");
  page.shutdown();
}

TEST_F(AssistantPageTest, ARefreshReadsEachRecordOnce) {
  const fs::path put_back = record(manifest::ORGANISE, 4);
  undo_of(put_back, 4, true);
  const fs::path partly = record(manifest::ORGANISE, 6);
  undo_of(partly, 2, true);
  const fs::path open = record(manifest::OFFLOAD, 3, 0, true, Json::object());
  undo_of(open, 1, false);
  record(manifest::DUPLICATES, 2, 1, true, Json::object(), true);
  record(manifest::ARCHIVE_BACKUP, 1);
  const int64_t records = 8;  // five runs and three undos

  OrganisePage page;
  // The counter keeps running across calls, so the test compares its value before and after the
  // refresh. Reading one of the eight records a second time, for instance to match undos with
  // runs, would push the difference above 8.
  const int64_t before = manifest::lines_read();
  page.refresh_history();
  EXPECT_EQ(manifest::lines_read() - before, records);
  const QStringList titles = shown(*page.history_rows(), "historyTitle");
  // Five runs less the one put back in full leaves four rows.
  ASSERT_EQ(titles.size(), 4) << titles.join("\n").toStdString();
  EXPECT_EQ(titles.filter(QString::fromStdString(put_back.filename().string())).size(), 0);
  EXPECT_EQ(titles.filter("2 already put back").size(), 1);
  // One text comes from the open undo and one from the failure in the duplicates run.
  EXPECT_EQ(shown(*page.history_rows(), "historyProblems").size(), 2);
  page.shutdown();
}

TEST_F(AssistantPageTest, ExampleLinesFollowTheRules) {
  // An empty rule falls back to the default for lights or for the pool, depending on the flag. In
  // the third case the outer spaces are trimmed and the folder level for {filter} disappears,
  // since a dark has no filter; in the fourth nothing else remains, so there is no folder to show.
  const struct {
    QString rule;
    bool pool;
    QString line;
  } cases[] = {
      {"", false, "Lights: Projects/NGC 7000/2026-08-07/Askar 107PHQ/LIGHT/Ha/frame_0001.fits"},
      {"", true, "Calibration pool: Calibration/ToupTek 2600C/gain100_offset30/m10C/300s/DARK/frame_0001.fits"},
      {"  Calibration/{camera}/{filter}/{frame_type} ", true,
       "Calibration pool: Calibration/ToupTek 2600C/DARK/frame_0001.fits"},
      {"{filter}", true, "Calibration pool: (no folder)"},
  };
  for (const auto& c : cases) EXPECT_EQ(ui::assistant::example_line(c.rule, c.pool), c.line) << c.rule.toStdString();
  EXPECT_TRUE(ui::assistant::example_line("Projects/{foo}", false).startsWith("Lights: The rule cannot be read: "));
}

TEST_F(AssistantPageTest, TidyButtonsRulesAndFailedPlan) {
  frame("light_1.fits");
  ui::kit::WorkReporter work;
  OrganiseTask task(&work);
  // Emptied explicitly, so the test does not depend on what the field holds at the start.
  task.root_field()->clear();
  EXPECT_FALSE(task.forward->isEnabled());
  EXPECT_EQ(task.blocked_reason->text(), "Choose the folder to tidy.");
  task.root_field()->setText(QString::fromStdString(disk_.string()));
  EXPECT_TRUE(task.forward->isEnabled());
  task.advance();
  EXPECT_EQ(task.step(), 1);
  EXPECT_EQ(task.forward->text(), "Create the plan");

  // An unusable rule is shown and fails the plan with the same reason; nothing is saved before.
  task.project_rule_field()->setText("Projects/{foo}");
  EXPECT_TRUE(task.lights_example()->text().startsWith("Lights: The rule cannot be read: "));
  // Cuts off the fixed lead and keeps the bare reason, so the planning failure below can be
  // compared with exactly what the example line showed.
  const QString reason = task.lights_example()->text().mid(QStringLiteral("Lights: The rule cannot be read: ").size());
  EXPECT_FALSE(platform::settings_store()->contains(ui::assistant::ORGANISE_PROJECT_TEMPLATE_KEY));
  QSignalSpy failed(&work, &ui::kit::WorkReporter::failed);
  plan(task);
  ASSERT_EQ(failed.size(), 1);
  EXPECT_EQ(failed[0][0].toString(), "Planning failed");
  EXPECT_EQ(failed[0][1].toString(), reason);
  // A failed plan leaves the user on the rules step, where the rule can be corrected.
  EXPECT_EQ(task.step(), 1);
  EXPECT_EQ(task.status->text(), "The move plan could not be created.");

  // An emptied rule plans with and saves the default.
  task.project_rule_field()->clear();
  plan(task);
  EXPECT_EQ(platform::settings_store()->value(ui::assistant::ORGANISE_PROJECT_TEMPLATE_KEY).toString(),
            QString::fromStdString(std::string(organizer::DEFAULT_PROJECT_TEMPLATE)));
  EXPECT_EQ(task.step(), 2);
  ASSERT_TRUE(task.plan());
  EXPECT_EQ(task.plan()->moves.size(), 1u);
  // Once moved nothing is left to move, and the check step says why forward is closed.
  task.go_to(3);
  move(task);
  // The same frame is planned again from its new place. It already lies where the rule puts it, so
  // the plan is empty although the planning itself succeeds.
  task.go_to(1);
  plan(task);
  EXPECT_EQ(task.plan_empty()->title_label()->text(), "Nothing needs moving");
  EXPECT_FALSE(task.forward->isEnabled());
  EXPECT_EQ(task.blocked_reason->text(), "There is nothing to move, or the check found problems. See above.");
  task.shutdown();
}

TEST_F(AssistantPageTest, PlanTreeListsTwoHundredNamesAndSkippedFrames) {
  // Numbers are padded to four digits, light_0000.fits to light_0249.fits. All of them share
  // night, telescope, type and filter and therefore end up in one target folder.
  for (int i = 0; i < 250; ++i) frame(QStringLiteral("light_%1.fits").arg(i, 4, 10, QLatin1Char('0')).toStdString());
  frame("mystery.fits", "");
  ui::kit::WorkReporter work;
  OrganiseTask task(&work);
  task.root_field()->setText(QString::fromStdString(disk_.string()));
  task.go_to(1);
  plan(task);
  ASSERT_TRUE(task.plan());
  ASSERT_EQ(task.plan_tree()->topLevelItemCount(), 1);
  const QTreeWidgetItem* folder = task.plan_tree()->topLevelItem(0);
  EXPECT_EQ(folder->text(0), "Projects/NGC 7000/2026-08-07/Askar 107PHQ/LIGHT/Ha");
  EXPECT_EQ(folder->text(1), "250");
  // The folder lists 200 names and one closing line, so that line is child 200 and stands for 250
  // - 200 = 50 files. Column 1 still shows the full count.
  ASSERT_EQ(folder->childCount(), 201);
  EXPECT_EQ(folder->child(200)->text(0), "\u2026 and 50 more");
  EXPECT_EQ(task.skipped_model()->rowCount(), 1);
  EXPECT_TRUE(task.status->text().startsWith("250 files ("));
  EXPECT_TRUE(task.status->text().contains(" into 1 folder, 0 companion files alongside. 1 left where it is. 0 "
                                           "already in place."))
      << task.status->text().toStdString();
  EXPECT_TRUE(task.space_line()->isHidden());
  task.shutdown();
}

TEST_F(AssistantPageTest, HandOverKeepsItsScope) {
  const int64_t a = frame("a.fits");
  frame("b.fits");
  OrganisePage page;
  auto* task = qobject_cast<OrganiseTask*>(page.task(ui::assistant::TASK_ORGANISE));
  ASSERT_NE(task, nullptr);
  // Without a root the hand-over cannot plan. It has to open the task at its first step, keep the
  // scope and say what it is waiting for.
  task->root_field()->clear();
  page.plan_frame_scope({a}, "/capture");
  EXPECT_EQ(page.current_task(), task);
  EXPECT_EQ(task->step(), 0);
  EXPECT_EQ(task->status->text(), "1 frame from /capture is waiting for an archive root.");
  EXPECT_EQ(task->scope_line()->text(), "Limited to the 1 frame handed over from the file browser.");

  // With a root, planning starts at once and plans only the frames handed over.
  task->root_field()->setText(QString::fromStdString(disk_.string()));
  page.plan_frame_scope({a}, "/capture");
  EXPECT_TRUE(task->planning());
  // A second hand-over while planning drops the plan in flight; the next plan has the scope.
  page.plan_frame_scope({a}, "/capture");
  // Waiting for planning() to fall is not enough: the first plan is dropped when the second
  // hand-over arrives, so the condition also asks for a plan to be there.
  wait_until([task] { return !task->planning() && task->plan(); });
  ASSERT_TRUE(task->plan());
  EXPECT_EQ(task->plan()->moves.size(), 1u);
  // The scope is used up by the plan it was meant for. The next plan covers the whole catalogue
  // again and finds both a.fits and b.fits.
  EXPECT_FALSE(task->frame_scope());
  task->go_to(1);
  plan(*task);
  EXPECT_EQ(task->plan()->moves.size(), 2u);
  page.shutdown();
}

TEST_F(AssistantPageTest, TidyMovesUndoPutsBackAndCheckSettles) {
  frame("light_1.fits");
  // A companion with the same stem as the light and no row in the catalogue. It is not counted in
  // the plan's 2 files but moves along, which is why the result speaks of 3 files moved.
  std::ofstream(disk_ / "capture" / "light_1.txt") << "notes";
  frame("dark_1.fits", "dark");
  OrganisePage page;
  QSignalSpy changed(&page, &OrganisePage::changed);
  page.reload();
  page.open_task(ui::assistant::TASK_ORGANISE);
  auto* task = qobject_cast<OrganiseTask*>(page.current_task());
  ASSERT_NE(task, nullptr);
  task->root_field()->setText(QString::fromStdString(disk_.string()));
  task->go_to(1);
  plan(*task);
  task->go_to(3);
  EXPECT_EQ(task->move_summary()->text().left(9), "2 files (");
  move(*task);
  EXPECT_TRUE(fs::exists(disk_ / "Projects/NGC 7000/2026-08-07/Askar 107PHQ/LIGHT/Ha/light_1.fits"));
  EXPECT_TRUE(fs::exists(disk_ / "Projects/NGC 7000/2026-08-07/Askar 107PHQ/LIGHT/Ha/light_1.txt"));
  EXPECT_TRUE(fs::exists(disk_ / "Calibration/ToupTek 2600C/gain100_offset30/m10C/300s/DARK/dark_1.fits"));
  EXPECT_FALSE(task->forward->isEnabled());
  EXPECT_TRUE(task->blocked_reason->isHidden() || task->blocked_reason->text().isEmpty());
  EXPECT_TRUE(task->status->text().startsWith("3 files moved. Recorded in organise-"));
  EXPECT_EQ(changed.size(), 1);

  // All tasks, the history lists the run; No changes nothing, Yes puts everything back.
  task->all_tasks->click();
  EXPECT_EQ(page.current_task(), nullptr);
  auto undos = page.history_rows()->findChildren<QPushButton*>("historyUndo");
  ASSERT_EQ(undos.size(), 1);
  {
    // No answer is queued, so the box gets its default. This proves that the default is No and
    // that a thoughtless Enter moves nothing.
    Answers answers;
    undos[0]->click();
    EXPECT_EQ(answers.texts, QStringList{"Put 3 files back where they came from?"});
    EXPECT_EQ(answers.defaults, QStringList{"No"});
  }
  EXPECT_FALSE(fs::exists(disk_ / "capture" / "light_1.fits"));
  {
    // Another run holds the lock: the busy sentence, nothing moves, nothing changed.
    Answers answers;
    answers.buttons << "Yes";
    // The lock has to be held until the undo has come back with its refusal, so the waiting
    // happens inside this block. `held` is released before `answers`, in reverse order of their
    // creation.
    const file_operations::Held held = file_operations::hold();
    page.history_rows()->findChildren<QPushButton*>("historyUndo")[0]->click();
    wait_until([&page] { return !page.undoing(); });
  }
  EXPECT_EQ(page.history_status()->text(),
            "Another file operation, or the check of an interrupted one, is already running. Wait for it to finish, "
            "then try again.");
  EXPECT_FALSE(fs::exists(disk_ / "capture" / "light_1.fits"));
  EXPECT_EQ(changed.size(), 1);
  // Created after the refused attempt, so it counts the steps of the real undo alone: one for each
  // of the 3 files.
  QSignalSpy progress(page.work(), &ui::kit::WorkReporter::progress);
  {
    Answers answers;
    answers.buttons << "Yes";
    // The question is answered while click() runs, so `answers` can go out of scope although the
    // undo itself is still working.
    page.history_rows()->findChildren<QPushButton*>("historyUndo")[0]->click();
  }
  // The click returned with the undo still on its way: the window answers meanwhile and no
  // second undo can be started.
  ASSERT_TRUE(page.undoing());
  EXPECT_EQ(page.history_status()->text(), "Putting 3 files back…");
  for (const QPushButton* undo : page.history_rows()->findChildren<QPushButton*>("historyUndo")) {
    EXPECT_FALSE(undo->isEnabled());
  }
  wait_until([&page] { return !page.undoing(); });
  ASSERT_FALSE(page.undoing());
  ASSERT_EQ(progress.size(), 3);
  EXPECT_EQ(progress.last()[0].toInt(), 3);
  EXPECT_EQ(progress.last()[1].toInt(), 3);
  EXPECT_EQ(page.history_status()->text(), "3 files restored, 0 could not be.");
  // The outcome survives the reload that the window makes after `changed`; opening a task clears it.
  page.reload();
  EXPECT_EQ(page.history_status()->text(), "3 files restored, 0 could not be.");
  // The folders the run made are gone with its files; the root and the capture folder stay.
  EXPECT_FALSE(fs::exists(disk_ / "Projects"));
  EXPECT_FALSE(fs::exists(disk_ / "Calibration"));
  EXPECT_TRUE(fs::exists(disk_ / "capture"));
  EXPECT_TRUE(fs::exists(disk_ / "capture" / "light_1.fits"));
  EXPECT_TRUE(fs::exists(disk_ / "capture" / "light_1.txt"));
  EXPECT_TRUE(fs::exists(disk_ / "capture" / "dark_1.fits"));
  // One `changed` for the move and one for the completed undo; the declined and the refused
  // attempt added none.
  EXPECT_EQ(changed.size(), 2);
  EXPECT_TRUE(page.history_rows()->findChildren<QPushButton*>("historyUndo").isEmpty());

  // The check: nothing to settle; a click while it runs does nothing.
  page.history_check()->show();
  QSignalSpy checked(page.check_controller(), &ui::fileops::ReconcileController::finished);
  // The first call closes the button and starts the check; the second must be ignored. A second
  // check would show up as another `finished` signal or leave the button closed.
  page.check_runs();
  EXPECT_FALSE(page.history_check()->isEnabled());
  page.check_runs();
  ASSERT_TRUE(checked.wait(30000));
  EXPECT_EQ(checked.size(), 1);
  EXPECT_EQ(page.history_status()->text(), "Nothing was found that needed settling.");
  EXPECT_TRUE(page.history_check()->isEnabled());
  // Moving on: the run was put back in full, which the empty history says rather than claiming
  // that nothing ever moved.
  page.open_task(ui::assistant::TASK_ORGANISE);
  page.show_chooser();
  EXPECT_EQ(page.history_status()->text(), "Every recorded run has been put back; there is nothing left to undo.");
  page.shutdown();
}

TEST_F(AssistantPageTest, MoveRefusedWhileAnotherRunHoldsTheLock) {
  frame("light_1.fits");
  ui::kit::WorkReporter work;
  OrganiseTask task(&work);
  task.root_field()->setText(QString::fromStdString(disk_.string()));
  task.go_to(1);
  plan(task);
  task.go_to(3);
  QSignalSpy failed(&work, &ui::kit::WorkReporter::failed);
  {
    const file_operations::Held held = file_operations::hold();
    // The refusal is reported by the running move and not by start_move() itself, so the lock
    // stays held until the failure signal has arrived.
    task.start_move();
    ASSERT_TRUE(failed.wait(30000));
  }
  EXPECT_EQ(failed[0][0].toString(), "Tidy the archive");
  EXPECT_EQ(task.status->text(),
            "Another file operation, or the check of an interrupted one, is already running. Wait for it to finish, "
            "then try again.");
  EXPECT_TRUE(fs::exists(disk_ / "capture" / "light_1.fits"));
  // A refusal must not cost the plan: once the lock is free, the same plan is moved without
  // planning again.
  ASSERT_TRUE(task.plan());
  EXPECT_TRUE(task.forward->isEnabled());
  move(task);
  EXPECT_FALSE(fs::exists(disk_ / "capture" / "light_1.fits"));
  task.shutdown();
}

TEST_F(AssistantPageTest, SpeaksGerman) {
  // Declared before the page, so the page is built in German and destroyed before the language is
  // switched back.
  test::InLanguage german("de");
  OrganisePage page;
  page.reload();
  // Compares against the English text instead of a fixed German one, so the wording of the
  // translation can change without breaking the test.
  EXPECT_NE(page.history_status()->text(), "Nothing has been moved yet.");
  auto* task = qobject_cast<OrganiseTask*>(page.task(ui::assistant::TASK_ORGANISE));
  EXPECT_NE(task->header->label->text(), "Tidy the archive");
  page.shutdown();
}

// Takes eight pictures for each pair of language and theme, 32 in all. The frames are created
// once, so each pass has to put its files back or the next one would find nothing to move.
TEST_F(AssistantPageTest, Gallery) {
  ASSERT_TRUE(QDir().mkpath(test::GALLERY));
  for (int i = 0; i < 3; ++i) frame("light_" + std::to_string(i) + ".fits");
  frame("mystery.fits", "");
  frame("dark_1.fits", "dark");
  for (const char* language : {"en", "de"}) {
    // Stays empty for English. For German it lives through both themes and restores the language
    // when the outer pass ends.
    std::optional<test::InLanguage> german;
    if (std::string(language) == "de") german.emplace("de");
    for (const char* mode : {"light", "dark"}) {
      // The same history each time: an undo settles the open undo of the picture before.
      fs::remove_all(paths::manifest_dir());
      fs::create_directories(paths::manifest_dir());
      record(manifest::ORGANISE, 12, 2, true, Json::object(), true);
      record(manifest::ARCHIVE_BACKUP, 4);
      undo_of(record(manifest::DUPLICATES, 3), 1, false);
      // The theme is set before the page is built, and the collector starts before it too, so
      // messages from building the page count as well.
      apply(QString::fromLatin1(mode));
      test::WarningCollector warnings;
      OrganisePage page;
      page.resize(1280, 900);
      page.show();
      page.reload();
      ASSERT_TRUE(test::shot(page, QStringLiteral("assistant-chooser-%1-%2").arg(language, mode)));
      page.open_task(ui::assistant::TASK_ORGANISE);
      auto* task = qobject_cast<OrganiseTask*>(page.current_task());
      task->root_field()->setText(QString::fromStdString(disk_.string()));
      ASSERT_TRUE(test::shot(page, QStringLiteral("assistant-tidy-archive-%1-%2").arg(language, mode)));
      task->go_to(1);
      ASSERT_TRUE(test::shot(page, QStringLiteral("assistant-tidy-rules-%1-%2").arg(language, mode)));
      // The check step is opened before there is a plan, to picture its empty state. The test then
      // returns to the rules step to plan and takes the filled one.
      task->go_to(2);
      ASSERT_TRUE(test::shot(page, QStringLiteral("assistant-tidy-check-empty-%1-%2").arg(language, mode)));
      task->go_to(1);
      plan(*task);
      ASSERT_TRUE(test::shot(page, QStringLiteral("assistant-tidy-check-%1-%2").arg(language, mode)));
      task->plan_tree()->expandAll();
      task->go_to(3);
      ASSERT_TRUE(test::shot(page, QStringLiteral("assistant-tidy-move-%1-%2").arg(language, mode)));
      move(*task);
      ASSERT_TRUE(test::shot(page, QStringLiteral("assistant-tidy-moved-%1-%2").arg(language, mode)));
      // Put the files back for the next picture.
      {
        Answers answers;
        answers.buttons << "Yes";
        task->all_tasks->click();
        // The newest run comes first, so index 0 is the move just made and not one of the prepared
        // records, whose files do not exist.
        page.history_rows()->findChildren<QPushButton*>("historyUndo")[0]->click();
        wait_until([&page] { return !page.undoing(); });
      }
      ASSERT_TRUE(test::shot(page, QStringLiteral("assistant-undone-%1-%2").arg(language, mode)));
      page.shutdown();
      // Checked after shutdown(), so complaints raised while the page stops its work are included.
      EXPECT_TRUE(test::complaints(warnings).isEmpty()) << test::complaints(warnings).join("\n").toStdString();
    }
  }
}

}  // namespace
