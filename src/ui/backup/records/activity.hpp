#pragma once
// The live and recorded view of a backup operation's measured telemetry: elapsed, estimated
// total and remaining time, the processing rate, what was processed and copied, the data balance
// and a table of the steps. Time-dependent figures read the process's monotonic clock
// (`clock::monotonic_seconds`, which tests replace); colours come from the theme each time an
// activity is shown. GUI thread only; feed it through queued signals.

#include <QString>
#include <QWidget>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "domain/backup/records/activity.hpp"
#include "util/json.hpp"

class QLabel;
class QProgressBar;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace corvane::ui::kit {
class Disclosure;
}

namespace corvane::ui::backup {

class DataBalance;

// Whether the folded task table is open (per-user setting, default false).
inline constexpr const char* TASKS_OPEN_KEY = "backup/taskTableOpen";

// Step titles and status texts by key, built per call in the language in force.
using Texts = std::map<std::string, QString>;
Texts task_names();
Texts states();
// One entry of those tables; a key they do not list is shown as itself.
QString task_name(const std::string& key);
QString state_text(const std::string& status);

// "—" for no value; else the whole seconds (negative as 0) as "HH:MM:SS", hours unlimited.
QString duration(std::optional<double> seconds);
// `format_bytes` for the unit "bytes", else the plain whole number.
QString quantity(int64_t value, const std::string& unit);

class SessionMonitor : public QWidget {
  Q_OBJECT
 public:
  // With `collapsible_tasks` the task table sits behind a disclosure whose open state is kept
  // under TASKS_OPEN_KEY.
  explicit SessionMonitor(QWidget* parent = nullptr, bool collapsible_tasks = false);

  // Shows `activity`, live while its state is "running" (the 1 s timer runs), else final.
  void show_activity(const backup_activity::Activity& activity);
  // Recomputes the time-dependent figures; nothing without an activity.
  void tick();
  // Closes a running activity with "complete", "stopped" or "failed"; always stops the timer.
  void finish(const std::string& state);
  // Back to the empty monitor.
  void reset();
  // Shows the recorded session of a report map (its optional "session"); members that are
  // missing or of the wrong type take their empty value. A recorded session never runs live,
  // even one that was still "running" when it was written.
  void load_report(const Json& report);
  // Set when the file-I/O helper reports a waiting file access; the next activity clears it.
  void set_waiting_for_io(bool waiting);
  bool waiting_for_io() const { return waiting_for_io_; }

  const std::optional<backup_activity::Activity>& activity() const { return activity_; }
  bool timer_running() const;
  // Task keys of the rows, in the order first seen.
  std::vector<std::string> row_keys() const;
  // The row of `key`, or null.
  QTreeWidgetItem* row(const std::string& key) const;
  QProgressBar* progress(const std::string& key) const;

  // The four values, their captions and the processed line.
  QLabel* elapsed_value;
  QLabel* total_value;
  QLabel* remaining_value;
  QLabel* rate_value;
  QLabel* elapsed_caption;
  QLabel* total_caption;
  QLabel* remaining_caption;
  QLabel* rate_caption;
  QLabel* processed;
  DataBalance* balance;
  QTreeWidget* table;
  // The heading the table is folded behind; null without `collapsible_tasks`.
  kit::Disclosure* tasks;

 private:
  struct Row {
    std::string key;
    QTreeWidgetItem* item;
    QProgressBar* bar;
  };
  // Shows `activity` without changing whether it is a recorded one.
  void present(const backup_activity::Activity& activity);
  const Row* find(const std::string& key) const;
  Row& add_row(const backup_activity::Task& task);
  void show_task(const Row& row, const backup_activity::Task& task, const backup_activity::Activity& activity);
  // A running activity that is being measured now (not a recorded one).
  bool live() const;

  std::optional<backup_activity::Activity> activity_;
  std::vector<Row> rows_;
  bool waiting_for_io_ = false;
  bool recorded_ = false;
  QTimer* timer_;
};

}  // namespace corvane::ui::backup
