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

#include "domain/backup/backup_tasks.hpp"
#include "domain/tasks/tasks.hpp"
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
  // A page operation runs (stands in until the page's worker arrives).
  bool operation_running() const { return false; }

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
  // Claims the I/O bindings use, from the current workspace snapshot; empty until it has them.
  void set_claims(std::map<std::string, std::vector<corvane::tasks::Claim>> by_root,
                  std::map<std::string, std::vector<corvane::tasks::Claim>> by_job);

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
  // Warnings card.
  kit::Card* warnings;
  QLabel* warnings_text;
  QPushButton* show_jobs;
  // Tabs and the bodies the page rebuilds.
  kit::PageTabs* tabs;
  QVBoxLayout* jobs_body;
  QVBoxLayout* coverage_body;
  QVBoxLayout* versions_body;
  QWidget* history;
  QTimer* health_timer;

 signals:
  // Every availability binding decides again.
  void availability_changed();

 private:
  void runtime_changed(const corvane::tasks::Snapshot& task);
  void runtime_value(const std::string& task_id, const std::any& event);
  void runtime_values(const std::string& key, const std::any& value, const std::string& error);
  void show_review_button();
  void open_task(const QString& task_id);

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
  std::map<std::string, std::vector<corvane::tasks::Claim>> root_claims_;
  std::map<std::string, std::vector<corvane::tasks::Claim>> job_claims_;
  bool closing_ = false;
};

// Registers the workspace of the section "backups".
void add_backup_workspace(window::Workspaces& workspaces);

}  // namespace corvane::ui::backup
