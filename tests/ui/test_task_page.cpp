/*
 * Runs the task management page, its details windows and the status button against a
 * TaskController and a database, after checking the plain rules for areas, stopping and reports.
 * Tasks reach the page in two ways: submitted ones appear in the upper table while they are live,
 * and summaries saved to the history are loaded in pages into the lower one. Work held at a gate
 * stays running, and an exclusive catalogue claim keeps later tasks queued behind it. Since loads,
 * saves and state changes finish later, the tests wait for a condition before checking its
 * effects. Two tests also write pictures to the gallery directory.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <map>

#include "db/session.hpp"
#include "ui/task_ui_support.hpp"
#include "ui/theme_support.hpp"
#include "ui/tasks/task_page.hpp"
#include "ui/tasks/task_status_button.hpp"

using namespace corvane;
using namespace corvane::test;
using corvane::ui::tasks::area_for;
using corvane::ui::tasks::can_stop;
using corvane::ui::tasks::report_supported;
using corvane::ui::tasks::TaskDetails;
using corvane::ui::tasks::TaskManagementPage;
using corvane::ui::tasks::TaskStatusButton;

namespace {

const QString GALLERY = QStringLiteral(CORVANE_GALLERY_DIR);
const QString CANNOT_STOP = "This task cannot be stopped at this stage.";

// The outcome is captured by copy because the work runs after this function has returned. Such a
// task ends as soon as it is started, so it stays visible as queued only while something blocks
// it.
CallableAdapter* returning(Outcome outcome) {
  return new CallableAdapter([outcome](const Context&) { return outcome; });
}

// Uses the position in the model as the table row, so the table must show the model unsorted and
// unfiltered. The ASSERT ends only this helper; the calling test carries on after an unknown id.
void select_row(ui::kit::RecordTableView* table, const task_model::TaskModel& model, const std::string& id) {
  const auto& rows = model.rows();
  const auto found = std::ranges::find_if(rows, [&](const Snapshot& row) { return row.id == id; });
  ASSERT_NE(found, rows.end()) << id;
  table->selectRow(static_cast<int>(found - rows.begin()));
}

std::vector<std::string> codes(const std::vector<tasks::Block>& blocks) {
  std::vector<std::string> out;
  for (const auto& block : blocks) out.push_back(block.code);
  return out;
}

// Wrapped labels given less height than their lines need at their drawn width.
QStringList clipped_labels(QWidget& root) {
  QStringList out;
  for (QLabel* l : root.findChildren<QLabel*>()) {
    // Hidden labels and those without a width have no meaningful line count. Visibility is judged
    // relative to the root, so the root itself need not be on screen.
    if (!l->isVisibleTo(&root) || !l->wordWrap() || l->width() <= 0) continue;
    // A label drawn 200 wide whose text needs 48 in height but gets 32 is reported, by its first
    // 50 characters.
    if (l->height() < l->heightForWidth(l->width())) out.append(l->text().left(50));
  }
  return out;
}

// Laying out one level can post a new layout request for another, so a single pass may leave
// nested widgets at old sizes. Three rounds let such requests work through before anything is
// measured or drawn.
void settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  }
}

}  // namespace

using TaskPage = TaskUiTest;

TEST(TaskPageRules, AreaFollowsTheKindNeverTheScope) {
  // The exact kind is considered before its family: "catalogue.scan" gives "folders", although
  // "catalogue.hash" and the bare "catalogue" give "safety". A family must match as a whole word,
  // so "catalogues.scan" has no area despite the shared beginning.
  const std::pair<std::string, std::optional<QString>> cases[] = {
      {"catalogue.scan", "folders"},
      {"catalogue.hash", "safety"},
      {"catalogue.snapshot", "safety"},
      {"backup.create", "backups"},
      {"backup.report-export", "backups"},
      {"scan.night", "nights"},
      {"import", "nights"},
      {"hash", "safety"},
      {"assessment.run", "projects"},
      {"tidy.plan", std::nullopt},
      {"catalogue", "safety"},
      {"catalogues.scan", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [kind, area] : cases) EXPECT_EQ(area_for(kind), area) << kind;
}

TEST(TaskPageRules, StoppingAndReports) {
  auto task = [](State state, bool cancellable, bool finish_on_shutdown, std::optional<std::string> reference = {}) {
    Snapshot s{.id = tasks::new_token(),
               .spec = Spec({.kind = "backup.create",
                             .scope = "/backup",
                             .cancellable = cancellable,
                             .finish_on_shutdown = finish_on_shutdown}),
               .state = state};
    // Only an ended task carries a result, so a reference passed for a live state is dropped here.
    if (tasks::is_terminal(state)) s.result = Result(state, std::move(reference));
    return s;
  };
  struct Case {
    Snapshot task;
    bool stop;
  };
  // A queued task can be removed even if it is not cancellable, because its work has not begun;
  // finish_on_shutdown is what forbids it. Once running, cancellable decides. Stopping, finishing
  // and failed tasks refuse even with cancellable set.
  const Case stops[] = {
      {task(State::QUEUED, true, false), true},     {task(State::QUEUED, false, false), true},
      {task(State::QUEUED, true, true), false},     {task(State::RUNNING, true, false), true},
      {task(State::RUNNING, false, false), false},  {task(State::STOPPING, true, false), false},
      {task(State::FINISHING, true, false), false}, {task(State::FAILED, true, false), false},
  };
  for (const Case& c : stops) EXPECT_EQ(can_stop(c.task), c.stop) << tasks::to_text(c.task.state);

  // Support depends on the form of the reference, not on success: a failed task with a run
  // reference qualifies. The accepted ones are a run prefix and 32 lower-case hex digits; the same
  // digits in capitals, a file path or no reference at all are refused.
  const std::string run = "backup-run:0123456789abcdef0123456789abcdef";
  EXPECT_TRUE(report_supported(task(State::SUCCEEDED, true, false, run)));
  EXPECT_TRUE(report_supported(task(State::FAILED, true, false, "recovery-run:0123456789abcdef0123456789abcdef")));
  EXPECT_FALSE(report_supported(task(State::SUCCEEDED, true, false, "/exports/report.html")));
  EXPECT_FALSE(report_supported(task(State::SUCCEEDED, true, false, "backup-run:0123456789ABCDEF0123456789ABCDEF")));
  EXPECT_FALSE(report_supported(task(State::SUCCEEDED, true, false)));
  EXPECT_FALSE(report_supported(task(State::RUNNING, true, false)));
}

TEST_F(TaskPage, QueuedTasksOfferRemovalUnlessTheyMustFinish) {
  TaskController& rt = ready_runtime();
  Gate& work = gate();
  // The exclusive claim is held until the gate opens, which keeps the next two tasks queued for
  // the whole test.
  const std::string holder =
      running(rt, spec("catalogue.snapshot", "/archive/maintenance", {EXCLUSIVE_CATALOGUE}), work);
  const std::string plain = rt.submit(spec("catalogue.scan", "/archive/m31"), returning(Result()));
  const std::string kept = rt.submit(
      Spec({.kind = "catalogue.hash", .scope = "/archive/m42", .finish_on_shutdown = true}), returning(Result()));
  // Waiting for both block codes first means the page starts from a settled queue, and the texts
  // checked below cannot depend on how far scheduling has got.
  ASSERT_TRUE(wait_until([&] {
    return codes(rt.waiting_reasons(plain)) == std::vector<std::string>{"resource"} &&
           codes(rt.waiting_reasons(kept)) == std::vector<std::string>{"resource"};
  }));

  TaskManagementPage page(&rt);
  ASSERT_EQ(page.upper_model->rowCount(), 3);
  EXPECT_TRUE(page.upper_empty->isHidden());
  // No row is selected yet, so the button has no task to act on.
  EXPECT_FALSE(page.stop->isEnabled());

  select_row(page.upper_table, *page.upper_model, plain);
  EXPECT_EQ(page.stop->text(), "Remove from queue");
  EXPECT_TRUE(page.stop->isEnabled());
  EXPECT_TRUE(page.stop_reason->isHidden());
  EXPECT_EQ(page.wait_notice->reason->text(), "Catalogue maintenance is in use by /archive/maintenance.");
  EXPECT_EQ(page.wait_notice->task_id().toStdString(), holder);
  EXPECT_TRUE(page.upper_details->isEnabled());
  EXPECT_TRUE(page.upper_area->isEnabled());

  // The button is worded by the state, but enabled by the stopping rule: this task is queued like
  // the previous one, yet finish_on_shutdown keeps it in the queue and the reason line explains
  // why.
  select_row(page.upper_table, *page.upper_model, kept);
  EXPECT_EQ(page.stop->text(), "Remove from queue");
  EXPECT_FALSE(page.stop->isEnabled());
  EXPECT_FALSE(page.stop_reason->isHidden());
  EXPECT_EQ(page.stop_reason->text(), CANNOT_STOP);

  select_row(page.upper_table, *page.upper_model, holder);
  EXPECT_EQ(page.stop->text(), "Stop");
  EXPECT_TRUE(page.stop->isEnabled());
  EXPECT_TRUE(page.wait_notice->isHidden());

  // The link of the wait notice opens the holder's details.
  select_row(page.upper_table, *page.upper_model, plain);
  page.wait_notice->link->click();
  ASSERT_NE(page.details(QString::fromStdString(holder)), nullptr);

  // Acts on the selected row, which is the plain task again. It is cancelled while the holder
  // still runs, so removal does not wait for the claim; the upper table drops from 3 rows to 2.
  page.stop->click();
  ASSERT_TRUE(wait_until([&] { return rt.registry().at(plain).state == State::CANCELLED; }));
  EXPECT_EQ(page.upper_model->rowCount(), 2);
  work.open();
}

// How many summaries are stored beforehand, and whether a second page must then be offered.
struct HistoryCase {
  int stored;
  bool more;
};

class HistoryPages : public TaskUiTest, public ::testing::WithParamInterface<HistoryCase> {};

TEST_P(HistoryPages, ShowThirtyAndKnowWhetherMoreExist) {
  const HistoryCase c = GetParam();
  task_history::History history(engine);
  // Saved before the page exists, so that its first load already finds all of them.
  for (int i = 0; i < c.stored; ++i) history.save(finished("catalogue.scan", "/archive/night-" + std::to_string(i)));
  TaskController& rt = ready_runtime();
  TaskManagementPage page(&rt);
  // A page built on a ready runtime asks for the history at once, and refreshing stays disabled
  // until the answer arrives.
  ASSERT_TRUE(page.history_outstanding());
  EXPECT_FALSE(page.refresh_results->isEnabled());
  ASSERT_TRUE(wait_until([&] { return !page.history_outstanding(); }));
  EXPECT_EQ(page.lower_model->rowCount(), 30);
  // A full page alone does not prove that more exist: 30 stored summaries fill it with nothing
  // behind them, while 31 leave one for the next page.
  EXPECT_EQ(page.next_results->isEnabled(), c.more);
  EXPECT_FALSE(page.previous_results->isEnabled());
  EXPECT_TRUE(page.refresh_results->isEnabled());
  EXPECT_TRUE(page.lower_empty->isHidden());

  // An answer to any other request is dropped.
  emit rt.history_loaded(0, {});
  // The emitted answer was empty, so a page that accepted it would have lost its 30 rows.
  EXPECT_EQ(page.lower_model->rowCount(), 30);

  // Only the case with 31 goes on: the second page starts at offset 30 and holds 31 - 30 = 1 row,
  // which allows going back but no further forward.
  if (!c.more) return;
  page.next_results->click();
  EXPECT_FALSE(page.next_results->isEnabled());  // no paging while a load is outstanding
  ASSERT_TRUE(wait_until([&] { return !page.history_outstanding(); }));
  EXPECT_EQ(page.offset(), 30);
  EXPECT_EQ(page.lower_model->rowCount(), 1);
  EXPECT_FALSE(page.next_results->isEnabled());
  EXPECT_TRUE(page.previous_results->isEnabled());
}

// The two counts lie on either side of the page size, where an error of one would show.
INSTANTIATE_TEST_SUITE_P(Results, HistoryPages, ::testing::Values(HistoryCase{30, false}, HistoryCase{31, true}));

TEST_F(TaskPage, TheSpinBoxStoresTheExecutionSettings) {
  // A page without a runtime can be built, but must offer nothing that needs one.
  TaskManagementPage unbound;
  EXPECT_FALSE(unbound.max_parallel->isEnabled());
  EXPECT_FALSE(unbound.save->isEnabled());
  EXPECT_FALSE(unbound.refresh_results->isEnabled());

  TaskController& rt = ready_runtime();
  TaskManagementPage page(&rt);
  EXPECT_EQ(page.max_parallel->value(), 2);
  EXPECT_EQ(page.max_parallel->minimum(), 1);
  EXPECT_EQ(page.max_parallel->maximum(), 4);
  EXPECT_TRUE(page.retention->text().startsWith("The latest 200 task summaries are retained."));
  ASSERT_TRUE(page.save->isEnabled());

  page.max_parallel->setValue(3);
  // Saving finishes later, so the checks up to the wait see the state in between. Both controls
  // are locked there, which keeps the value being stored from being edited and a second save from
  // starting.
  page.save->click();
  EXPECT_EQ(page.saved_line->text(), QString::fromUtf8("Saving execution settings…"));
  EXPECT_FALSE(page.save->isEnabled());
  EXPECT_FALSE(page.max_parallel->isEnabled());
  EXPECT_EQ(page.save_notice->reason->text(), QString::fromUtf8("Saving execution settings…"));

  ASSERT_TRUE(wait_until([&] { return page.saved_line->text() == "Execution settings saved."; }));
  EXPECT_TRUE(page.save->isEnabled());
  EXPECT_EQ(page.max_parallel->value(), 3);
  EXPECT_EQ(rt.settings().max_parallel, 3);
  // Reads the database itself: the page and the runtime could agree on 3 without anything having
  // been stored.
  const auto stored = db::session_scope(engine, [](db::Session& s) { return task_history::load(s); });
  EXPECT_EQ(stored, task_history::Settings(3));

  // Binding the same runtime again is accepted; only a different one is an error, as the page
  // would otherwise mix the tasks of two runtimes.
  EXPECT_NO_THROW(page.bind(&rt));
  TaskController& other = runtime();
  try {
    page.bind(&other);
    ADD_FAILURE() << "a second runtime was bound";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.message(), "Task page is already bound");
  }
}

TEST_F(TaskPage, SettingsWaitForTheRuntime) {
  Gate retry;
  sleep_gate = &retry;
  auto held = hold_catalogue();
  TaskController& rt = runtime();
  ASSERT_TRUE(retry.arrived(1));
  // Built while start-up is stuck at the gate, so the page has to pick up the settings later. The
  // test never tells it to; the controls checked at the end change through the runtime's signal.
  TaskManagementPage page(&rt);
  EXPECT_FALSE(page.save->isEnabled());
  EXPECT_FALSE(page.max_parallel->isEnabled());
  EXPECT_EQ(page.save_notice->reason->text(), QString::fromUtf8("Loading execution settings…"));
  EXPECT_FALSE(page.history_outstanding());  // no history before the settings

  held.release();
  sleep_gate = nullptr;
  retry.open();
  ASSERT_TRUE(wait_until([&] { return rt.is_ready(); }));
  EXPECT_TRUE(page.save->isEnabled());
  EXPECT_TRUE(page.save_notice->isHidden());
  EXPECT_TRUE(page.history_outstanding());  // the runtime's ready loads it
}

TEST_F(TaskPage, FailedBookkeepingIsShownAndRetried) {
  TaskController& rt = ready_runtime();
  TaskManagementPage page(&rt);
  TaskStatusButton button;
  button.bind(&rt);
  // Otherwise the first history load could meet the held catalogue as well, and the error below
  // might not come from the submitted task.
  ASSERT_TRUE(wait_until([&] { return !page.history_outstanding(); }));  // nothing else in the catalogue
  std::string id;
  {
    // The inner scope ends the hold before the retry is clicked. While it lasts, the new task
    // cannot be recorded and an error is noted instead.
    auto held = hold_catalogue();
    id = rt.submit(spec("catalogue.scan", "/archive/m31"), returning(Result()));
    ASSERT_TRUE(wait_until([&] { return !rt.persistence_errors().empty(); }));
    EXPECT_FALSE(page.message->isHidden());
    EXPECT_TRUE(page.message->text().startsWith("Task data could not be saved or loaded. "));
    EXPECT_FALSE(page.retry->isHidden());
    // The task counts as waiting, not running: it does not start while its record cannot be saved.
    EXPECT_EQ(button.text(), "0 running · 1 waiting · Needs attention");
  }
  // One click is enough for the task to be recorded and run to its end. With the error gone, the
  // message disappears and the button returns to its plain text.
  page.retry->click();
  ASSERT_TRUE(wait_until([&] { return rt.registry().at(id).state == State::SUCCEEDED; }));
  EXPECT_TRUE(page.message->isHidden());
  EXPECT_TRUE(page.retry->isHidden());
  EXPECT_EQ(button.text(), "Task management");
}

TEST_F(TaskPage, StatusButtonSumsUpAndPointsAtTheLastFailure) {
  TaskController& rt = ready_runtime();
  TaskStatusButton button;
  EXPECT_EQ(button.text(), "Task management");
  EXPECT_EQ(button.accessibleName(), "Task management");
  button.bind(&rt);
  EXPECT_EQ(button.text(), "Task management");
  EXPECT_FALSE(button.attention_id());
  EXPECT_EQ(button.toolTip(), QString::fromUtf8("Open Settings → Task management"));

  const std::string failed =
      rt.submit(spec("catalogue.scan", "/archive/m31"), returning(Result(State::FAILED, std::nullopt, "disk gone")));
  ASSERT_TRUE(wait_until([&] { return rt.registry().at(failed).state == State::FAILED; }));
  // Counts appear only when there is something to count; with no task running or waiting, just the
  // warning is added.
  EXPECT_EQ(button.text(), "Task management · Needs attention");
  EXPECT_EQ(button.attention_id(), QString::fromStdString(failed));

  Gate& work = gate();
  running(rt, spec("catalogue.snapshot", "/archive", {EXCLUSIVE_CATALOGUE}), work);
  rt.submit(spec("catalogue.scan", "/archive/m42"), returning(Result()));
  // One task holds the catalogue and one waits for it. The earlier failure still asks for
  // attention, as live tasks do not displace it.
  EXPECT_EQ(button.text(), "1 running · 1 waiting · Needs attention");

  EXPECT_NO_THROW(button.bind(&rt));
  TaskController& other = runtime();
  try {
    button.bind(&other);
    ADD_FAILURE() << "a second runtime was bound";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.message(), "Task status is already bound");
  }
  work.open();
}

TEST_F(TaskPage, DetailsTellEverythingAsPlainText) {
  // Both summaries go straight into the history instead of being run, which allows any final state
  // and error text to be set up, including an interruption.
  const Snapshot failed =
      finished("catalogue.scan", HOSTILE.toStdString(), State::FAILED, std::nullopt, "<i>disk</i> gone");
  const Snapshot interrupted = finished("tidy.plan", "/archive", State::INTERRUPTED);
  task_history::History history(engine);
  history.save(failed);
  history.save(interrupted);
  TaskController& rt = ready_runtime();
  TaskManagementPage page(&rt);
  QSignalSpy areas(&page, &TaskManagementPage::area_requested);
  ASSERT_TRUE(wait_until([&] { return page.lower_model->rowCount() == 2; }));

  const QString id = QString::fromStdString(failed.id);
  page.focus_task(id);
  TaskDetails* details = page.details(id);
  ASSERT_NE(details, nullptr);
  EXPECT_EQ(details->windowTitle(), "Task details");
  const QStringList lines = details->description->toPlainText().split('\n');
  EXPECT_EQ(lines.at(0), "Task: Import folder");
  // The scope and, further down, the error contain text that must come out character by character;
  // rich text would swallow the tags around "disk".
  EXPECT_EQ(lines.at(1), "Affected area: " + HOSTILE);
  EXPECT_EQ(lines.at(2), "State: Failed");
  EXPECT_EQ(lines.at(3), "Trigger: Manual");
  EXPECT_TRUE(lines.contains("Task ID: " + id));
  EXPECT_EQ(lines.back(), "<i>disk</i> gone");
  EXPECT_TRUE(details->progress->isHidden());
  // The task has ended, so the button keeps its usual wording but cannot be used.
  EXPECT_EQ(details->stop->text(), "Stop");
  EXPECT_FALSE(details->stop->isEnabled());
  ASSERT_NE(details->open_report, nullptr);
  EXPECT_FALSE(details->open_report->isEnabled());  // an import names no report
  ASSERT_TRUE(details->open_area->isEnabled());
  details->open_area->click();
  ASSERT_EQ(areas.count(), 1);
  EXPECT_EQ(areas.at(0).at(0).toString(), "folders");

  page.focus_task(id);
  // The same pointer proves that the open window was reused instead of a second one being created
  // for the id.
  EXPECT_EQ(page.details(id), details);  // one window per task
  details->close();
  EXPECT_EQ(page.details(id), nullptr);
  // Comparing the counts before and after avoids relying on whether the closed window has already
  // been deleted.
  const auto windows = page.findChildren<TaskDetails*>().size();
  page.focus_task("0123456789abcdef0123456789abcdef");  // unknown: ignored
  EXPECT_EQ(page.findChildren<TaskDetails*>().size(), windows);

  page.focus_task(QString::fromStdString(interrupted.id));
  TaskDetails* other = page.details(QString::fromStdString(interrupted.id));
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(
      other->description->toPlainText().endsWith("Start a new request in the affected area after reviewing it."));
  EXPECT_FALSE(other->open_area->isEnabled());  // a family without an area
}

// Pictured as task-details-damaged-<language>-<mode>.png.
TEST_F(TaskPage, DetailsWordRecordedErrorsInTheInterfaceLanguage) {
  ASSERT_TRUE(QDir().mkpath(GALLERY));
  const std::string recorded = "/archive/cut.fits: OSError: image larger than its file: '/archive/cut.fits'";
  // The stored error has two lines, a summary and the recorded failure. The test compares only the
  // last one, where the wording for the reader replaces the recorded one.
  const std::string stored = "1 frame was not read again: its pixels could not be read before, and its file has not "
                             "changed since.\n" + recorded;
  const Snapshot measured =
      finished("catalogue.measure", "Frames without a pixel measurement", State::SUCCEEDED, std::nullopt, stored);
  task_history::History(engine).save(measured);
  TaskController& rt = ready_runtime();
  TaskManagementPage page(&rt);
  ASSERT_TRUE(wait_until([&] { return page.lower_model->rowCount() == 1; }));
  const QString id = QString::fromStdString(measured.id);
  // Each text keeps the path in front and the original error in brackets, so the explanation in
  // the reader's language hides none of the recorded detail.
  const std::map<std::string, QString> shown = {
      {"en", "/archive/cut.fits: The file is shorter than its header says: it was cut off, for instance by an "
             "interrupted copy. (OSError: image larger than its file: '/archive/cut.fits')"},
      {"de", QString::fromUtf8("/archive/cut.fits: Die Datei ist kürzer, als ihr Header angibt: Sie wurde "
                               "abgeschnitten, etwa durch einen unterbrochenen Kopiervorgang. (OSError: image larger "
                               "than its file: '/archive/cut.fits')")}};
  for (const char* language : {"en", "de"}) {
    const InLanguage in(language);
    for (const char* mode : {"dark", "light"}) {
      apply(mode);
      page.focus_task(id);
      TaskDetails* details = page.details(id);
      ASSERT_NE(details, nullptr);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(details));
      settle();
      EXPECT_EQ(details->description->toPlainText().split('\n').back(), shown.at(language)) << language;
      ASSERT_TRUE(render(*details).save(GALLERY + "/task-details-damaged-" + language + "-" + mode + ".png"));
      details->close();
      // Only one window exists per task, so the next round must not start before this one is gone;
      // focusing the task would otherwise bring back a window made for the previous mode or
      // language.
      ASSERT_TRUE(wait_until([&] { return page.details(id) == nullptr; }));
    }
  }
  // The row keeps the text as the engine recorded it.
  EXPECT_EQ(page.lower_model->rows().at(0).result->error, stored);
}

TEST_F(TaskPage, DetailsShowNoInternalReference) {
  const Snapshot imported = finished("catalogue.scan", "/archive/2024-10-02", State::SUCCEEDED, "scan-root:1");
  const Snapshot written = finished("tidy.plan", "/archive", State::SUCCEEDED, "/archive/organise-1.txt");
  task_history::History history(engine);
  history.save(imported);
  history.save(written);
  TaskController& rt = ready_runtime();
  TaskManagementPage page(&rt);
  ASSERT_TRUE(wait_until([&] { return page.lower_model->rowCount() == 2; }));
  // Gives an empty text when no window opened, so a check that something is absent means little on
  // its own.
  const auto text = [&page](const Snapshot& task) {
    const QString id = QString::fromStdString(task.id);
    page.focus_task(id);
    TaskDetails* details = page.details(id);
    return details ? details->description->toPlainText() : QString();
  };
  const QString import_text = text(imported);
  // Also shows that the text is not empty, without which the next check would pass for a window
  // that never opened.
  EXPECT_TRUE(import_text.contains("Affected area: /archive/2024-10-02"));
  EXPECT_FALSE(import_text.contains("scan-root")) << import_text.toStdString();
  EXPECT_TRUE(text(written).split('\n').contains("/archive/organise-1.txt"));
}

TEST_F(TaskPage, DetailsFollowARunningTaskUntilItStops) {
  TaskController& rt = ready_runtime();
  Gate& work = gate();
  const std::string id =
      running(rt, spec("catalogue.hash", "/archive/m31"), work, Result(), Progress("", 1, "Hashing", 412, 1200));
  TaskManagementPage page(&rt);
  select_row(page.upper_table, *page.upper_model, id);
  page.upper_details->click();
  TaskDetails* details = page.details(QString::fromStdString(id));
  ASSERT_NE(details, nullptr);
  EXPECT_FALSE(details->progress->isHidden());
  // The bar counts in percent, not in items: 412 of 1200 is 34.3, shown as 34.
  EXPECT_EQ(details->progress->maximum(), 100);
  EXPECT_EQ(details->progress->value(), 34);
  EXPECT_TRUE(details->description->toPlainText().contains(QString::fromUtf8("Hashing · 412/1200 (34%)")));
  ASSERT_TRUE(details->stop->isEnabled());

  details->stop->click();
  // The work still stands at the gate, so the task remains in this state until the gate opens and
  // the check of the disabled button cannot miss it.
  ASSERT_TRUE(wait_until([&] { return details->task().state == State::STOPPING; }));
  EXPECT_FALSE(details->stop->isEnabled());
  // The work would have returned an ordinary result, but since a stop was requested the task ends
  // as cancelled. The same window follows it there without being reopened.
  work.open();
  ASSERT_TRUE(wait_until([&] { return details->task().state == State::CANCELLED; }));
  EXPECT_TRUE(details->progress->isHidden());
  EXPECT_TRUE(details->description->toPlainText().contains("State: Cancelled"));
}

TEST_F(TaskPage, GalleryWithOneRunningAndOneWaitingTask) {
  ASSERT_TRUE(QDir().mkpath(GALLERY));
  // One success with an internal reference, one failure with an error text and one plain success
  // give the lower table different rows to picture.
  task_history::History history(engine);
  history.save(finished("catalogue.scan", "/archive/2024-10-02 NGC 7000", State::SUCCEEDED, "scan-root:12"));
  history.save(finished("backup.create", "Offsite drive", State::FAILED, std::nullopt,
                        "Destination is not connected: /media/offsite"));
  history.save(finished("catalogue.snapshot", "catalogue", State::SUCCEEDED));
  TaskController& rt = ready_runtime();
  Gate& work = gate();
  running(rt, spec("catalogue.hash", "/archive/2024-10-03 M 31", {EXCLUSIVE_CATALOGUE}), work, Result(),
          Progress("", 1, "Hashing", 412, 1200));
  const std::string waiting =
      rt.submit(spec("catalogue.scan", "/archive/2024-10-04 " + HOSTILE.toStdString()), returning(Result()));
  ASSERT_TRUE(wait_until([&] { return codes(rt.waiting_reasons(waiting)) == std::vector<std::string>{"resource"}; }));

  for (const char* mode : {"dark", "light"}) {
    apply(mode);
    // Created before the page, so that warnings from building it and from its first layout are
    // collected too.
    WarningCollector warnings;
    TaskManagementPage page(&rt);
    page.resize(960, 900);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    ASSERT_TRUE(wait_until([&] { return !page.history_outstanding() && page.lower_model->rowCount() == 3; }));
    // Selecting the waiting task brings up the wait notice, whose text needs room of its own and
    // whose task id is used further down.
    select_row(page.upper_table, *page.upper_model, waiting);
    settle();
    // Shrinks the window to little more than the height its layout claims to need. If that claim
    // is too small for the wrapped texts, the labels get squeezed and clipped_labels names them.
    page.resize(960, page.minimumSizeHint().height() + 24);
    settle();
    EXPECT_TRUE(clipped_labels(page).isEmpty()) << mode << ": " << clipped_labels(page).join("; ").toStdString();
    ASSERT_TRUE(render(page).save(GALLERY + "/task-page-" + mode + ".png"));

    // The notice names the task that holds the catalogue, so this pictures the running task with
    // its progress, not the selected one.
    page.focus_task(page.wait_notice->task_id());
    TaskDetails* details = page.details(page.wait_notice->task_id());
    ASSERT_NE(details, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(details));
    settle();
    ASSERT_TRUE(render(*details).save(GALLERY + "/task-details-" + mode + ".png"));
    details->close();
    QStringList complaints;
    // Some Qt platform plugins print a propagateSizeHints message when they cannot pass on size
    // limits. It says nothing about the page, so it is left out and any other warning fails the
    // test.
    for (const QString& m : warnings.messages())
      if (!m.contains("propagateSizeHints")) complaints.append(m);
    EXPECT_TRUE(complaints.isEmpty()) << complaints.join("\n").toStdString();
  }
}
