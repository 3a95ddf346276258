#pragma once
// The Backup manager workspace: header, coverage hero, operation panel, warnings card and four
// tabs. Bound to the task runtime, backup previews, backups, checks, recoveries and tests run as
// backup tasks that the operation panel follows; everything else runs as one page operation at a
// time on the page's own thread "backup-manager". Without a runtime (the off-screen rendering)
// every action is a page operation. Refusals of the backup engine are worded through one table.
// GUI thread only.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <any>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "domain/backup/overview/workspace.hpp"
#include "domain/backup/records/activity.hpp"
#include "domain/backup/schedule/tasks.hpp"
#include "domain/tasks/task_adapters.hpp"
#include "domain/tasks/tasks.hpp"
#include "ui/backup/records/recovery_history.hpp"
#include "ui/backup/worker.hpp"
#include "ui/kit/workers.hpp"
#include "ui/window/page.hpp"

class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace corvane::ui::kit {
class Card;
class CoverageRing;
class MoreButton;
class PageTabs;
class WorkReporter;
}  // namespace corvane::ui::kit
namespace corvane::ui::tasks {
class TaskAvailability;
}

namespace corvane::ui::backup {

class CoverageView;
class JobsTab;
class SessionMonitor;
class VersionsTab;
class MaintenanceFlows;
class BackupFlows;

// The sentence for a refusal code of the backup engine; none for any other text. Whole texts
// only: a code inside a longer message is no code.
std::optional<QString> refusal_text(const QString& message);

class BackupManagerPage : public window::PageOf<BackupManagerPage> {
  Q_OBJECT
 public:
  static constexpr const char* THREAD_NAME = "backup-manager";
  static constexpr int HEALTH_INTERVAL_MS = 5000;

  // Hands a request to the runtime and answers the task id (a live duplicate's id when there is
  // one). The backup task service's `submit` unless a test scripts the task.
  using Submitter = std::function<std::string(task_controller::TaskController& runtime,
                                              const backup_tasks::Request& request)>;
  // Shows a folder in the desktop's file manager.
  using FolderOpener = std::function<void(const QString& folder)>;
  // Receives the value a backup preview published as its result.
  using ResultHandler = std::function<void(const std::any& value)>;

  explicit BackupManagerPage(QWidget* parent = nullptr);
  ~BackupManagerPage() override;

  // The page contract.
  kit::WorkReporter* work() override { return work_; }
  void bind_tasks(task_controller::TaskController* runtime, const window::ShowTask& show_task) override;
  void reload() override { read_workspace(true); }
  // `reload` with or without the drive checks.
  void read_workspace(bool check_files);
  void open_schedule(const QString& job_id) override;
  void refresh_health() override;
  std::optional<QString> running_operation() const override;
  Q_INVOKABLE void shutdown() override;

  void set_submitter(Submitter submitter) { submitter_ = std::move(submitter); }
  void set_folder_opener(FolderOpener opener) { opener_ = std::move(opener); }
  const FolderOpener& folder_opener() const { return opener_; }

  // Unique among live pages; part of this page's runtime value keys.
  const QString& page_number() const { return number_; }
  std::string quiet_key() const;
  std::string schedule_key(const QString& job_id) const;

  // Submits a backup task and follows it in the operation panel; `handler` receives what it
  // publishes as its result once it has succeeded. Nothing without a runtime or while closing.
  std::optional<std::string> submit_request(const backup_tasks::Request& request, ResultHandler handler = {});
  // Opens the oldest preview that waits for review.
  void review_next();
  // "Stop safely".
  void cancel_work();
  // The error dialog: a refusal code worded by the table, any other text unchanged. Opened
  // window-modal; deletes itself when closed. None while closing.
  QMessageBox* error(const QString& message);
  void open_log_folder();

  bool closing() const { return closing_; }
  const std::optional<std::string>& followed_task() const { return task_id_; }
  size_t waiting_reviews() const { return ready_reviews_.size(); }
  task_controller::TaskController* runtime() const { return runtime_; }
  // Runs `task` as the page operation `title` on the page's worker thread and hands its result to
  // `done` on this thread. Dropped, not queued, while one runs or the page is closing. A
  // `monitor`ed operation shows its telemetry in the session monitor and makes closing the
  // window ask first; `subject` is the panel's title line. A `preview` only prepares a review:
  // when it ends, its telemetry leaves the panel and nothing is reported as finished, since
  // nothing ran yet.
  using TaskFunction = Worker::Task;
  using Done = std::function<void(const std::any& result)>;
  bool start(const QString& title, TaskFunction task, Done done, bool monitor = false, const QString& subject = {},
             bool preview = false);
  // A page operation runs exactly while its thread exists.
  bool operation_running() const { return static_cast<bool>(thread_); }
  // The stop event of the current page operation, which flows hand to the engine; none between.
  const std::shared_ptr<task_adapters::StopEvent>& stop_event() const { return stop_; }
  uint64_t work_epoch() const { return work_epoch_; }
  bool monitored() const { return monitor_work_; }

  // Telemetry of a page operation, of the followed task, or of a shown scheduled operation.
  void on_activity(const backup_activity::Activity& activity);
  // The bar of an operation that ended "failed" or "stopped": full, with that word.
  void end_progress(const std::string& state);
  // The helper has not answered for `seconds`.
  void io_waiting(const QString& operation, const QString& path, double seconds);
  // Plain progress, shown at most every PROGRESS_INTERVAL seconds; the final report always.
  void on_progress(qint64 current, qint64 total, const QString& name);
  static constexpr double PROGRESS_INTERVAL = 0.08;

  // The workspace snapshot shown now, and its replacement.
  const backup_workspace::Snapshot& workspace() const { return snapshot_; }
  void apply(const backup_workspace::Snapshot& snapshot);

  // Availability of actions that touch a destination (`root`) or back up a job (`job_id`).
  tasks::TaskAvailability* bind_io_actions(QWidget* card, const std::vector<QObject*>& targets, bool unavailable,
                                           const std::optional<std::string>& root,
                                           const std::optional<std::string>& job_id = std::nullopt);
  // Availability of catalogue edits; the notice goes into `parent`'s layout.
  tasks::TaskAvailability* bind_catalogue_edits(QWidget* parent, const std::vector<QObject*>& targets,
                                                bool unavailable);
  // The destination of the last storage review, for "Finish interrupted versions…".
  void set_storage_root(const std::optional<std::string>& root) { storage_root_ = root; }
  const std::optional<std::string>& storage_root() const { return storage_root_; }

  // Header.
  QPushButton* refresh;
  QPushButton* new_job;
  kit::MoreButton* more;
  QAction* open_existing;
  QAction* database_copies;
  QAction* open_logs;
  QScrollArea* scroll;
  // Hero.
  kit::Card* hero;
  kit::CoverageRing* ring;
  QLabel* headline;
  QLabel* detail;
  std::vector<QLabel*> metrics;
  // Operation panel.
  kit::Card* panel;
  QLabel* panel_title;
  QLabel* status;
  QPushButton* review;
  QPushButton* stop;
  QProgressBar* progress;
  SessionMonitor* monitor;
  // Warnings card.
  kit::Card* warnings;
  QLabel* warnings_text;
  QPushButton* show_jobs;
  // Tabs and the bodies the page rebuilds.
  kit::PageTabs* tabs;
  QVBoxLayout* jobs_body;
  QVBoxLayout* coverage_body;
  QVBoxLayout* versions_body;
  RecoveryHistoryPanel* history;
  QTimer* health_timer;
  // The "Backup versions" tab and its version flows.
  VersionsTab* versions;

  // Quiet refresh, schedule health, warnings and coverage (backup_manager_refresh.cpp).
  // A catalogue-only read of the workspace laid over the drive-checked evidence held.
  void refresh_metadata();
  void metadata_finished(const backup_workspace::Snapshot& read);
  void metadata_failed(const QString& message);
  void apply_metadata(const backup_workspace::Snapshot& read);
  bool reading_metadata() const { return static_cast<bool>(metadata_thread_); }
  // Standalone: the job whose scheduled operation the panel shows.
  const std::optional<std::string>& automatic_job() const { return automatic_job_; }
  CoverageView* coverage_view;
  // Retention rules, storage cleanup, leftover fragments and interrupted versions.
  MaintenanceFlows* maintenance;
  // Backup, check, recovery, catalogue restore and "Open existing backup…" flows.
  BackupFlows* flows;
  // Jobs tab: cards, job and schedule flows.
  JobsTab* jobs_tab;

 signals:
  // Every availability binding decides again.
  void availability_changed();

 private:
  void connect_flows();
  void runtime_changed(const corvane::tasks::Snapshot& task);
  void runtime_value(const std::string& task_id, const std::any& event);
  void runtime_values(const std::string& key, const std::any& value, const std::string& error);
  void show_review_button();
  void open_task(const QString& task_id);
  tasks::TaskAvailability* bind(QWidget* parent, const corvane::tasks::Spec& spec,
                                const std::vector<QObject*>& targets, bool unavailable,
                                std::function<QStringList()> conditions);
  void finished(const std::any& result);
  void failed(const QString& message);
  void stopped();
  void teardown();
  // The status before the current operation's waiting notice, restored when the operation ends
  // with the notice still shown: a slow helper start must not leave "Waiting…" behind.
  std::optional<QString> before_waiting_;
  QString waiting_text_;
  void set_header_enabled(bool enabled);

  kit::WorkReporter* work_;
  QString number_;
  task_controller::TaskController* runtime_ = nullptr;
  window::ShowTask show_task_;
  Submitter submitter_;
  FolderOpener opener_;
  std::optional<std::string> task_id_;
  std::map<std::string, ResultHandler> task_callbacks_;
  std::map<std::string, std::any> task_values_;
  std::deque<std::pair<ResultHandler, std::any>> ready_reviews_;
  std::optional<std::string> storage_root_;
  bool closing_ = false;
  backup_workspace::Snapshot snapshot_;
  // The page operation.
  workers::ThreadRef thread_;
  Done done_;
  std::shared_ptr<task_adapters::StopEvent> stop_;
  QString subject_;
  bool monitor_work_ = false;
  bool preview_ = false;
  std::optional<double> last_progress_;
  uint64_t work_epoch_ = 0;
  // Quiet refresh and the scheduled operation shown in standalone mode.
  void stop_metadata();
  void show_scheduled_operation();
  // Reloads the recovery history (or only re-checks it); a catalogue that cannot be read is
  // logged and leaves the panel as it was.
  void read_history(bool only_if_changed);
  uint64_t metadata_epoch_ = 0;
  workers::ThreadRef metadata_thread_;
  std::optional<std::string> automatic_job_;
  std::optional<std::string> automatic_stamp_;
};

// Registers the workspace of the section "backups".
void add_backup_workspace(window::Workspaces& workspaces);

}  // namespace corvane::ui::backup
