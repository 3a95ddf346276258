/*
 * Turns a measured or recorded operation into labels, progress bars and table rows, with elapsed
 * time running on between updates. A live activity and a recorded session both end up in
 * `present`, which keeps a copy, refreshes the balance and the rows, and then calls `tick` for the
 * figures that depend on time. `tick` works from that copy and the age of its stamp, so the timer
 * can repeat it without new data. `finish` closes the copy and presents it again, while `reset`
 * drops it together with the rows. Rows are matched by task key and stay until `reset`, so a
 * different operation needs a `reset` first if its predecessor's steps are not to remain in the
 * table.
 */
#include "ui/backup/records/activity.hpp"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "domain/text/quantities.hpp"
#include "platform/settings.hpp"
#include "ui/backup/overview/balance.hpp"
#include "ui/kit/dialogs.hpp"
#include "ui/kit/text.hpp"
#include "ui/theme/palette.hpp"
#include "util/time_text.hpp"

namespace corvane::ui::backup {

namespace theme = corvane::ui::theme;
namespace activity = corvane::backup_activity;
using activity::Activity;
using activity::Task;

namespace {

// The context is written out because these free functions have no `tr()` of their own;
// translations are looked up under this exact name.
QString translated(const char* text) { return QCoreApplication::translate("SessionMonitor", text); }

const QString DASH = QStringLiteral("—");
const QString SEPARATOR = QStringLiteral(" · ");
// Seconds without a new activity after which a live session stops showing its rate and remaining
// time.
constexpr double STALE_AFTER = 5.0;
// Bars count in thousandths, so a bar value divided by ten is the percentage.
constexpr int PROGRESS_RANGE = 1000;

QString rate_tip() { return translated("Rate measures processed data across the session, including reads and verification."); }
QString estimate_tip() { return translated("Estimates include measured data work; finalization may take additional time."); }

// Tolerant reads of a recorded session: a report from elsewhere may lack members or carry
// them with other types, and must open all the same.
int64_t amount_of(const Json& object, const char* member) {
  const auto found = object.find(member);
  if (found == object.end() || !found->is_number()) return 0;
  // Whole numbers are read without passing through a double, which would round large byte counts;
  // negative ones become 0.
  if (found->is_number_integer()) return std::max<int64_t>(0, found->get<int64_t>());
  const double value = found->get<double>();
  if (!std::isfinite(value) || value <= 0) return 0;
  // Converting a double beyond the range of int64_t is undefined, so values from 9.0e18 up, just
  // below that limit, are held at the maximum. Smaller ones lose their fraction: 12.9 becomes 12.
  return value >= 9.0e18 ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(value);
}

// Keeps "not recorded" apart from a recorded zero, which `amount_of` alone would merge.
std::optional<int64_t> optional_amount(const Json& object, const char* member) {
  const auto found = object.find(member);
  if (found == object.end() || !found->is_number()) return std::nullopt;
  return amount_of(object, member);
}

// Negative values pass through here; `duration` shows them as zero.
double seconds_of(const Json& object, const char* member) {
  const auto found = object.find(member);
  if (found == object.end() || !found->is_number()) return 0.0;
  const double value = found->get<double>();
  return std::isfinite(value) ? value : 0.0;
}

std::string text_of(const Json& object, const char* member, const std::string& fallback) {
  const auto found = object.find(member);
  return found != object.end() && found->is_string() ? found->get<std::string>() : fallback;
}

// Rebuilds an activity from its stored form. The active step is not read, so no row is treated as
// active and a step stored as "running" reads "Started".
Activity recorded_activity(const Json& session) {
  Activity out;
  if (const auto tasks = session.find("tasks"); tasks != session.end() && tasks->is_array()) {
    for (const Json& entry : *tasks) {
      if (!entry.is_object()) continue;
      // Bounds the rows a report can create. Entries that are not objects are skipped before this
      // test and do not use up the limit.
      if (out.tasks.size() == activity::MAX_TASKS) break;
      Task task;
      task.key = text_of(entry, "key", "");
      task.total = amount_of(entry, "total");
      task.unit = text_of(entry, "unit", std::string(activity::BYTES));
      task.done = amount_of(entry, "done");
      task.status = text_of(entry, "status", std::string(activity::PENDING));
      task.seconds = seconds_of(entry, "seconds");
      out.tasks.push_back(std::move(task));
    }
  }
  out.elapsed = seconds_of(session, "elapsed");
  out.state = text_of(session, "state", "");
  if (const auto planned = session.find("planned"); planned != session.end() && planned->is_object()) {
    for (const auto& [key, value] : planned->items()) {
      // Entries without a number are left out rather than planned as zero.
      if (value.is_number()) out.planned.emplace_back(key, amount_of(*planned, key.c_str()));
    }
  }
  out.reused_bytes = optional_amount(session, "reused_bytes");
  out.reuse_total = optional_amount(session, "reuse_total");
  out.stamp = clock::monotonic_seconds();
  return out;
}

// The step whose copied bytes the processed line names.
const Task* copy_step(const Activity& shown) {
  // The first match in task order wins. The result points into `shown` and is valid only as long
  // as that activity is.
  for (const Task& task : shown.tasks) {
    if (task.key == "copy" || task.key == "recovery_copy" || task.key == "test_copy") return &task;
  }
  return nullptr;
}

QLabel* caption(const QString& text, bool wrap) {
  QLabel* out = kit::label(text, QStringLiteral("caption"));
  out->setWordWrap(wrap);
  return out;
}

}  // namespace

Texts task_names() {
  // Keys have to match the task keys character for character, since a missed one puts the raw key
  // on screen.
  return {{"source", translated("Read and analyse source files")},
          {"inventory", translated("Check source metadata")},
          {"existing", translated("Check existing backup objects")},
          {"prepare", translated("Prepare destination and inventory")},
          {"copy", translated("Copy new data")},
          {"verify", translated("Verify checksums")},
          {"catalogue", translated("Back up catalogue")},
          {"logs", translated("Back up operation logs")},
          {"finalize", translated("Finalize inventory and report")},
          {"trash", translated("Move version to trash")},
          {"restore_trash", translated("Restore version from trash")},
          {"retention_review", translated("Evaluate retention rules and inventories")},
          {"retention_trash", translated("Move selected versions to recoverable trash")},
          {"retention_finalize", translated("Finalize retention journal")},
          {"cleanup_review", translated("Measure storage and inspect all backup references")},
          {"cleanup_verify", translated("Verify files before permanent deletion")},
          {"cleanup_delete", translated("Permanently delete reviewed files")},
          {"cleanup_finalize", translated("Finalize permanent cleanup journals")},
          {"scratch_scan", translated("Look for leftover copy fragments")},
          {"scratch_delete", translated("Delete reviewed copy fragments")},
          {"settle_review", translated("Look for interrupted versions")},
          {"settle_publish", translated("Record the outcome of interrupted versions")},
          {"recovery_source", translated("Verify selected backup objects")},
          {"recovery_destination", translated("Check existing recovery files")},
          {"recovery_space", translated("Check recovery destination capacity")},
          {"recovery_copy", translated("Recover missing files")},
          {"recovery_verify", translated("Verify recovered files")},
          {"test_copy", translated("Recover test files")},
          {"test_verify", translated("Verify recovered checksums")},
          {"test_fits", translated("Read FITS structure and image data")},
          {"test_catalogue", translated("Validate catalogue copy")},
          {"recovery_finalize", translated("Save recovery report")}};
}

Texts states() {
  return {{"pending", translated("Waiting")},   {"running", translated("Running")}, {"complete", translated("Complete")},
          {"skipped", translated("Not selected")}, {"stopped", translated("Stopped")}, {"failed", translated("Failed")}};
}

namespace {
// Falling back to the key keeps a step or status from a foreign report visible instead of leaving
// its cell blank.
QString looked_up(const Texts& texts, const std::string& key) {
  const auto found = texts.find(key);
  return found != texts.end() ? found->second : QString::fromStdString(key);
}
}  // namespace

QString task_name(const std::string& key) { return looked_up(task_names(), key); }
QString state_text(const std::string& status) { return looked_up(states(), status); }

QString duration(std::optional<double> seconds) {
  if (!seconds) return DASH;
  // NaN and negative values read as no time at all; absurdly large ones are held at a bound
  // the conversion can take.
  const double whole = std::isnan(*seconds) ? 0.0 : std::clamp(std::floor(*seconds), 0.0, 9.0e15);
  // 3725.9 seconds are floored to 3725, giving 1 hour, 62 % 60 = 2 minutes and 5 seconds:
  // "01:02:05". The width of two is a minimum, so 100 hours print as "100:00:00".
  const auto total = static_cast<int64_t>(whole);
  return QStringLiteral("%1:%2:%3")
      .arg(total / 3600, 2, 10, QLatin1Char('0'))
      .arg(total / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(total % 60, 2, 10, QLatin1Char('0'));
}

QString quantity(int64_t value, const std::string& unit) {
  if (unit == activity::BYTES) return QString::fromStdString(quantities::format_bytes(value));
  return QString::number(value);
}

// `tasks` starts as null because the constructor sets it only for a collapsible table; `tick` and
// `reset` test it before touching the heading.
SessionMonitor::SessionMonitor(QWidget* parent, bool collapsible_tasks) : QWidget(parent), tasks(nullptr) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(theme::SPACE_MD);
  elapsed_caption = caption(translated("Elapsed"), false);
  total_caption = caption(translated("Estimated total"), false);
  remaining_caption = caption(translated("Remaining"), false);
  rate_caption = caption(translated("Processing rate"), true);
  // Both arrays run in column order and must stay in step. The first holds the addresses of the
  // members, so the loop below can create each label and store it in its field.
  QLabel** values[] = {&elapsed_value, &total_value, &remaining_value, &rate_value};
  QLabel* captions[] = {elapsed_caption, total_caption, remaining_caption, rate_caption};
  for (int column = 0; column < 4; ++column) {
    auto* block = new QVBoxLayout;
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(theme::SPACE_XS);
    *values[column] = kit::label(DASH, QStringLiteral("title"));
    (*values[column])->setWordWrap(false);
    block->addWidget(captions[column]);
    block->addWidget(*values[column]);
    block->addStretch(1);
    grid->addLayout(block, 0, column);
    grid->setColumnStretch(column, 1);
  }
  for (QLabel* label : {rate_caption, rate_value}) label->setToolTip(rate_tip());
  for (QLabel* label : {total_caption, total_value, remaining_caption, remaining_value}) label->setToolTip(estimate_tip());

  processed = kit::label(QString(), QStringLiteral("caption"));
  processed->setToolTip(rate_tip() + QLatin1Char(' ') + estimate_tip());
  grid->addWidget(processed, 1, 0, 1, 4);

  balance = new DataBalance(this);
  grid->addWidget(balance, 2, 0, 1, 4);

  // Created without a parent, because the branch below decides whether the disclosure or this
  // widget takes it.
  table = new QTreeWidget;
  table->setColumnCount(4);
  table->setHeaderLabels({translated("Task"), translated("Status"), translated("Progress"), translated("Duration")});
  table->setColumnWidth(0, 260);
  table->setColumnWidth(1, 135);
  table->setColumnWidth(2, 210);
  table->setRootIsDecorated(false);
  table->setUniformRowHeights(true);
  table->setMinimumHeight(240);
  table->setAccessibleName(translated("Backup tasks and measured progress"));
  if (collapsible_tasks) {
    const bool open = platform::settings_store()->value(QString::fromLatin1(TASKS_OPEN_KEY), false).toBool();
    tasks = new kit::Disclosure(translated("Tasks and times"), this, open);
    tasks->add(table);
    // `this` is the context object, so the connection ends with the monitor; the handler itself
    // uses only the settings store.
    connect(tasks, &kit::Disclosure::toggled, this,
            [](bool now_open) { platform::settings_store()->setValue(QString::fromLatin1(TASKS_OPEN_KEY), now_open); });
    grid->addWidget(tasks, 3, 0, 1, 4);
  } else {
    table->setParent(this);
    grid->addWidget(table, 3, 0, 1, 4);
  }

  // Spare height goes to the table, not between the figures.
  grid->setRowStretch(3, 1);

  // Left stopped here: `present` starts it once a live activity is shown.
  timer_ = new QTimer(this);
  timer_->setInterval(1000);
  connect(timer_, &QTimer::timeout, this, &SessionMonitor::tick);
}

bool SessionMonitor::timer_running() const { return timer_->isActive(); }

// A report written in mid-operation still says "running", hence the second condition; without it
// the clock would run on for a session that is over.
bool SessionMonitor::live() const { return activity_ && activity_->state == activity::RUNNING && !recorded_; }

std::vector<std::string> SessionMonitor::row_keys() const {
  std::vector<std::string> out;
  for (const Row& row : rows_) out.push_back(row.key);
  return out;
}

// The pointer leads into `rows_` and may dangle after the next `add_row` or `reset`, so use it at
// once and do not keep it.
const SessionMonitor::Row* SessionMonitor::find(const std::string& key) const {
  const auto found = std::find_if(rows_.begin(), rows_.end(), [&](const Row& row) { return row.key == key; });
  return found != rows_.end() ? &*found : nullptr;
}

QTreeWidgetItem* SessionMonitor::row(const std::string& key) const {
  const Row* found = find(key);
  return found ? found->item : nullptr;
}

QProgressBar* SessionMonitor::progress(const std::string& key) const {
  const Row* found = find(key);
  return found ? found->bar : nullptr;
}

void SessionMonitor::show_activity(const Activity& shown) {
  // Has to precede `present`, which asks `live()` and would otherwise treat the activity as a
  // recorded one after a loaded report.
  recorded_ = false;
  present(shown);
}

void SessionMonitor::present(const Activity& shown) {
  // A new activity proves that the operation moved on, so the waiting text must not outlast it.
  waiting_for_io_ = false;
  // Stored before the calls below, since `tick` and `live` read the member and not the argument.
  activity_ = shown;
  const Texts titles = task_names();
  balance->show_activity(shown, titles);
  for (const Task& task : shown.tasks) {
    const Row* existing = find(task.key);
    // The reference is used before the next turn can grow `rows_` and move its elements. Two tasks
    // with the same key share one row, and the later one is what remains visible.
    const Row& row = existing ? *existing : add_row(task);
    show_task(row, task, shown);
  }
  // Comes after the rows are filled, because it replaces the active step's stored duration with
  // the running one.
  tick();
  if (live()) {
    // Starting an active QTimer restarts its interval, so updates arriving faster than once a
    // second would keep postponing the tick.
    if (!timer_->isActive()) timer_->start();
  } else {
    timer_->stop();
  }
}

// Appends a row for a key not seen before and returns it for `show_task` to fill. The caller must
// have checked with `find`, as nothing here rejects a duplicate.
SessionMonitor::Row& SessionMonitor::add_row(const Task& task) {
  auto* item = new QTreeWidgetItem(table);
  const QString title = task_name(task.key);
  item->setText(0, title);
  item->setToolTip(0, kit::plain_tooltip(title));
  item->setSizeHint(0, QSize(0, 32));
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  // The right margin keeps the bar off the duration beside it.
  column->setContentsMargins(0, theme::SPACE_XS, theme::SPACE_SM, theme::SPACE_XS);
  auto* bar = new QProgressBar;
  bar->setProperty("component", "backup-progress");
  bar->setRange(0, PROGRESS_RANGE);
  bar->setValue(0);
  column->addWidget(bar);
  // The tree takes ownership of the holder, and with it the bar, so clearing the table deletes
  // both.
  table->setItemWidget(item, 2, holder);
  rows_.push_back({task.key, item, bar});
  return rows_.back();
}

void SessionMonitor::show_task(const Row& row, const Task& task, const Activity& shown) {
  const bool running = task.status == activity::RUNNING;
  // The test for empty keeps a task without a key from matching an activity that has no active
  // step.
  const bool active = !shown.active.empty() && task.key == shown.active;
  // Several steps may be running at once; the active one reads "Running" and the others "Started".
  row.item->setText(1, running && !active ? translated("Started") : state_text(task.status));
  // The order of the cases matters: completion outranks being active, and being active outranks
  // failure.
  const QColor& colour = task.status == activity::COMPLETE ? theme::GOOD
                         : active                          ? theme::ACCENT
                         : task.status == activity::FAILED ? theme::DANGER
                                                           : theme::TEXT_MUTED;
  row.item->setForeground(1, colour);

  QProgressBar& bar = *row.bar;
  // With no total there is no share to show, and a range of 0 to 0 makes QProgressBar display a
  // busy indicator.
  if (running && task.total <= 0) {
    bar.setRange(0, 0);
    bar.setFormat(DASH);
  } else {
    // Restores the normal range, which an earlier busy display of the same bar may have replaced.
    bar.setRange(0, PROGRESS_RANGE);
    int value = 0;
    // A completed step fills its bar whatever its counts say; with a total of zero it shows a full
    // bar and a dash.
    if (task.status == activity::COMPLETE) {
      value = PROGRESS_RANGE;
    } else if (task.total > 0) {
      // Dividing as doubles avoids the overflow that multiplying a large byte count by 1000 could
      // cause. 1 of 8 gives 0.125, a bar value of 125 and the text "12%"; rounding down means 1999
      // of 2000 still reads "99%".
      const double share = static_cast<double>(task.done) / static_cast<double>(task.total);
      value = static_cast<int>(std::clamp(share, 0.0, 1.0) * PROGRESS_RANGE);
    }
    bar.setValue(value);
    bar.setFormat(task.total > 0 ? QString::number(value / 10) + QLatin1Char('%') : DASH);
  }
  bar.setTextVisible(true);
  bar.setToolTip(quantity(task.done, task.unit) + QStringLiteral(" / ") + quantity(task.total, task.unit));
  row.item->setText(3, duration(task.seconds));
}

// Runs on each timer signal and also directly from `present` and `set_waiting_for_io`, so it must
// give the right figures at any moment, however long ago the last one was.
void SessionMonitor::tick() {
  if (!activity_) return;
  const bool running = live();
  // Time passed since the activity was stamped, zero for anything not live. The clamp covers a
  // clock that reads earlier than the stamp.
  const double since = running ? std::max(0.0, clock::monotonic_seconds() - activity_->stamp) : 0.0;
  // Elapsed time is advanced on a copy. Adding to the stored activity would count the same seconds
  // again at the next tick, because its stamp does not move.
  Activity current = *activity_;
  current.elapsed += since;

  // With a stamp 6 seconds old the rate and estimates give way to a placeholder, while elapsed
  // time goes on counting. A reported drive wait has the same effect immediately.
  const bool stale = running && (waiting_for_io_ || since >= STALE_AFTER);
  const std::optional<double> remaining = stale ? std::nullopt : current.remaining();
  const std::optional<double> rate = stale ? std::nullopt : current.rate();
  QString placeholder = running ? translated("Measuring…") : DASH;
  if (stale) placeholder = waiting_for_io_ ? translated("Waiting for drive…") : translated("Waiting for progress…");

  elapsed_value->setText(duration(current.elapsed));
  total_value->setText(remaining ? duration(current.elapsed + *remaining) : placeholder);
  remaining_value->setText(remaining ? duration(*remaining) : placeholder);

  const Task* active = current.active.empty() ? nullptr : current.task(current.active);
  // An active step counted in anything but bytes has no byte rate, so the rate shows a dash and
  // the processed line explains why.
  const bool metadata = active && active->unit != activity::BYTES;
  const std::string unit = current.rate_unit();
  if (metadata) {
    rate_caption->setText(translated("Processing rate · metadata"));
    rate_value->setText(DASH);
  } else {
    rate_caption->setText(translated("Processing rate · session average"));
    rate_value->setText(rate ? translated("{rate}/s").replace(QStringLiteral("{rate}"), quantity(static_cast<int64_t>(*rate), unit))
                             : DASH);
  }

  // The amounts are formatted in the same unit as the rate, which keeps the two figures
  // comparable.
  const activity::Work work = current.work();
  QString line = translated("Processed: {done} / {total}")
                     .replace(QStringLiteral("{done}"), quantity(work.done, unit))
                     .replace(QStringLiteral("{total}"), quantity(work.total, unit));
  if (const Task* copied = copy_step(current)) {
    line += SEPARATOR + translated("Copied: {size}").replace(QStringLiteral("{size}"), quantity(copied->done, std::string(activity::BYTES)));
  }
  if (metadata) line += SEPARATOR + translated("This task processes metadata; no byte rate is measured.");
  processed->setText(line);

  if (tasks) {
    // Counts the rows in the table, which can be more than the tasks of the current activity.
    tasks->button->setText(translated("Tasks and times ({count})").replace(QStringLiteral("{count}"), QString::number(rows_.size())));
  }
  if (running && active) {
    // A step measured at 10 seconds with a stamp 3 seconds old shows "00:00:13". Other rows keep
    // the duration `show_task` gave them.
    if (const Row* row = find(active->key)) row->item->setText(3, duration(active->seconds + since));
  }
}

void SessionMonitor::finish(const std::string& state) {
  // An activity that has already ended keeps its state and figures, so calling this twice does no
  // harm.
  if (activity_ && activity_->state == activity::RUNNING) {
    Activity closed = *activity_;
    for (Task& task : closed.tasks) {
      // Steps that never began or had already ended keep their own status.
      if (task.status == activity::RUNNING) task.status = state;
    }
    const double now = clock::monotonic_seconds();
    // Adds the time since the last update, which only `tick` had shown so far. For a recorded
    // session that would be time spent viewing it, not time it took.
    if (!recorded_) closed.elapsed += std::max(0.0, now - closed.stamp);
    closed.state = state;
    closed.stamp = now;
    // A closed operation has no step in progress, as its stored record would have none.
    closed.active.clear();
    closed.name.clear();
    present(closed);
  }
  // Also reached when nothing was running, in which case `present` has not stopped the timer.
  timer_->stop();
}

void SessionMonitor::reset() {
  timer_->stop();
  // From here on `tick` returns early, so the labels are put back by hand below.
  activity_.reset();
  waiting_for_io_ = false;
  recorded_ = false;
  table->clear();
  // Must go together with the table's contents: the rows hold plain pointers to the items and bars
  // just deleted.
  rows_.clear();
  balance->reset();
  processed->clear();
  for (QLabel* value : {elapsed_value, total_value, remaining_value, rate_value}) value->setText(DASH);
  rate_caption->setText(translated("Processing rate"));
  if (tasks) tasks->button->setText(translated("Tasks and times"));
}

void SessionMonitor::load_report(const Json& report) {
  // Done first, so that a report without a session leaves an empty monitor with a message instead
  // of the previous operation's figures.
  reset();
  const auto session = report.is_object() ? report.find("session") : report.end();
  if (!report.is_object() || session == report.end() || !session->is_object()) {
    processed->setText(translated("This session has no recorded task timings."));
    return;
  }
  // Set after `reset`, which clears it, and before `present`, which decides by it whether the
  // timer runs.
  recorded_ = true;
  present(recorded_activity(*session));
}

void SessionMonitor::set_waiting_for_io(bool waiting) {
  waiting_for_io_ = waiting;
  // Shows the change at once instead of at the next timer signal. Without an activity only the
  // flag is kept, and the next activity shown clears it.
  tick();
}

}  // namespace corvane::ui::backup
