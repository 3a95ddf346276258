// The Assistant's copy, duplicates and free-up-space tasks on temporary archives: choosing,
// the plan's wording, runs, their stops and refusals, the run history, German, and the gallery.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>
#include <sys/mount.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <latch>
#include <sstream>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/errors.hpp"
#include "db/fault_points.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/fileops/file_operations.hpp"
#include "platform/file_hash.hpp"
#include "platform/paths.hpp"
#include "platform/settings.hpp"
#include "support/private_mounts.hpp"
#include "support/process.hpp"
#include "ui/fileops/reconcile_worker.hpp"
#include "ui/assistant/organise_page.hpp"
#include "ui/assistant/task_backup.hpp"
#include "ui/assistant/task_duplicates.hpp"
#include "ui/assistant/task_offload.hpp"
#include "ui/gallery_support.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/kit/states.hpp"
#include "ui/kit_support.hpp"

using namespace corvane;
using ui::assistant::BackupTask;
using ui::assistant::DuplicatesTask;
using ui::assistant::OffloadTask;
using ui::assistant::ParkingTask;
namespace fs = std::filesystem;

namespace {

// Presses the named button of every message box; file choosers are cancelled.
class Answers {
 public:
  // Installs itself as the answerer and keeps the one it replaced, which the destructor puts back.
  // The object therefore has to outlive the dialogs it should answer, and the lambda holds this,
  // so it must not be moved or copied while installed.
  explicit Answers(QString press) : press_(std::move(press)) {
    previous_ = ui::kit::set_dialog_answerer([this](QDialog& dialog) {
      if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
        // A box without the named button is rejected instead of left open, since a modal box that
        // nobody answers would block the test.
        if (!ui::kit::press_button(*box, press_)) box->reject();
        return true;
      }
      if (auto* chooser = qobject_cast<QFileDialog*>(&dialog)) {
        chooser->reject();
        return true;
      }
      // Other kinds of dialog are reported as not handled, so an unexpected one is not silently
      // accepted.
      return false;
    });
  }
  ~Answers() { ui::kit::set_dialog_answerer(previous_); }

 private:
  QString press_;
  ui::kit::DialogAnswerer previous_;
};

// Polls up to 3000 times with 10 ms between, so about 30 seconds at least. qWait runs the event
// loop, which lets results from worker threads arrive. A timeout returns quietly, so callers have
// to check the condition or its effect afterwards.
template <class Done>
void wait_until(Done done) {
  for (int i = 0; i < 3000 && !done(); ++i) QTest::qWait(10);
}

// "NAME=value" of every figure of a strip, in order.
QStringList figures(const ui::kit::MetricStrip& strip) {
  QStringList out;
  // Only direct children are taken, so a cell nested deeper in the strip is not counted as a
  // figure of its own.
  for (const QWidget* cell : strip.findChildren<QWidget*>("metricCell", Qt::FindDirectChildrenOnly)) {
    if (cell->isHidden()) continue;  // replaced, waiting for deletion
    const auto labels = cell->findChildren<QLabel*>();
    // The first label is the name and the second the value, giving for example "PROJECTS=2". A
    // cell with another number of labels is left out without a message and shows up as a shorter
    // list in the comparison.
    if (labels.size() == 2) out << labels[0]->text() + "=" + labels[1]->text();
  }
  return out;
}

QString path_text(const fs::path& path) { return QString::fromStdString(path.string()); }

// Reads the whole file in binary mode. A file that cannot be opened gives an empty string, so
// comparing with known content fails as it should, but two missing files would compare equal.
std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Gives each test a catalogue with one volume whose mount is a real folder, plus helpers that add
// files and their rows together. Paths in the helpers are relative to disk_, both on disk and in
// the catalogue, so the tasks under test find real files behind the rows.
class AssistantTasksTest : public test::KitTest {
 protected:
  // Runs fn in one session on the open catalogue and returns what fn returns. The tests use it for
  // plain reads as well, such as counting frames.
  template <class F>
  auto write(F&& fn) {
    return db::session_scope(db::init(), std::forward<F>(fn));
  }
  // The base set-up runs first because root() is needed right after it. The volume's last known
  // mount is disk_ itself, so a relative path in a row resolves to a file below that folder.
  void SetUp() override {
    KitTest::SetUp();
    disk_ = root() / "disk";
    fs::create_directories(disk_);
    volume_ = write([&](db::Session& s) {
      db::StorageLocation v{.label = "Disk", .volume_id = "fsuuid-tasks", .last_known_mount = disk_.string()};
      db::insert(s, v);
      return v.id;
    });
  }
  // The fault hook goes first, since it can hold references to locals of a test that ended early.
  // The memory file system is unmounted before the base class tears down; MNT_DETACH lets that
  // succeed even if something below it is still open. offsite_ is empty unless mount_offsite()
  // ran.
  void TearDown() override {
    db::fault_points::clear();
    if (!offsite_.empty()) ::umount2(offsite_.c_str(), MNT_DETACH);
    KitTest::TearDown();
  }

  // Creates the project together with one night and remembers the night under the project's id.
  // catalogued() looks it up there, so a light with a night needs a project that was made by this
  // method.
  int64_t project(const std::string& name) {
    return write([&](db::Session& s) {
      db::Project p{.name = name};
      db::insert(s, p);
      db::ObservingSession n{.project_id = p.id, .session_date = "2026-08-07"};
      db::insert(s, n);
      nights_[p.id] = n.id;
      return p.id;
    });
  }
  // A raw light of `project_id` with a real file of `size` bytes at `path` below the disk.
  int64_t light(int64_t project_id, const std::string& path, size_t size = 64) {
    // The path is part of the content, so two lights never become duplicates by accident. For
    // "m31/l0.fits" and size 100 the text is 18 characters long and 82 stars fill it up. A size
    // below the length of the text is raised to that length, so nothing is cut off.
    std::string content = "light " + path + " ";
    content.resize(std::max(size, content.size()), '*');
    return catalogued(path, content, project_id);
  }
  // A catalogued file with the given content; a light of the project, or a loose light.
  int64_t catalogued(const std::string& path, const std::string& content, std::optional<int64_t> project_id = {},
                     bool night = true) {
    fs::create_directories((disk_ / path).parent_path());
    // The temporary stream is closed at the end of this statement. The hash below reads the file
    // back from disk, so it must not run before that.
    std::ofstream(disk_ / path, std::ios::binary) << content;
    return write([&](db::Session& s) {
      // The night is set only when a project is given and night is true. A project without a night
      // makes a light that the copy cannot place, and no project makes a loose light.
      db::Frame f{.session_id = project_id && night ? std::optional<int64_t>(nights_[*project_id]) : std::nullopt,
                  .project_id = project_id,
                  .storage_location_id = volume_,
                  .relative_path = path,
                  .file_name = fs::path(path).filename().string(),
                  .captured_at = "2026-08-07T22:00:00",
                  .frame_type = "light",
                  .exposure_seconds = 300.0,
                  .filter = "Ha",
                  .telescope = "Askar 107PHQ"};
      f.instrument = "ToupTek 2600C";
      f.file_size_bytes = static_cast<int64_t>(content.size());
      // Size and hash are recorded from what was really written. Two calls with equal content
      // therefore form a duplicate group, and a later change on disk no longer matches the row.
      f.file_hash = platform::file_hash(disk_ / path);
      db::insert(s, f);
      return f.id;
    });
  }
  // Removes the row and leaves the file on disk, so the catalogue changes behind a task that was
  // already loaded. The task notices at its next reload or plan.
  void forget(int64_t frame_id) {
    write([&](db::Session& s) { s.exec("DELETE FROM frame WHERE id = ?", {frame_id}); });
  }
  // Writes size bytes and a row with the same size, so figures from the catalogue agree with the
  // disk. described_at is filled in because a run whose rows lack it drops out of the
  // free-up-space finding, which one test below makes use of.
  void artifact(const std::string& path, const std::string& stage, int64_t size, bool with_file = true) {
    if (with_file) {
      fs::create_directories((disk_ / path).parent_path());
      std::ofstream(disk_ / path) << std::string(static_cast<size_t>(size), 'a');
    }
    write([&](db::Session& s) {
      db::PipelineArtifact a{.storage_location_id = volume_, .relative_path = path, .file_size_bytes = size};
      a.pipeline_stage = stage;
      a.config_signature = "light|bin1|6248x4176|exp300.0|filtHa";
      a.described_at = "2026-08-08T10:00:00Z";
      db::insert(s, a);
    });
  }
  // One finished run folder with two working copies and a master.
  void finished_run(const std::string& run) {
    // The two working copies add up to 300 + 500 = 800 bytes, the figure the tests expect to be
    // movable. The master's 100 bytes are not part of it; the master is what makes the run count
    // as finished, and it stays in place.
    artifact(run + "/calibrated/Light_BIN-1/a_c.xisf", "calibrated", 300);
    artifact(run + "/registered/Light_BIN-1/a_r.xisf", "registered", 500);
    artifact(run + "/master/masterLight.xisf", "master", 100);
  }

  // Advances the task and waits until its planning ends. The predicate is passed in because the
  // parameter is the common base type. A fatal assertion here leaves only this helper, not the
  // calling test, so callers check the step or the plan themselves before they use it. A plan that
  // failed also counts as ended.
  static void plan(ui::assistant::AssistantTask& task, const std::function<bool()>& planning) {
    task.advance();
    wait_until([&] { return !planning(); });
    ASSERT_FALSE(planning()) << "the plan never arrived";
  }
  // The spy is connected before the run starts, and wait() then runs the event loop until changed
  // arrives, for at most 30 seconds. The end of a run says nothing about success; callers read the
  // status text or the failed signal for that.
  static void run(ui::assistant::AssistantTask& task) {
    QSignalSpy changed(&task, &ui::assistant::AssistantTask::changed);
    task.advance();
    ASSERT_TRUE(changed.wait(30000)) << "the run never ended";
  }
  // Call this only inside a private mount namespace. The mount is a file system of its own, so a
  // move from disk_ to it has to copy the bytes and does free space on the archive.
  void mount_offsite() {
    offsite_ = root() / "offsite";
    test::mount_tmpfs(offsite_, "8m");
  }

  fs::path disk_;
  fs::path offsite_;
  int64_t volume_ = 0;
  std::map<int64_t, int64_t> nights_;
};

// --- Copy project data ---------------------------------------------------------------------

TEST_F(AssistantTasksTest, CopyChoosingScopesSelectionAndRememberedChoices) {
  // Stored before the task exists, as if left over from an earlier start. "other" still ends with
  // the mirror layout ticked, and the capital "FALSE" is read as false.
  platform::settings_store()->setValue(ui::assistant::BACKUP_LAYOUT_KEY, "other");
  platform::settings_store()->setValue(ui::assistant::BACKUP_CALIBRATION_KEY, "FALSE");
  ui::kit::WorkReporter work;
  BackupTask task(&work);
  task.reload();
  EXPECT_TRUE(task.mirror_layout()->isChecked());
  EXPECT_FALSE(task.calibration_box()->isChecked());
  EXPECT_FALSE(task.forward->isEnabled());
  EXPECT_EQ(task.blocked_reason->text(), "Nothing has been read in yet. Import a capture folder first.");
  EXPECT_EQ(task.archive_caption()->text(), "Read in a capture folder first \u2014 there is nothing to copy yet.");

  const int64_t m31 = project("M31");
  const int64_t ngc = project("NGC 7000");
  for (int i = 0; i < 3; ++i) light(m31, "m31/l" + std::to_string(i) + ".fits", 100);
  const int64_t gone = light(ngc, "ngc/l.fits", 50);
  task.reload();
  // Three lights of 100 bytes and one of 50 give 350 B.
  EXPECT_EQ(figures(*task.archive_metrics()),
            (QStringList{"PROJECTS=2", "RAW FRAMES=4", "VOLUME=350 B", "COPY EVIDENCE NOT CHECKED=2"}));
  ASSERT_TRUE(task.forward->isEnabled());

  // "all" skips the project list both ways.
  task.advance();
  // With all projects chosen, advance goes from step 0 straight to 2 and fills the selection
  // itself. retreat has to jump back over step 1 in the same way.
  EXPECT_EQ(task.step(), 2);
  EXPECT_EQ(task.selection(), (std::set<int64_t>{m31, ngc}));
  task.retreat();
  EXPECT_EQ(task.step(), 0);

  task.choose_projects()->setChecked(true);
  task.advance();
  EXPECT_EQ(task.step(), 1);
  // An empty selection has to block the way on with its own reason, different from the one shown
  // for an empty archive.
  task.set_selection({});
  EXPECT_FALSE(task.forward->isEnabled());
  EXPECT_EQ(task.blocked_reason->text(), "Select at least one project.");
  EXPECT_EQ(task.total_line()->text(), "Nothing selected yet.");
  task.set_selection({m31, ngc});
  EXPECT_EQ(task.total_line()->text(), "2 of 2 projects selected: 4 raw frames, 350 B.");
  // A project that lost its raw frames leaves the selection and the total.
  forget(gone);
  task.reload();
  // The NGC project's only light is gone, so the project falls out of a selection that named it,
  // and 3 x 100 = 300 B remain.
  EXPECT_EQ(task.selection(), (std::set<int64_t>{m31}));
  EXPECT_EQ(task.total_line()->text(), "1 of 1 project selected: 3 raw frames, 300 B.");

  // A destination of blanks: no way on, and planning writes nothing.
  task.advance();
  task.root_field()->setText("   ");
  EXPECT_FALSE(task.forward->isEnabled());
  EXPECT_EQ(task.blocked_reason->text(), "Choose a destination folder for the copy.");
  // Calling this directly passes by the disabled button, so the method itself has to refuse. The
  // stored "other" shows that no setting was written: a plan that had started would have saved its
  // choices.
  task.start_planning();
  EXPECT_FALSE(task.planning());
  EXPECT_FALSE(platform::settings_store()->contains(ui::assistant::BACKUP_ROOT_KEY));
  EXPECT_EQ(platform::settings_store()->value(ui::assistant::BACKUP_LAYOUT_KEY).toString(), "other");
  task.shutdown();
}

TEST_F(AssistantTasksTest, CountsAndSizesSortByTheirNumbers) {
  // Digits are grouped in threes from the right, so 12345 becomes "12 345", while 999 needs no
  // gap.
  EXPECT_EQ(ui::assistant::spaced_count(12345), "12 345");
  EXPECT_EQ(ui::assistant::spaced_count(1234567), "1 234 567");
  EXPECT_EQ(ui::assistant::spaced_count(999), "999");
  const int64_t big = project("Big");
  const int64_t small = project("Small");
  // The numbers are picked so that sorting by text would give the wrong order. As text "9" is
  // greater than "10", and 9 x 900 = 8100 bytes starts with a higher digit than "20 KB", yet Big
  // has to come first in both columns.
  for (int i = 0; i < 10; ++i) light(big, "big/" + std::to_string(i) + ".fits", 2000);
  for (int i = 0; i < 9; ++i) light(small, "small/" + std::to_string(i) + ".fits", 900);
  ui::kit::WorkReporter work;
  BackupTask task(&work);
  task.reload();
  auto* model = task.candidate_model();
  for (int column : {3, 4}) {
    model->sort(column, Qt::DescendingOrder);
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), "Big") << column;
  }
  EXPECT_EQ(model->data(model->index(0, 3)).toString(), "10");
  // 10 x 2000 bytes are 20000; divided by 1024 that is about 19.5, shown rounded as 20 KB.
  EXPECT_EQ(model->data(model->index(0, 4)).toString(), "20 KB");
  task.shutdown();
}

TEST_F(AssistantTasksTest, CalibrationSetTitlesAndVerdictChips) {
  using archive_backup::CalibrationNeed;
  // Parts that are empty are left out of the title, and a zero exposure counts as empty, as the
  // bias row shows. Whole seconds appear without decimals. An unknown kind is shown as it is
  // instead of being dropped.
  const struct {
    CalibrationNeed need;
    QString title;
  } cases[] = {
      {{.kind = "dark", .instrument = "CamA", .exposure_seconds = 300.0}, "Darks \u00b7 CamA \u00b7 300 s"},
      {{.kind = "dark", .instrument = "CamA", .exposure_seconds = 0.5}, "Darks \u00b7 CamA \u00b7 0.5 s"},
      {{.kind = "bias", .instrument = "CamA", .exposure_seconds = 0.0}, "Bias \u00b7 CamA"},
      {{.kind = "flat", .instrument = "CamA", .filter = "Ha", .night = "2026-08-07"},
       "Flats \u00b7 CamA \u00b7 Ha \u00b7 2026-08-07"},
      {{.kind = "dark_flat"}, "Dark flats"},
      {{.kind = "odd"}, "odd"},
  };
  for (const auto& c : cases) EXPECT_EQ(ui::assistant::set_title(c.need), c.title);

  ui::kit::WorkReporter work;
  BackupTask task(&work);
  // The plan is filled in by hand and handed to show_plan, so the three statuses can be tested
  // without files or a planning run.
  archive_backup::BackupPlan plan{.root = root() / "copy"};
  plan.needs = {{.kind = "dark", .status = "missing", .projects = {"M31"}},
                {.kind = "flat", .status = "short", .frames = 3, .bytes = 3072},
                {.kind = "bias", .status = "ok", .frames = 20, .projects = {"M31", "M33"}}};
  task.show_plan(plan);
  const auto* model = task.needs_model();
  const struct {
    QString verdict;
    QString tone;
    QString needed_by;
  } rows[] = {{"Not in the archive", "danger", "M31"}, {"Fewer than recommended", "warning", "-"},
              {"Complete", "good", "M31, M33"}};
  // Fatal, because the loop below reads three rows by index. They are expected in the order of
  // plan.needs, without sorting by how serious the status is.
  ASSERT_EQ(model->rowCount(), 3);
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(model->data(model->index(row, 1)).toString(), rows[row].verdict);
    EXPECT_EQ(model->data(model->index(row, 1), ui::kit::TONE_ROLE).toString(), rows[row].tone);
    EXPECT_EQ(model->data(model->index(row, 4)).toString(), rows[row].needed_by);
  }
  // 3072 bytes are exactly 3 x 1024.
  EXPECT_EQ(model->data(model->index(1, 3)).toString(), "3 KB");
  EXPECT_FALSE(task.needs_stack()->isHidden());
  // Only the set with status "missing" is counted here, which is why the text says 1 although
  // another set is short.
  EXPECT_TRUE(task.verdict()->text().contains(
      "1 calibration set is not in the archive at all. The lights are copied regardless; the set is listed "
      "below."));
}

TEST_F(AssistantTasksTest, CopyPreviewVerdictsTreeAndNeeds) {
  const int64_t m31 = project("M31");
  // All 250 lights lie directly in one folder, more than the preview names one by one.
  for (int i = 0; i < 250; ++i) light(m31, "m31/l" + std::to_string(i) + ".fits");
  ui::kit::WorkReporter work;
  BackupTask task(&work);
  task.reload();
  task.go_to(2);
  // Lights alone: no calibration set is asked for.
  task.calibration_box()->setChecked(false);

  // Inside a scanned folder: named first, no copy.
  write([&](db::Session& s) {
    // The scan root covers the m31 folder, so a copy written below it would be read in as new
    // frames by a later scan.
    db::ScanRoot r{.storage_location_id = volume_, .relative_path = "m31", .first_scanned_at = "2026-08-08T10:00:00Z",
                   .last_scanned_at = "2026-08-08T10:00:00Z"};
    db::insert(s, r);
  });
  task.root_field()->setText(path_text(disk_ / "m31" / "copy"));
  plan(task, [&] { return task.planning(); });
  // Such a destination still gives a plan and the preview step; the refusal shows there, in the
  // verdict and the disabled button. The chosen folder is stored all the same, as the setting
  // below shows.
  ASSERT_EQ(task.step(), 3);
  EXPECT_TRUE(task.verdict()->text().startsWith("The destination is inside a folder CORVANE scans."))
      << task.verdict()->text().toStdString();
  EXPECT_FALSE(task.forward->isEnabled());
  EXPECT_EQ(task.blocked_reason->text(), "Resolve the problems named in the summary before copying.");
  EXPECT_EQ(platform::settings_store()->value(ui::assistant::BACKUP_ROOT_KEY).toString(),
            path_text(disk_ / "m31" / "copy"));

  // Elsewhere: 250 files in one folder, 200 named.
  task.retreat();
  task.root_field()->setText(path_text(root() / "copy"));
  plan(task, [&] { return task.planning(); });
  ASSERT_TRUE(task.plan());
  EXPECT_TRUE(task.forward->isEnabled());
  ASSERT_EQ(task.plan_tree()->topLevelItemCount(), 1);
  const QTreeWidgetItem* folder = task.plan_tree()->topLevelItem(0);
  EXPECT_EQ(folder->text(1), "250");
  // 200 named files and one closing line make 201 children. The closing line has index 200, and
  // 250 - 200 = 50 files are left for it.
  ASSERT_EQ(folder->childCount(), 201);
  EXPECT_EQ(folder->child(200)->text(0), "\u2026 and 50 more");
  EXPECT_EQ(task.verdict()->text(), "Everything checked. Nothing in the archive is changed by this.");
  EXPECT_TRUE(task.needs_stack()->isHidden());
  task.shutdown();
}

TEST_F(AssistantTasksTest, CopyStoppedDuringAFileFinishesItAndANewPlanCompletesIt) {
  const int64_t m31 = project("M31");
  std::vector<int64_t> frames;
  for (int i = 0; i < 3; ++i) frames.push_back(light(m31, "m31/l" + std::to_string(i) + ".fits", 200000));
  ui::kit::WorkReporter work;
  QSignalSpy finished(&work, &ui::kit::WorkReporter::finished);
  QSignalSpy failed(&work, &ui::kit::WorkReporter::failed);
  BackupTask task(&work);
  task.reload();
  task.go_to(2);
  // Lights alone: no calibration set is asked for.
  task.calibration_box()->setChecked(false);
  task.root_field()->setText(path_text(root() / "copy"));
  plan(task, [&] { return task.planning(); });
  ASSERT_TRUE(task.plan() && task.plan()->can_execute());

  // The copy of the first file waits, half written, until the stop was asked.
  std::latch reached(1);
  std::latch release(1);
  // Counts how often the point is reached, so that only the first file is held up. The hook runs
  // on the thread that copies, hence the atomic counter and the two latches: one tells the test
  // that the copy stands still, the other lets it go on.
  std::atomic<int> partials{0};
  db::fault_points::install([&](std::string_view point) {
    if (point == "partial created" && partials++ == 0) {
      reached.count_down();
      release.wait();
    }
  });
  // Has to be connected before the run starts. The wait for it comes much later, after the copy
  // has been released.
  QSignalSpy changed(&task, &BackupTask::changed);
  task.advance();
  // Blocks this thread without running the event loop. That works because the copy runs on another
  // thread; on this one it would wait for itself.
  reached.wait();
  EXPECT_EQ(task.forward->text(), "Writing\u2026");
  EXPECT_FALSE(task.all_tasks->isEnabled());
  EXPECT_FALSE(task.stop_button()->isHidden());
  // A catalogue write from here is refused while the copy holds the catalogue.
  EXPECT_THROW(write([](db::Session& s) { s.exec("UPDATE project SET name = name"); }), db::CatalogueBusy);
  // The stop is asked while the first file is still held, so the outcome does not depend on
  // timing: one file is finished and two are not attempted.
  task.stop_button()->click();
  EXPECT_FALSE(task.stop_button()->isEnabled());
  EXPECT_EQ(task.status->text(), "Stopping after the current operation\u2026");
  release.count_down();
  ASSERT_TRUE(changed.wait(30000));
  // The hook refers to latches that are locals of this test, so it is removed as soon as the run
  // has ended and before the second copy.
  db::fault_points::clear();

  EXPECT_TRUE(task.status->text().startsWith("Copy stopped safely. 1 file copied and verified. Recorded in "))
      << task.status->text().toStdString();
  EXPECT_TRUE(task.status->text().endsWith("0 already present; 0 omitted; 2 not attempted."));
  EXPECT_TRUE(failed.isEmpty());
  // A stop the user asked for is reported through finished and not through failed, with the same
  // text as the status line.
  ASSERT_FALSE(finished.isEmpty());
  EXPECT_EQ(finished.last()[0].toString(), task.status->text());
  EXPECT_EQ(task.verdict()->text(), "Copy stopped safely. Preview again to copy the remaining files.");
  // The plan is dropped after a stop, because it no longer describes what is left to copy. Going
  // on needs a new preview.
  EXPECT_FALSE(task.plan());
  EXPECT_FALSE(task.forward->isEnabled());
  EXPECT_TRUE(task.blocked_reason->text().isEmpty());
  EXPECT_TRUE(task.stop_button()->isHidden());
  // The file in progress was finished and verified; the next was not started.
  std::vector<fs::path> copied;
  for (const auto& entry : fs::recursive_directory_iterator(root() / "copy")) {
    if (entry.is_regular_file()) copied.push_back(entry.path());
  }
  ASSERT_EQ(copied.size(), 1u);
  // The hook held the file while it was half written, so equal bytes show that it was completed
  // and not published early.
  EXPECT_EQ(bytes_of(copied[0]), bytes_of(disk_ / "m31" / copied[0].filename()));

  task.retreat();
  plan(task, [&] { return task.planning(); });
  ASSERT_TRUE(task.plan());
  // The new plan recognises the file from the stopped run: 1 already present and 2 to copy make
  // the 3 lights.
  EXPECT_EQ(task.plan()->already_present(), 1);
  run(task);
  EXPECT_TRUE(task.status->text().startsWith("2 files copied and verified.")) << task.status->text().toStdString();
  EXPECT_EQ(task.verdict()->text(), "The file copy is complete. Nothing in the archive was changed.");
  task.shutdown();
}

// Calibration the archive never held is a warning about the lights: a copy that wrote and verified
// every file is a success, says so, lists the sets, and its record opens from the window.
TEST_F(AssistantTasksTest, ACopyOfEveryFileIsASuccessWhateverCalibrationTheArchiveLacks) {
  const int64_t m31 = project("M31");
  light(m31, "m31/a.fits");
  light(m31, "m31/b.fits");
  ui::kit::WorkReporter work;
  QSignalSpy finished(&work, &ui::kit::WorkReporter::finished);
  QSignalSpy failed(&work, &ui::kit::WorkReporter::failed);
  BackupTask task(&work);
  QStringList opened;
  // Takes the place of opening the record in another program; the test only collects the path it
  // was given.
  task.set_opener([&opened](const QString& file) { opened << file; });
  task.reload();
  task.go_to(2);
  task.calibration_box()->setChecked(true);
  task.root_field()->setText(path_text(root() / "copy"));
  plan(task, [&] { return task.planning(); });
  ASSERT_TRUE(task.plan());
  const auto missing = static_cast<int64_t>(task.plan()->missing_sets().size());
  // Precondition of the test. The box is ticked and the archive holds lights only, so the plan has
  // to name missing sets; without any, the texts below would prove nothing.
  ASSERT_GT(missing, 0);
  EXPECT_TRUE(task.record_button()->isHidden());
  run(task);
  EXPECT_TRUE(failed.isEmpty()) << failed.value(0).value(1).toString().toStdString();
  ASSERT_FALSE(finished.isEmpty());
  const QString text = task.status->text();
  EXPECT_EQ(finished.last()[0].toString(), text);
  EXPECT_TRUE(text.startsWith("2 files copied and verified. Recorded in ")) << text.toStdString();
  EXPECT_TRUE(text.contains("0 already present; 0 omitted; 0 not attempted. Every file was copied and verified, but "
                            "the lights lack "))
      << text.toStdString();
  EXPECT_FALSE(text.contains("incomplete"));
  EXPECT_TRUE(task.verdict()->text().startsWith("The file copy is complete. Nothing in the archive was changed. "
                                                "Every file was copied and verified"))
      << task.verdict()->text().toStdString();
  EXPECT_TRUE(task.verdict()->text().contains("Darks"));

  // The record the text names opens from the window; the history line calls the copy no failure.
  ASSERT_FALSE(task.record_button()->isHidden());
  task.record_button()->click();
  ASSERT_EQ(opened.size(), 1);
  const fs::path record(opened[0].toStdString());
  EXPECT_TRUE(fs::exists(record));
  EXPECT_TRUE(text.contains(QString::fromStdString(record.filename().string())));
  // The title is built from the record on disk, not from the task, so this checks what the run
  // history will say after a restart as well.
  const QString title = ui::assistant::run_title(manifest::Manifest::open(record));
  EXPECT_TRUE(title.contains("2 files copied")) << title.toStdString();
  EXPECT_TRUE(title.contains("calibration set")) << title.toStdString();
  EXPECT_FALSE(title.contains("copy incomplete")) << title.toStdString();

  // Opening the task again shows what is the case now, not the last run's outcome.
  task.restart();
  EXPECT_TRUE(task.status->text().isEmpty());
  task.shutdown();
}

// Two selected files for one target: the same recorded bytes are copied once; different bytes
// are a conflict that blocks the copy.
TEST_F(AssistantTasksTest, ByteIdenticalSourcesForOneTargetAreCopiedOnce) {
  const struct {
    const char* what;
    bool same;
  } cases[] = {{"same bytes", true}, {"different bytes", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t m31 = project(std::string("M31 ") + c.what);
    const std::string folder = std::string("twice-") + (c.same ? "same" : "other");
    // The files differ only in their folder, a or b. Name, night and project are the same, so both
    // resolve to one target. Each case has its own project, source folder and destination, so the
    // first cannot influence the second.
    catalogued(folder + "/a/frame.fits", "the frame", m31);
    catalogued(folder + "/b/frame.fits", c.same ? "the frame" : "another frame", m31);
    ui::kit::WorkReporter work;
    BackupTask task(&work);
    task.reload();
    task.choose_projects()->setChecked(true);
    task.go_to(1);
    // The catalogue still holds the project of the earlier case, so the selection is narrowed to
    // the one this round made.
    task.set_selection({m31});
    task.go_to(2);
    task.calibration_box()->setChecked(false);
    task.root_field()->setText(path_text(root() / ("copy-" + folder)));
    plan(task, [&] { return task.planning(); });
    ASSERT_TRUE(task.plan());
    EXPECT_EQ(task.plan()->ready_items().size(), 1u);
    // With equal bytes the second file is neither ready nor blocked, because the one copy stands
    // for both. With different bytes one file stays ready and the other is blocked, and that
    // single conflict stops the whole copy.
    EXPECT_EQ(task.plan()->blocked_items().size(), c.same ? 0u : 1u);
    EXPECT_EQ(task.plan()->can_execute(), c.same);
    if (!c.same) {
      EXPECT_TRUE(task.verdict()->text().contains(
          "1 file cannot be written: two selected files resolve to the same target."))
          << task.verdict()->text().toStdString();
    } else {
      run(task);
      EXPECT_TRUE(task.status->text().startsWith("1 file copied and verified.")) << task.status->text().toStdString();
    }
    task.shutdown();
  }
}

TEST_F(AssistantTasksTest, CopyResultsNameFailuresOmissionsAndAPlanningStop) {
  const int64_t m31 = project("M31");
  light(m31, "m31/a.fits");
  light(m31, "m31/b.fits");
  // A light without a night has no place in the copy.
  const int64_t loose = catalogued("m31/loose.fits", "no night", m31, false);
  ui::kit::WorkReporter work;
  QSignalSpy finished(&work, &ui::kit::WorkReporter::finished);
  QSignalSpy failed(&work, &ui::kit::WorkReporter::failed);
  BackupTask task(&work);
  task.reload();
  task.go_to(2);
  // Lights alone: no calibration set is asked for.
  task.calibration_box()->setChecked(false);
  task.root_field()->setText(path_text(root() / "copy"));

  // A stop asked while planning throws the plan away.
  task.start_planning();
  // No event is processed between the start and the stop, so the result of planning cannot have
  // reached the task yet.
  task.stop();
  wait_until([&] { return !task.planning(); });
  EXPECT_EQ(task.step(), 2);
  EXPECT_FALSE(task.plan());
  EXPECT_EQ(task.status->text(), "Planning stopped. No files were written.");
  ASSERT_FALSE(finished.isEmpty());
  EXPECT_EQ(finished.last()[0].toString(), "Planning stopped. No files were written.");

  plan(task, [&] { return task.planning(); });
  ASSERT_TRUE(task.plan());
  ASSERT_EQ(task.plan()->unplaceable_items().size(), 1u);
  EXPECT_TRUE(task.verdict()->text().startsWith("1 frame has no place in the copy and stays where it is: "))
      << task.verdict()->text().toStdString();
  EXPECT_TRUE(task.forward->isEnabled());
  // One of the two ready files disappears before the copy reaches it.
  const std::string kept = bytes_of(disk_ / "m31/b.fits");
  fs::remove(disk_ / "m31/b.fits");
  run(task);
  const QString message = task.status->text();
  EXPECT_TRUE(message.startsWith("1 file copied and verified. Recorded in ")) << message.toStdString();
  EXPECT_TRUE(message.contains(". 1 could not be written; that file names it and why. ")) << message.toStdString();
  // The three lights split up as follows: a.fits is copied, b.fits cannot be written, and the
  // frame without a night is omitted. The run went through its whole list, so nothing counts as
  // not attempted.
  EXPECT_TRUE(message.endsWith("0 already present; 1 omitted; 0 not attempted.")) << message.toStdString();
  ASSERT_FALSE(failed.isEmpty());
  EXPECT_EQ(failed.last()[0].toString(), "Copy incomplete");
  EXPECT_EQ(failed.last()[1].toString(), message);
  EXPECT_EQ(task.verdict()->text(),
            "The copy is incomplete. Review the recorded failures and omitted files, then plan the remaining work "
            "again.");

  // Every ready file copied, the unplaceable frame still omitted: incomplete all the same.
  std::ofstream(disk_ / "m31/b.fits", std::ios::binary) << kept;
  task.retreat();
  plan(task, [&] { return task.planning(); });
  // Earlier runs already filled the spy, so the check below compares with this count and not with
  // 1.
  const auto failures = failed.size();
  run(task);
  EXPECT_TRUE(task.status->text().endsWith("1 already present; 1 omitted; 0 not attempted."))
      << task.status->text().toStdString();
  ASSERT_EQ(failed.size(), failures + 1);
  EXPECT_EQ(failed.last()[0].toString(), "Copy incomplete");

  // Everything already there: nothing left to write.
  forget(loose);
  task.retreat();
  plan(task, [&] { return task.planning(); });
  EXPECT_EQ(task.verdict()->text(), "There is nothing left to write to this destination.");
  EXPECT_FALSE(task.forward->isEnabled());
  task.shutdown();
}

// --- Clear out duplicates --------------------------------------------------------------------

TEST_F(AssistantTasksTest, DuplicatesFindingSelectionAndAVanishedGroup) {
  ui::kit::WorkReporter work;
  QSignalSpy failed(&work, &ui::kit::WorkReporter::failed);
  DuplicatesTask task(&work);
  task.reload();
  EXPECT_EQ(figures(*task.finding_metrics()),
            (QStringList{"DUPLICATE GROUPS=0", "SURPLUS COPIES=0", "SPACE ACCOUNTED=0 B", "ON VOLUMES=0"}));
  EXPECT_EQ(qobject_cast<ui::kit::EmptyState*>(task.finding_stack()->currentWidget())->title_label()->text(), "No duplicates");
  EXPECT_FALSE(task.forward->isEnabled());
  EXPECT_EQ(task.blocked_reason->text(), "Select at least one set of duplicate files.");

  catalogued("a/one.fits", "same bytes");
  const int64_t surplus = catalogued("b/one.fits", "same bytes");
  task.reload();
  ASSERT_EQ(task.groups().size(), 1u);
  // "same bytes" is 10 bytes long. One copy of the two stays, so one is surplus and accounts for
  // 10 B.
  EXPECT_EQ(figures(*task.finding_metrics()),
            (QStringList{"DUPLICATE GROUPS=1", "SURPLUS COPIES=1", "SPACE ACCOUNTED=10 B", "ON VOLUMES=1"}));
  task.select({task.groups()[0].key});
  EXPECT_EQ(task.total_line()->text(), "1 group selected: 1 surplus copy, 10 B.");
  EXPECT_TRUE(task.forward->isEnabled());

  // Gone before the check: the check fails and the task stays.
  forget(surplus);
  task.advance();
  task.root_field()->setText(path_text(disk_ / "parked"));
  plan(task, [&] { return task.planning(); });
  EXPECT_EQ(task.step(), 1);
  EXPECT_EQ(task.status->text(), "The move could not be worked out.");
  ASSERT_FALSE(failed.isEmpty());
  EXPECT_EQ(failed.last()[0].toString(), "Clear out duplicates");
  EXPECT_EQ(failed.last()[1].toString(), "no duplicate group selected");
  // The button stays usable after the failure, so the user can try again without starting over.
  EXPECT_TRUE(task.forward->isEnabled());

  // A rescan that removed the group unticks it.
  task.reload();
  // The selection is held by group key, so a key that is no longer among the groups has to leave
  // it on reload.
  EXPECT_TRUE(task.selected().empty());
  task.go_to(0);
  EXPECT_FALSE(task.forward->isEnabled());
  task.shutdown();
}

TEST_F(AssistantTasksTest, DuplicatesSameDrivePlanBusyLockAndMove) {
  catalogued("a/one.fits", "same bytes");
  catalogued("b/one.fits", "same bytes");
  ui::kit::WorkReporter work;
  QSignalSpy failed(&work, &ui::kit::WorkReporter::failed);
  DuplicatesTask task(&work);
  task.reload();
  task.select({task.groups()[0].key});
  task.advance();
  task.root_field()->setText(path_text(disk_ / "parked"));

  // Calls advance directly instead of plan(), because the state while planning runs is what is
  // checked next. The button is disabled then, but no reason is shown, since there is nothing for
  // the user to put right.
  task.advance();
  EXPECT_TRUE(task.planning());
  EXPECT_EQ(task.status->text(), "Working out what would move\u2026");
  EXPECT_FALSE(task.forward->isEnabled());
  EXPECT_TRUE(task.blocked_reason->isHidden());
  EXPECT_FALSE(task.back->isEnabled());
  wait_until([&] { return !task.planning(); });
  ASSERT_EQ(task.step(), 2);
  EXPECT_EQ(task.verdict()->text(),
            "For each move, both copies must still match the reviewed content hash. A missing, changed or unreadable "
            "copy blocks that move. The destination is on the same drive as the copies, so this tidies the archive "
            "but gives its volume no space back.");
  // The 10 B are still given as the total size although nothing is freed, because parked lies on
  // the same volume as the copies.
  EXPECT_EQ(figures(*task.plan_metrics()),
            (QStringList{"FILES=1", "TOTAL SIZE=10 B", "GROUPS=1", "FREES THE ARCHIVE=no"}));
  EXPECT_TRUE(task.status->text().startsWith("1 file (10 B) into ")) << task.status->text().toStdString();
  EXPECT_EQ(task.item_model()->data(task.item_model()->index(0, 0)).toString(), "one.fits");
  // "Goes to" names the folder below the destination; its tool tip the whole place.
  EXPECT_EQ(task.item_model()->data(task.item_model()->index(0, 1)).toString(), "Disk/b");
  EXPECT_EQ(task.item_model()->data(task.item_model()->index(0, 1), Qt::ToolTipRole).toString(),
            path_text(disk_ / "parked" / "Disk" / "b" / "one.fits"));
  EXPECT_EQ(task.item_model()->data(task.item_model()->index(0, 3)).toString(), "-");
  EXPECT_TRUE(task.forward->isEnabled());
  EXPECT_EQ(platform::settings_store()->value(ui::assistant::DUPLICATES_ROOT_KEY).toString(),
            path_text(disk_ / "parked"));

  {
    // While this object lives, the move cannot get hold of the file operations and has to refuse.
    // It is released at the end of the block, before the move is tried again.
    const file_operations::Held held = file_operations::hold();
    task.advance();
    wait_until([&] { return !task.moving(); });
  }
  EXPECT_EQ(task.status->text(),
            "Another file operation, or the check of an interrupted one, is already running. Wait for it to finish, "
            "then try again.");
  ASSERT_FALSE(failed.isEmpty());
  EXPECT_EQ(failed.last()[0].toString(), "Clear out duplicates");
  EXPECT_TRUE(fs::exists(disk_ / "b/one.fits"));
  // A refusal before anything moved leaves the plan valid, so the same plan can be run below
  // without checking again.
  ASSERT_TRUE(task.has_plan());
  EXPECT_TRUE(task.forward->isEnabled());

  run(task);
  EXPECT_FALSE(fs::exists(disk_ / "b/one.fits"));
  EXPECT_TRUE(fs::exists(disk_ / "a/one.fits"));
  // After the move the finding is refreshed. The group is gone because one of its two copies has
  // been parked, and no reason is shown for the disabled button.
  EXPECT_TRUE(task.groups().empty());
  EXPECT_FALSE(task.forward->isEnabled());
  EXPECT_TRUE(task.blocked_reason->text().isEmpty());
  task.shutdown();
}

TEST_F(AssistantTasksTest, DuplicatesGuardRefusalIsReportedAsAFailure) {
  catalogued("a/one.fits", "same bytes");
  catalogued("b/one.fits", "same bytes");
  ui::kit::WorkReporter work;
  QSignalSpy failed(&work, &ui::kit::WorkReporter::failed);
  DuplicatesTask task(&work);
  task.reload();
  task.select({task.groups()[0].key});
  task.advance();
  task.root_field()->setText(path_text(disk_ / "parked"));
  plan(task, [&] { return task.planning(); });
  ASSERT_TRUE(task.has_plan() && task.plan_view()->can_execute);
  // The copy that stays changed since the plan was reviewed.
  std::ofstream(disk_ / "a/one.fits", std::ios::binary) << "other byte";
  run(task);
  // With the staying copy altered, the surplus file may be the last one with the original bytes,
  // so it must not be moved.
  EXPECT_TRUE(fs::exists(disk_ / "b/one.fits"));
  ASSERT_FALSE(failed.isEmpty());
  EXPECT_EQ(failed.last()[0].toString(), "Clear out duplicates");
  EXPECT_TRUE(failed.last()[1].toString().contains("one.fits")) << failed.last()[1].toString().toStdString();
  EXPECT_EQ(task.verdict()->text(), task.status->text());
  task.shutdown();
}

// --- Free up space ----------------------------------------------------------------------------

TEST_F(AssistantTasksTest, OffloadFindingPlanAndAVanishedRun) {
  // Unfinished: no master, so nothing is offered, yet its output counts in the archive total.
  artifact("Astro/M33/pi/calibrated/x_c.xisf", "calibrated", 2048);
  ui::kit::WorkReporter work;
  QSignalSpy failed(&work, &ui::kit::WorkReporter::failed);
  OffloadTask task(&work);
  task.reload();
  // The 2048 bytes count as processing output, shown as 2 KB, but without a master the run is not
  // finished and none of it is offered.
  EXPECT_EQ(figures(*task.finding_metrics()),
            (QStringList{"FINISHED RUNS=0", "WORKING COPIES=0", "CAN BE FREED=0 B", "PROCESSING OUTPUT IN TOTAL=2 KB"}));
  EXPECT_EQ(qobject_cast<ui::kit::EmptyState*>(task.finding_stack()->currentWidget())->title_label()->text(),
            "Nothing to free up");
  EXPECT_EQ(task.blocked_reason->text(), "Select at least one finished run.");

  finished_run("Astro/M31/pi");
  task.reload();
  ASSERT_EQ(task.groups().size(), 1u);
  EXPECT_EQ(task.finding_model()->data(task.finding_model()->index(0, 0)).toString(), "-");
  EXPECT_EQ(task.finding_model()->data(task.finding_model()->index(0, 2)).toString(), "masterLight.xisf");
  task.select({task.groups()[0].key});
  // 300 + 500 bytes from finished_run(); the master is not among the files to move.
  EXPECT_EQ(task.total_line()->text(), "1 run selected: 2 files, 800 B.");

  task.advance();
  task.root_field()->setText(path_text(disk_ / "parked"));
  plan(task, [&] { return task.planning(); });
  ASSERT_EQ(task.step(), 2);
  // The same selection shows 0 B here and 800 B in the test that moves it to another file system,
  // because a move within one drive frees nothing.
  EXPECT_EQ(figures(*task.plan_metrics()), (QStringList{"FILES=2", "VOLUME=0 B", "RUNS=1", "FREES THE ARCHIVE=no"}));
  EXPECT_EQ(task.verdict()->text(),
            "The destination is on the same drive as the files, so this tidies the archive but gives it no space back.");
  EXPECT_TRUE(task.forward->isEnabled());
  run(task);
  // Below the destination the path starts at M31; the leading Astro folder is left out. The master
  // keeps its old place.
  EXPECT_TRUE(fs::exists(disk_ / "parked/M31/pi/calibrated/Light_BIN-1/a_c.xisf"));
  EXPECT_TRUE(fs::exists(disk_ / "Astro/M31/pi/master/masterLight.xisf"));

  // A run that left the finding before the check.
  finished_run("Astro/M42/pi");
  task.reload();
  std::set<std::string> m42;
  // Looks the group up by its run folder, so the test does not depend on the order of the groups
  // or on what else is listed.
  for (const auto& group : task.groups()) {
    if (group.run == "Astro/M42/pi") m42.insert(group.key);
  }
  ASSERT_EQ(m42.size(), 1u);
  task.select(m42);
  // Takes the run out of the finding in the catalogue alone. The task is not reloaded, so it still
  // holds the key as selected, and the check has to discover that nothing is left of it.
  write([&](db::Session& s) { s.exec("UPDATE pipeline_artifact SET described_at = NULL WHERE relative_path LIKE ?", {std::string("Astro/M42/%")}); });
  // The destination typed earlier is still in the field, so planning can start from this step
  // straight away.
  task.go_to(1);
  plan(task, [&] { return task.planning(); });
  // A failed check keeps the task on the destination step, as it does for duplicates.
  EXPECT_EQ(task.step(), 1);
  ASSERT_FALSE(failed.isEmpty());
  EXPECT_EQ(failed.last()[0].toString(), "Free up space");
  EXPECT_EQ(failed.last()[1].toString(), "no stacking run selected");
  task.shutdown();
}

// Both moves onto a memory file system from the Assistant page, listed there and undone there.
TEST_F(AssistantTasksTest, MovedOffTheArchiveListedAndUndoneFromThePage) {
  // The test mounts a file system, so it goes on only inside a private namespace, where the mount
  // does not touch the rest of the machine.
  if (!test::in_private_namespace()) return;
  mount_offsite();
  catalogued("a/one.fits", "same bytes");
  catalogued("b/one.fits", "same bytes");
  finished_run("Astro/M31/pi");
  ui::assistant::OrganisePage page;
  page.reload();
  ASSERT_EQ(page.chooser()->cards().size(), 4u);

  page.open_task(ui::assistant::TASK_OFFLOAD);
  auto* offload = qobject_cast<OffloadTask*>(page.current_task());
  // Fatal, because a cast to the wrong type gives null and the next line would use it.
  ASSERT_NE(offload, nullptr);
  offload->select({offload->groups()[0].key});
  offload->advance();
  offload->root_field()->setText(path_text(offsite_ / "runs"));
  plan(*offload, [&] { return offload->planning(); });
  EXPECT_EQ(offload->verdict()->text(),
            "Checked. The masters and every raw frame stay exactly where they are, and this move can be undone.");
  EXPECT_EQ(figures(*offload->plan_metrics()),
            (QStringList{"FILES=2", "VOLUME=800 B", "RUNS=1", "FREES THE ARCHIVE=yes"}));
  run(*offload);

  page.open_task(ui::assistant::TASK_DUPLICATES);
  auto* duplicates = qobject_cast<DuplicatesTask*>(page.current_task());
  duplicates->select({duplicates->groups()[0].key});
  duplicates->advance();
  duplicates->root_field()->setText(path_text(offsite_ / "copies"));
  plan(*duplicates, [&] { return duplicates->planning(); });
  // Only the end is compared, since the verdict of this task begins with a sentence about both
  // copies having to match their hash.
  EXPECT_TRUE(duplicates->verdict()->text().endsWith(
      "Checked. The first copy of every file stays exactly where it is, nothing is deleted, and this move can be "
      "undone."));
  run(*duplicates);
  EXPECT_FALSE(fs::exists(disk_ / "b/one.fits"));
  EXPECT_FALSE(fs::exists(disk_ / "Astro/M31/pi/calibrated/Light_BIN-1/a_c.xisf"));

  // Leaves the task for the page with the run history, where each of the two moves is listed with
  // its own Undo.
  duplicates->all_tasks->click();
  auto undos = page.history_rows()->findChildren<QPushButton*>("historyUndo");
  ASSERT_EQ(undos.size(), 2);
  {
    // The undo asks for confirmation in a message box. The object has to live until both undos are
    // over.
    Answers answers("Yes");
    undos[0]->click();
    wait_until([&page] { return !page.undoing(); });
    // The button is looked up again instead of taken from the old list, as the history may have
    // been rebuilt by then. The run already undone no longer offers one, so the first button found
    // belongs to the other run.
    page.history_rows()->findChildren<QPushButton*>("historyUndo")[0]->click();
    wait_until([&page] { return !page.undoing(); });
  }
  EXPECT_TRUE(fs::exists(disk_ / "b/one.fits"));
  EXPECT_TRUE(fs::exists(disk_ / "Astro/M31/pi/calibrated/Light_BIN-1/a_c.xisf"));
  page.shutdown();
}

// The real task in a second process, killed during its move: the check of unfinished runs
// settles it on the next start, every file and row is still there, and the run keeps its Undo.
TEST_F(AssistantTasksTest, AKilledDuplicatesMoveIsSettledAndListedWithItsUndo) {
  std::map<std::string, std::string> contents;
  // Three duplicate pairs, so the run still has work left when it is stopped at its second file.
  for (int i = 0; i < 3; ++i) {
    const std::string content = "twice " + std::to_string(i);
    catalogued("a/" + std::to_string(i) + ".fits", content);
    catalogued("b/" + std::to_string(i) + ".fits", content);
    contents[std::to_string(i) + ".fits"] = content;
  }
  const auto rows = [&] {
    return write([](db::Session& s) { return s.query("SELECT COUNT(*) FROM frame")[0].integer(0); });
  };
  const int64_t before = rows();
  const fs::path parked = disk_ / "parked";
  // Closes the catalogue in this process before the second one opens it.
  db::reset();
  {
    // The helper works on the same data folder and halts when the named point is reached for the
    // second time. Its first line reports that, so the kill comes at a known place and not at a
    // random moment.
    test::Helper helper(QString::fromUtf8(CORVANE_ASSISTANT_HELPER),
                        {"duplicates-stops", path_text(paths::data_dir()), path_text(parked), "intent flushed", "2"});
    ASSERT_EQ(helper.first_line(), "at intent flushed");
    helper.kill();
  }

  ui::assistant::OrganisePage page;
  page.reload();
  // Connected before the check starts, so that the wait below sees its end.
  QSignalSpy checked(page.check_controller(), &ui::fileops::ReconcileController::finished);
  page.check_runs();
  ASSERT_TRUE(checked.wait(30000));
  EXPECT_EQ(rows(), before);
  // Every surplus copy is in one of its two places, whole.
  for (const auto& [name, content] : contents) {
    // The comparison takes in the content, so a half-written file does not count as being there. A
    // copy may be at home or parked, depending on how far the run had come; being in neither place
    // would mean that data was lost.
    const bool home = fs::exists(disk_ / "b" / name) && bytes_of(disk_ / "b" / name) == content;
    bool away = false;
    if (fs::exists(parked)) {
      for (const auto& entry : fs::recursive_directory_iterator(parked)) {
        away = away || (entry.path().filename() == name && bytes_of(entry.path()) == content);
      }
    }
    EXPECT_TRUE(home || away) << name;
    // The copies in a are the ones that stay, so they have to be untouched wherever the run was
    // stopped.
    EXPECT_EQ(bytes_of(disk_ / "a" / name), content) << name;
  }
  const auto undos = page.history_rows()->findChildren<QPushButton*>("historyUndo");
  // The killed run has to be listed once and stay undoable, just like a run that ended normally.
  ASSERT_EQ(undos.size(), 1);
  EXPECT_TRUE(undos[0]->isEnabled());
  {
    Answers answers("Yes");
    undos[0]->click();
    wait_until([&page] { return !page.undoing(); });
  }
  for (const auto& [name, content] : contents) EXPECT_EQ(bytes_of(disk_ / "b" / name), content) << name;
  page.shutdown();
}

TEST_F(AssistantTasksTest, SpeaksGerman) {
  // Set before the tasks are built, since they take their texts while being constructed. The
  // object keeps German in force until the end of the test.
  test::InLanguage german("de");
  ui::kit::WorkReporter work;
  BackupTask backup(&work);
  DuplicatesTask duplicates(&work);
  OffloadTask offload(&work);
  EXPECT_EQ(backup.header->label->text(), "Projektdaten kopieren");
  EXPECT_EQ(duplicates.header->label->text(), "Duplikate aussortieren");
  EXPECT_EQ(offload.header->label->text(), "Platz schaffen");
  EXPECT_EQ(backup.stop_button()->text(), "Sicher anhalten");
}

// --- Gallery -----------------------------------------------------------------------------------

TEST_F(AssistantTasksTest, Gallery) {
  ASSERT_TRUE(QDir().mkpath(test::GALLERY));
  const int64_t m31 = project("M31");
  const int64_t ngc = project("NGC 7000");
  for (int i = 0; i < 4; ++i) light(m31, "Projects/M31/l" + std::to_string(i) + ".fits", 4000);
  for (int i = 0; i < 2; ++i) light(ngc, "Projects/NGC 7000/l" + std::to_string(i) + ".fits", 9000);
  catalogued("capture/dup.fits", "same bytes");
  catalogued("capture/again/dup.fits", "same bytes");
  finished_run("Astro/M31/pi");
  for (const char* language : {"en", "de"}) {
    // Filled only for "de"; it ends with this round of the loop and so covers both colour modes.
    std::optional<test::InLanguage> german;
    if (std::string(language) == "de") german.emplace("de");
    for (const char* mode : {"light", "dark"}) {
      apply(QString::fromLatin1(mode));
      // Created before the tasks, so that warnings from building and drawing them are collected as
      // well.
      test::WarningCollector warnings;
      // A fatal assertion here leaves only the lambda, so a picture that fails is reported and the
      // rest are still taken. The names read like assistant-copy-scope-en-light.
      const auto shot = [&](QWidget& widget, const char* name) {
        ASSERT_TRUE(test::shot(widget, QStringLiteral("assistant-%1-%2-%3").arg(name, language, mode)));
      };
      ui::kit::WorkReporter work;
      {
        BackupTask task(&work);
        task.resize(1180, 820);
        task.show();
        task.reload();
        shot(task, "copy-scope");
        task.choose_projects()->setChecked(true);
        task.advance();
        task.set_selection({m31});
        shot(task, "copy-projects");
        task.advance();
        // Each language and mode gets a destination of its own. With a shared one, the second
        // round would find the files already there and have nothing to copy, and its pictures
        // would look different.
        task.root_field()->setText(path_text(root() / ("copy-" + std::string(language) + mode)));
        shot(task, "copy-shape");
        plan(task, [&] { return task.planning(); });
        task.plan_tree()->expandAll();
        shot(task, "copy-preview");
        run(task);
        shot(task, "copy-result");
        task.shutdown();
      }
      // These two tasks stop at the summary and move nothing, so the duplicates and the finished
      // run are still there for the next language and mode.
      for (bool offload : {false, true}) {
        std::unique_ptr<ParkingTask> task;
        if (offload) {
          task = std::make_unique<OffloadTask>(&work);
        } else {
          task = std::make_unique<DuplicatesTask>(&work);
        }
        const char* name = offload ? "offload" : "duplicates";
        task->resize(1180, 820);
        task->show();
        task->reload();
        std::set<std::string> every;
        if (offload) {
          // groups() is called through the concrete type, because the common pointer is a
          // ParkingTask. The cast relies on the same flag that chose the type above.
          for (const auto& g : static_cast<OffloadTask&>(*task).groups()) every.insert(g.key);
        } else {
          for (const auto& g : static_cast<DuplicatesTask&>(*task).groups()) every.insert(g.key);
        }
        task->select(every);
        shot(*task, (std::string(name) + "-finding").c_str());
        task->advance();
        task->root_field()->setText(path_text(disk_ / "Scans"));
        shot(*task, (std::string(name) + "-destination").c_str());
        plan(*task, [&] { return task->planning(); });
        shot(*task, (std::string(name) + "-summary").c_str());
        // Ends the task's work before the pointer goes out of scope and destroys it.
        task->shutdown();
      }
      EXPECT_TRUE(test::complaints(warnings).isEmpty()) << test::complaints(warnings).join("\n").toStdString();
    }
  }
}

}  // namespace
