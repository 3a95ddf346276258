#pragma once
// The task page: which tasks run or wait and why, stopping a running task or taking a waiting
// one out of the queue, the number of long tasks that run at once, and the recent results page
// by page, each with a details window. Executions stay owned by the runtime: the page only reads
// its state and asks it to act. Everything runs on the GUI thread; history and settings are
// read and written on the runtime's bookkeeping thread and arrive as numbered answers, of
// which only the latest request's is used. Texts from outside (scopes, errors, references)
// are always plain text.

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "domain/backup/records/reports.hpp"
#include "domain/tasks/task_controller.hpp"
#include "domain/tasks/task_model.hpp"
#include "domain/tasks/task_text.hpp"
#include "domain/tasks/tasks.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/tasks/task_availability.hpp"

namespace corvane::ui::tasks {

using corvane::tasks::Snapshot;

// The workspace (a section value) a task concerns, by its kind: "catalogue.scan" → "folders";
// by family (the text before the first full stop, or the whole kind): "backup" → "backups",
// "catalogue" and "hash" → "safety", "scan" and "import" → "nights", "assessment" →
// "projects"; none for any other family. The scope never decides the area.
std::optional<QString> area_for(const std::string& kind);
std::optional<QString> area_for(const Snapshot& task);
// Queued and not marked to finish on shut-down, or running and cancellable.
bool can_stop(const Snapshot& task);
// Whether the task's result reference names a backup or recovery run report; a path never does.
bool report_supported(const Snapshot& task);

// The non-modal window with everything known about one task, deleted when closed. It follows
// the runtime's changes of that task and its persistence state, and re-renders every second so
// the elapsed time runs. "Open report" exists only when a report action is given.
class TaskDetails : public QDialog {
  Q_OBJECT
 public:
  using Action = std::function<void(const Snapshot&)>;
  static constexpr int CLOCK_MS = 1000;

  TaskDetails(Snapshot task, TaskController* runtime, Action open_area, Action open_report = {},
              QWidget* parent = nullptr);

  const Snapshot& task() const { return task_; }
  // Rewrites the description, the progress bar and the commands from the current copy.
  void render();

  QPlainTextEdit* description;
  QProgressBar* progress;
  QPushButton* stop;
  QPushButton* open_area;
  QPushButton* open_report = nullptr;  // absent without a report action

 private:
  void on_changed(const Snapshot& snapshot);
  void on_stop();

  Snapshot task_;
  QPointer<TaskController> runtime_;
  Action area_action_;
  Action report_action_;
  corvane::task_text::TaskText text_;
  QTimer clock_;
};

class TaskManagementPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr int PAGE_SIZE = 30;
  static constexpr int HISTORY_DELAY_MS = 80;
  static constexpr int CLOCK_MS = 1000;

  // Builds the page, starts the one-second clock of the upper table and binds `runtime` when
  // given.
  explicit TaskManagementPage(TaskController* runtime = nullptr, QWidget* parent = nullptr);
  ~TaskManagementPage() override;

  // Follows `runtime` from now on. The same runtime again does nothing; another one raises
  // RuntimeError "Task page is already bound"; none raises ValueError.
  void bind(TaskController* runtime);
  TaskController* runtime() const { return runtime_; }
  bool bound() const { return bound_; }

  // Opens, or brings to the front, the details window of `task`.
  void show_task(const Snapshot& task);
  // Opens the details of a current task or of a row of the recent results; ignores any other id.
  void focus_task(const QString& task_id);
  // Loads the current page of recent results (only while bound, ready and accepting work).
  void refresh_history();
  // Reads the backup jobs and their start-up policies again (only while bound).
  void load_backup_policies();
  // The open details window of a task, or null.
  TaskDetails* details(const QString& task_id) const;
  // Asks the runtime for the report of a task whose result names one; the answer opens the
  // report dialog, non-modal and deleted when closed, or says in the message line why not.
  void open_report(const Snapshot& task);
  // Writes a report as a task "backup.report-export" (scope the destination, not cancellable)
  // and opens that task's details; nothing once the runtime no longer accepts work.
  void export_report(const corvane::Json& report, const corvane::backup_reports::Labels& labels,
                     const QString& filename);

  int64_t offset() const { return offset_; }
  bool history_outstanding() const { return outstanding_; }

  // Message line and its retry.
  QLabel* message;
  QPushButton* retry;
  // Active and waiting.
  corvane::task_model::TaskModel* upper_model;
  kit::RecordTableView* upper_table;
  QLabel* upper_empty;
  AvailabilityNotice* wait_notice;
  QPushButton* upper_details;
  QPushButton* upper_area;
  QPushButton* stop;
  QLabel* stop_reason;
  // Automation and execution.
  QSpinBox* max_parallel;
  QPushButton* open_schedules;
  QComboBox* backup_jobs = nullptr;  // each entry keeps its job id (user role) and start-up policy
  QLabel* startup_line = nullptr;
  QPushButton* edit_startup = nullptr;
  QPushButton* save;
  AvailabilityNotice* save_notice;
  QLabel* saved_line;
  // Recent results.
  QLabel* retention;
  corvane::task_model::TaskModel* lower_model;
  kit::RecordTableView* lower_table;
  QLabel* lower_empty;
  QPushButton* lower_details;
  QPushButton* lower_area;
  QPushButton* previous_results;
  QPushButton* next_results;
  QPushButton* refresh_results;

 signals:
  // A section value, for the main window to select.
  void area_requested(const QString& area);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void update_commands();
  void on_values_loaded(const std::string& key, const std::any& value, const std::string& error);
  void update_startup();
  void on_task_changed(const Snapshot& snapshot);
  void on_policy_changed(const corvane::task_history::Settings& settings);
  void on_persistence_changed();
  void on_history_loaded(int64_t request, const std::vector<Snapshot>& rows);
  void on_report_loaded(int64_t request, const std::any& report, const std::string& error);
  void apply_saved_line();
  void on_save();
  void on_stop();
  void move_history(int64_t step);
  void open_area_of(const std::optional<Snapshot>& task);
  std::optional<Snapshot> selected(const kit::RecordTableView* table,
                                   const corvane::task_model::TaskModel* model) const;
  QStringList save_conditions() const;

  QPointer<TaskController> runtime_;
  bool bound_ = false;
  TaskAvailability* save_binding_ = nullptr;
  int64_t offset_ = 0;
  bool has_more_ = false;
  bool outstanding_ = false;
  int64_t latest_history_ = 0;
  int64_t latest_report_ = 0;
  // The persistence notice delivered with a report's answer leaves that answer's error shown.
  bool keep_report_message_ = false;
  std::map<QString, QPointer<TaskDetails>> details_;
  QTimer clock_;
  QTimer history_timer_;
};

}  // namespace corvane::ui::tasks
