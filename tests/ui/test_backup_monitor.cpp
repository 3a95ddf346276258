// The session monitor: time texts, live figures against the injected monotonic clock, staleness
// and the waiting notice, step rows and their states, finishing, recorded sessions of reports
// and the remembered task table.

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <QTreeWidget>
#include <cmath>
#include <functional>
#include <optional>

#include "domain/backup/records/activity.hpp"
#include "platform/settings.hpp"
#include "ui/backup/overview/balance.hpp"
#include "ui/backup/records/activity.hpp"
#include "ui/kit/dialogs.hpp"
#include "ui/kit_support.hpp"
#include "util/time_text.hpp"

namespace corvane::test {
namespace {

using backup_activity::Activity;
using backup_activity::Task;
using ui::backup::duration;
using ui::backup::SessionMonitor;

// Drives a session monitor widget with made-up backup activities and reads its labels, rows and
// progress bars back. The fixture replaces the monotonic clock with its own counter, and copying()
// stamps a session with that same counter, so a test moves time by adding to now and calling
// tick() instead of waiting. Sessions enter through show_activity() when live or load_report()
// when recorded; finish(), set_waiting_for_io() and reset() then act on them. Expected figures are
// worked out from the sizes and seconds in copying(), so a change to that sample shifts the
// expected texts of many tests.
constexpr int64_t GB = 1073741824;
// One byte less than this is what little_done copies, to stay just under the amount where
// estimates begin.
constexpr int64_t MB = 1048576;

// Fractions are cut off, not rounded, so 59.9 stays at 59 seconds. Hours are not folded into days:
// 100 * 3600 + 61 seconds read 100:01:01. An absent value is a dash, while negative and NaN values
// read as zero time.
TEST(BackupDuration, WholeSecondsAsHoursMinutesSeconds) {
  const struct {
    std::optional<double> seconds;
    const char* text;
  } cases[] = {{std::nullopt, "—"},         {59.9, "00:00:59"},          {3600, "01:00:00"},
               {100 * 3600 + 61, "100:01:01"}, {-5, "00:00:00"},         {0, "00:00:00"},
               {std::nan(""), "00:00:00"}};
  for (const auto& c : cases) EXPECT_EQ(duration(c.seconds), QString::fromUtf8(c.text));
}

TEST(BackupDuration, QuantityAndTablesFallBackToTheKey) {
  // 1536 bytes are 1.5 KB, and kilobytes are shown without decimals, hence 2 KB. A count of files
  // is printed as it is.
  EXPECT_EQ(ui::backup::quantity(1536, "bytes"), "2 KB");
  EXPECT_EQ(ui::backup::quantity(1536, "files"), "1536");
  // A key without a text of its own comes back unchanged, so an unfamiliar step or state still
  // shows something instead of a blank.
  EXPECT_EQ(ui::backup::task_name("copy"), "Copy new data");
  EXPECT_EQ(ui::backup::task_name("mystery_step"), "mystery_step");
  EXPECT_EQ(ui::backup::state_text("skipped"), "Not selected");
  EXPECT_EQ(ui::backup::state_text("odd"), "odd");
  // Every step key the telemetry knows has a title of its own.
  const auto names = ui::backup::task_names();
  for (std::string_view key : backup_activity::STEP_KEYS) EXPECT_TRUE(names.contains(std::string(key))) << key;
}

// Keeps the sample session and the clock in step: a fresh sample has an age of zero because its
// stamp is the current now.
class SessionMonitorTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    // The source captures the fixture and reads now when it is called, so a changed now counts
    // from the next tick() or finish() without installing the source again.
    clock::set_monotonic_source([this] { return now; });
  }

  // A backup copying its third gigabyte of eight, measured `elapsed` seconds in, at `now`.
  Activity copying(double elapsed, int64_t copied = 2 * GB) const {
    Activity a;
    // By default 4 GB of existing and 2 GB of copy are done, 6 GB together; files and the closing
    // step add no bytes. The first two steps took 3 + 4 seconds, so the copy gets elapsed - 7 and
    // the step times add up to the session time. Other tests change steps by position (0 source to
    // 4 finalize), so this order must stay.
    a.tasks = {Task{"source", 40, "files", 40, "complete", 3.0},
               Task{"existing", 4 * GB, "bytes", 4 * GB, "complete", 4.0},
               Task{"copy", 4 * GB, "bytes", copied, "running", elapsed - 7},
               Task{"verify", 4 * GB, "bytes", 0, "pending", 0},
               Task{"finalize", 1, "step", 0, "pending", 0}};
    a.active = "copy";
    a.elapsed = elapsed;
    // Live figures add the time since this stamp to elapsed: 20 measured seconds read as 24 once
    // the clock is 4 seconds further on.
    a.stamp = now;
    // Three times 4 GB gives the 12 GB that the processed work is compared with.
    a.planned = {{"existing", 4 * GB}, {"copy", 4 * GB}, {"verify", 4 * GB}};
    return a;
  }

  // Column 1 holds the state text; column 0 is the title and column 3 the time of the step.
  static QString status(const SessionMonitor& monitor, const char* key) { return monitor.row(key)->text(1); }

  // Seconds from an arbitrary starting point; the tests depend on differences alone.
  double now = 1000.0;
};

TEST_F(SessionMonitorTest, LiveFiguresFollowTheClockBetweenMeasurements) {
  SessionMonitor monitor;
  monitor.show_activity(copying(20));
  EXPECT_TRUE(monitor.timer_running());
  EXPECT_EQ(monitor.elapsed_value->text(), "00:00:20");
  // 6 GB done in 20 s of 12 GB: 20 s remain.
  EXPECT_EQ(monitor.remaining_value->text(), "00:00:20");
  // Elapsed plus remaining: 20 + 20 seconds.
  EXPECT_EQ(monitor.total_value->text(), "00:00:40");
  EXPECT_EQ(monitor.rate_caption->text(), "Processing rate · session average");
  // 6 GB are 6144 MB, and 6144 MB / 20 s = 307.2 MB/s.
  EXPECT_EQ(monitor.rate_value->text(), "307.2 MB/s");
  // Processed adds the 4 GB of existing data to the 2 GB copied, while Copied takes the copy step
  // alone.
  EXPECT_EQ(monitor.processed->text(), "Processed: 6.0 GB / 12.0 GB · Copied: 2.0 GB");
  EXPECT_EQ(monitor.processed->toolTip(),
            "Rate measures processed data across the session, including reads and verification. "
            "Estimates include measured data work; finalization may take additional time.");

  // No new measurement arrives here. The tick adds 4 seconds to the session and to the running
  // copy, from 20 - 7 = 13 to 17, while the completed existing step keeps its 4 seconds.
  now += 4;
  monitor.tick();
  EXPECT_EQ(monitor.elapsed_value->text(), "00:00:24");
  EXPECT_EQ(monitor.row("copy")->text(3), "00:00:17");
  EXPECT_EQ(monitor.row("existing")->text(3), "00:00:04");
}

TEST_F(SessionMonitorTest, StaleFiguresWaitForProgressOrForTheDrive) {
  SessionMonitor monitor;
  monitor.show_activity(copying(20));
  // Just below the limit the estimate still follows the clock: 24.9 seconds for 6 GB leave another
  // 24.9 for the other 6 GB, cut to 24.
  now += 4.9;
  monitor.tick();
  EXPECT_EQ(monitor.remaining_value->text(), "00:00:24");

  now += 0.1;  // five seconds since the measurement
  monitor.tick();
  // Total, remaining time and rate are withdrawn once the measurement is too old. Elapsed goes on,
  // because it needs the clock and no progress.
  for (QLabel* value : {monitor.total_value, monitor.remaining_value}) EXPECT_EQ(value->text(), "Waiting for progress…");
  EXPECT_EQ(monitor.rate_value->text(), "—");
  EXPECT_EQ(monitor.elapsed_value->text(), "00:00:25");

  // The flag changes the wording at once, without a tick() in between.
  monitor.set_waiting_for_io(true);
  for (QLabel* value : {monitor.total_value, monitor.remaining_value}) EXPECT_EQ(value->text(), "Waiting for drive…");

  // The next measurement clears the notice.
  monitor.show_activity(copying(25));
  // The new stamp makes the figures fresh as well, so the estimate returns: 25 seconds for 6 of 12
  // GB leave 25.
  EXPECT_FALSE(monitor.waiting_for_io());
  EXPECT_EQ(monitor.remaining_value->text(), "00:00:25");
  EXPECT_NE(monitor.rate_value->text(), "—");
}

TEST_F(SessionMonitorTest, EstimatesWaitUntilTheyCanBeMeasured) {
  const auto early = [this] { return copying(2.5); };
  const auto little_done = [this] {
    Activity a = copying(30, MB - 1);
    // The 4 GB of existing data would count as processed work, so they are taken out; what is left
    // is the copy step's 1048575 bytes.
    a.tasks[1] = Task{"existing", 4 * GB, "bytes", 0, "pending", 0};
    return a;
  };
  // All 12 of 12 GB are done here, so the byte ratio alone would promise zero seconds while
  // finalize is still running.
  const auto finalising = [this] {
    Activity a = copying(30, 4 * GB);
    a.tasks[1].status = a.tasks[2].status = "complete";
    a.tasks[3] = Task{"verify", 4 * GB, "bytes", 4 * GB, "complete", 5};
    a.tasks[4].status = "running";
    a.active = "finalize";
    return a;
  };
  const struct {
    const char* why;
    std::function<Activity()> make;
  } cases[] = {{"within the first 3 seconds", early},
               {"below 1 MiB of byte work", little_done},
               {"all data work done, a closing step open", finalising}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    SessionMonitor monitor;
    monitor.show_activity(c.make());
    EXPECT_EQ(monitor.total_value->text(), "Measuring…");
    EXPECT_EQ(monitor.remaining_value->text(), "Measuring…");
  }
}

TEST_F(SessionMonitorTest, MetadataStepsHaveNoByteRate) {
  Activity a = copying(20);
  a.tasks[0] = Task{"source", 40, "files", 12, "running", 3.0};
  // Copy goes back to pending so that source is both the active step and the one running step. The
  // rate follows that step and stays a dash, although 6 GB still count as processed.
  a.tasks[2].status = "pending";
  a.active = "source";
  SessionMonitor monitor;
  monitor.show_activity(a);
  EXPECT_EQ(monitor.rate_caption->text(), "Processing rate · metadata");
  EXPECT_EQ(monitor.rate_value->text(), "—");
  EXPECT_TRUE(monitor.processed->text().endsWith(" · This task processes metadata; no byte rate is measured."))
      << monitor.processed->text().toStdString();
  EXPECT_EQ(monitor.rate_value->toolTip(), monitor.rate_caption->toolTip());
}

TEST_F(SessionMonitorTest, RowsShowStatusProgressAndColour) {
  Activity a = copying(20);
  a.tasks.push_back(Task{"catalogue", 0, "bytes", 0, "running", 1});  // running, not active, no total
  a.tasks.push_back(Task{"logs", 10, "files", 0, "failed", 1});
  a.tasks.push_back(Task{"trash", 0, "step", 0, "skipped", 0});
  SessionMonitor monitor;
  monitor.show_activity(a);
  // A running step reads Running in the accent colour if it is the active one; any other running
  // step reads Started and stays muted.
  const struct {
    const char* key;
    const char* status;
    const QColor& colour;
  } rows[] = {{"source", "Complete", ui::theme::GOOD},        {"copy", "Running", ui::theme::ACCENT},
              {"verify", "Waiting", ui::theme::TEXT_MUTED},   {"catalogue", "Started", ui::theme::TEXT_MUTED},
              {"logs", "Failed", ui::theme::DANGER},          {"trash", "Not selected", ui::theme::TEXT_MUTED}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.key);
    EXPECT_EQ(status(monitor, r.key), r.status);
    EXPECT_EQ(monitor.row(r.key)->foreground(1).color(), r.colour);
  }
  EXPECT_EQ(monitor.row("copy")->text(0), "Copy new data");
  EXPECT_EQ(monitor.row("copy")->toolTip(0), "Copy new data");

  const QProgressBar* copy = monitor.progress("copy");
  // The bar counts in thousandths: 2 of 4 GB gives 500 of 1000.
  EXPECT_EQ(copy->maximum(), 1000);
  EXPECT_EQ(copy->value(), 500);
  EXPECT_EQ(copy->format(), "50%");
  EXPECT_EQ(copy->toolTip(), "2.0 GB / 4.0 GB");
  EXPECT_EQ(copy->property("component").toString(), "backup-progress");
  const QProgressBar* busy = monitor.progress("catalogue");
  // A QProgressBar with an empty range shows its busy state, which suits a running step without a
  // known total. There is no percentage to print, hence the dash.
  EXPECT_EQ(busy->maximum(), 0);
  EXPECT_EQ(busy->format(), "—");
  EXPECT_EQ(monitor.progress("source")->value(), 1000);
  EXPECT_EQ(monitor.progress("logs")->toolTip(), "0 / 10");
  EXPECT_EQ(monitor.progress("trash")->format(), "—");

  // Rows are kept by key in the order first seen; a step that disappears keeps its row.
  Activity later = copying(21);
  // This session lacks source and the three extra steps, yet their rows stay in place. The new key
  // goes to the end, giving 5 + 3 + 1 = 9 rows.
  later.tasks.erase(later.tasks.begin());
  later.tasks.push_back(Task{"prepare", 1, "step", 1, "complete", 1});
  monitor.show_activity(later);
  EXPECT_EQ(monitor.row_keys(), (std::vector<std::string>{"source", "existing", "copy", "verify", "finalize",
                                                          "catalogue", "logs", "trash", "prepare"}));
  EXPECT_EQ(monitor.table->topLevelItemCount(), 9);
  EXPECT_EQ(status(monitor, "source"), "Complete");
}

TEST_F(SessionMonitorTest, FinishClosesRunningStepsAndStopsTheTimer) {
  SessionMonitor monitor;
  Activity a = copying(20);
  a.tasks.push_back(Task{"catalogue", 0, "bytes", 0, "running", 1});
  monitor.show_activity(a);
  now += 3;
  // The time since the last stamp is added to the session before it is frozen: 20 + 3 = 23
  // seconds.
  monitor.finish("stopped");
  EXPECT_FALSE(monitor.timer_running());
  EXPECT_EQ(monitor.activity()->state, "stopped");
  EXPECT_DOUBLE_EQ(monitor.activity()->elapsed, 23);
  // Both running steps take on the final state, active or not. Verify had not begun, so it stays
  // waiting.
  for (const char* key : {"copy", "catalogue"}) EXPECT_EQ(status(monitor, key), "Stopped") << key;
  EXPECT_TRUE(monitor.activity()->active.empty());
  EXPECT_EQ(monitor.row("copy")->foreground(1).color(), ui::theme::TEXT_MUTED);
  EXPECT_EQ(status(monitor, "verify"), "Waiting");
  EXPECT_EQ(monitor.progress("catalogue")->maximum(), 1000);  // no busy bar once stopped
  for (QLabel* value : {monitor.total_value, monitor.remaining_value}) EXPECT_EQ(value->text(), "—");

  // Finished already: only the timer is touched, the figures no longer move.
  const Activity before = *monitor.activity();
  now += 60;
  monitor.finish("failed");
  monitor.tick();
  EXPECT_TRUE(monitor.activity()->same(before));
  EXPECT_EQ(monitor.elapsed_value->text(), "00:00:23");

  // A further measurement of a running operation makes it live again.
  monitor.show_activity(copying(90));
  EXPECT_TRUE(monitor.timer_running());
  EXPECT_EQ(status(monitor, "copy"), "Running");
}

TEST_F(SessionMonitorTest, ReportsShowTheirRecordedSession) {
  SessionMonitor monitor;
  monitor.show_activity(copying(20));
  // A report without a session replaces the live one: its rows go, the timer stops and the balance
  // is hidden.
  monitor.load_report(Json{{"id", "abc"}});
  EXPECT_EQ(monitor.processed->text(), "This session has no recorded task timings.");
  for (QLabel* value : {monitor.elapsed_value, monitor.total_value, monitor.remaining_value, monitor.rate_value}) {
    EXPECT_EQ(value->text(), "—");
  }
  EXPECT_TRUE(monitor.row_keys().empty());
  EXPECT_FALSE(monitor.timer_running());
  EXPECT_TRUE(monitor.balance->isHidden());

  Activity finished = copying(42, 4 * GB);
  finished.state = "complete";
  // Verify is still pending with 8 of 12 GB done, so the zero for the remaining time follows from
  // the complete state and not from the byte ratio.
  finished.tasks[2].status = "complete";
  monitor.load_report(Json{{"session", finished.serialise()}});
  EXPECT_EQ(monitor.elapsed_value->text(), "00:00:42");
  EXPECT_EQ(monitor.remaining_value->text(), "00:00:00");
  EXPECT_EQ(status(monitor, "copy"), "Complete");
  EXPECT_TRUE(monitor.activity()->active.empty());
  EXPECT_FALSE(monitor.timer_running());
  EXPECT_FALSE(monitor.balance->isHidden());
}

TEST_F(SessionMonitorTest, AnInterruptedRecordedSessionDoesNotRunOn) {
  // A report written while the run was still going (then killed) records "running".
  SessionMonitor monitor;
  monitor.load_report(Json{{"session", copying(20).serialise()}});
  EXPECT_FALSE(monitor.timer_running());
  // Ten minutes would be far past the five-second limit of a live session. A record keeps its
  // measured time and does not get the waiting notice.
  now += 600;
  monitor.tick();
  EXPECT_EQ(monitor.elapsed_value->text(), "00:00:20");
  EXPECT_NE(monitor.remaining_value->text(), "Waiting for progress…");
  // A record has no active step: the open step reads as started.
  EXPECT_EQ(status(monitor, "copy"), "Started");
}

TEST_F(SessionMonitorTest, ARecordedSessionWithMissingOrOddMembersOpens) {
  SessionMonitor monitor;
  // Members that are absent or of the wrong type fall back: no status reads as Waiting, and text
  // in elapsed as zero. An array element that is not an object gives no row, while an object
  // without a key gets a row under the empty key.
  const Json session = {{"tasks", Json::array({Json{{"key", "copy"}, {"done", "lots"}, {"total", -4}},
                                               Json{{"key", "verify"}, {"unit", "bytes"}, {"done", 1.5e30}, {"total", 2048}},
                                               Json("not a task"), Json{{"status", "weird"}}})},
                        {"elapsed", "soon"},
                        {"planned", {{"copy", "x"}, {"verify", 4096}}},
                        {"reused_bytes", true}};
  monitor.load_report(Json{{"session", session}});
  EXPECT_EQ(monitor.row_keys(), (std::vector<std::string>{"copy", "verify", ""}));
  EXPECT_EQ(status(monitor, "copy"), "Waiting");
  EXPECT_EQ(status(monitor, ""), "weird");
  EXPECT_EQ(monitor.elapsed_value->text(), "00:00:00");
  // 1.5e30 does not fit an int64_t and is far above the total of 2048, so the bar has to end at
  // its maximum.
  EXPECT_EQ(monitor.progress("verify")->value(), 1000);
  // A boolean is not taken as a number: true must not become a count of one byte.
  EXPECT_FALSE(monitor.activity()->reused_bytes);
  // A null session, and a report that is not an object, are treated like a report without a
  // session.
  monitor.load_report(Json{{"session", nullptr}});
  EXPECT_EQ(monitor.processed->text(), "This session has no recorded task timings.");
  monitor.load_report(Json("not a report"));
  EXPECT_EQ(monitor.processed->text(), "This session has no recorded task timings.");
}

TEST_F(SessionMonitorTest, TheFoldedTableRemembersBeingOpened) {
  {
    SessionMonitor open_table;
    // Without the second constructor argument there is no folding section around the table, so
    // tasks is null and must be checked before use.
    EXPECT_EQ(open_table.tasks, nullptr);
    EXPECT_EQ(open_table.table->minimumHeight(), 240);
    EXPECT_EQ(open_table.table->accessibleName(), "Backup tasks and measured progress");
  }
  {
    // The block destroys this monitor before the next one is built, so the open state has to come
    // from the settings and not from a living widget.
    SessionMonitor first(nullptr, true);
    ASSERT_NE(first.tasks, nullptr);
    EXPECT_FALSE(first.tasks->expanded());
    EXPECT_EQ(first.tasks->button->text(), "Tasks and times");
    first.show_activity(copying(20));
    EXPECT_EQ(first.tasks->button->text(), "Tasks and times (5)");
    first.tasks->button->click();
  }
  SessionMonitor second(nullptr, true);
  EXPECT_TRUE(second.tasks->expanded());
  EXPECT_TRUE(platform::settings_store()->value(ui::backup::TASKS_OPEN_KEY).toBool());
  second.tasks->button->click();

  // A restart reads the same per-user file.
  platform::settings_store()->sync();
  platform::set_settings_file(root() / "settings.ini");
  SessionMonitor after_restart(nullptr, true);
  EXPECT_FALSE(after_restart.tasks->expanded());
}

TEST_F(SessionMonitorTest, ResetEmptiesEverything) {
  SessionMonitor monitor(nullptr, true);
  monitor.show_activity(copying(20));
  // Rows, step count and waiting notice are all set before the reset, so that a leftover of one of
  // them would be noticed.
  monitor.set_waiting_for_io(true);
  monitor.reset();
  EXPECT_FALSE(monitor.activity());
  EXPECT_FALSE(monitor.waiting_for_io());
  EXPECT_FALSE(monitor.timer_running());
  EXPECT_EQ(monitor.table->topLevelItemCount(), 0);
  EXPECT_TRUE(monitor.processed->text().isEmpty());
  EXPECT_TRUE(monitor.balance->isHidden());
  EXPECT_EQ(monitor.elapsed_value->text(), "—");
  EXPECT_EQ(monitor.tasks->button->text(), "Tasks and times");
  monitor.tick();  // nothing shown: nothing to do
  EXPECT_EQ(monitor.elapsed_value->text(), "—");
}

}  // namespace
}  // namespace corvane::test
