#pragma once
// The Backup manager's flows that copy data: a backup from its preview through the review to a
// new version, the retry of a failed or stopped run, the integrity check of a version, the
// recovery of files into a folder, putting the catalogue back from the copy a version holds, and
// the import of versions already on a drive. Nothing reads or writes a destination before a
// person has seen its plan. Bound to a task runtime the preview, backup, check and recovery run
// as backup tasks the page follows; without one they run as monitored page operations. GUI
// thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "domain/backup/overview/workspace.hpp"
#include "domain/backup/repository/jobs.hpp"
#include "domain/backup/repository/plan.hpp"
#include "domain/backup/repository/recovery.hpp"
#include "util/json.hpp"

class QMessageBox;
class QWidget;

namespace corvane::ui::backup {

class BackupManagerPage;

// The words of a refusal of "Retry backup…": the retry codes in the program's sentences, any other
// text unchanged.
QString retry_refusal_text(const QString& message);

// The error dialog's text for a failed backup's recorded error: a changed destination and a
// silent drive get a sentence first.
QString backup_failure_text(const QString& error);

// The box that ends a standalone recovery, and the question before a catalogue restore from the
// version that started at `started_at` (Cancel by default).
std::unique_ptr<QMessageBox> recovery_complete_box(QWidget* parent, int64_t copied, int64_t reused);
std::unique_ptr<QMessageBox> catalogue_question(QWidget* parent, const std::string& started_at);

// The prefix of the temporary folders that hold a version's catalogue copy while it is checked.
inline constexpr const char* CATALOGUE_RESTORE_PREFIX = "corvane-catalogue-restore-";

class BackupFlows : public QObject {
  Q_OBJECT
 public:
  explicit BackupFlows(BackupManagerPage* page);

  // "Start backup…" and a new job's save: the preview of the job with this id.
  void plan_job(const QString& job_id);
  // The preview of `job`, as a retry of `retry_of`, reading every existing object when asked.
  void plan(const backup_jobs::Job& job, const std::optional<std::string>& retry_of = std::nullopt,
            bool verify_existing = false);
  // The review of a finished preview.
  void review(const backup_plan::Plan& plan, const std::optional<std::string>& retry_of);
  // "Retry backup…" of the version with this run id.
  void retry(const QString& run_id);
  // "Check integrity".
  void verify(const QString& run_id);
  // "Recover…".
  void restore(const QString& run_id);
  void review_recovery(const backup_recovery::RecoveryPlan& plan);
  // "Restore catalogue…".
  void catalogue(const QString& run_id);
  // "Open existing backup…".
  void open_existing();

  // Stops everything the window owns before the catalogue is replaced; by default the top-level
  // window's own shut-down when it has one.
  using WindowShutdown = std::function<void()>;
  void set_window_shutdown(WindowShutdown shutdown) { window_shutdown_ = std::move(shutdown); }
  // Shows a recovery folder in the desktop's file manager.
  using FolderOpener = std::function<void(const QString& folder)>;
  void set_folder_opener(FolderOpener opener) { opener_ = std::move(opener); }

 private:
  std::optional<backup_workspace::Run> version(const QString& run_id) const;
  void backup_done(const std::string& run_id);
  void recovered(const Json& journal);
  void replace_catalogue(const backup_workspace::Run& run, const std::filesystem::path& copy);
  void mutation_done();
  void shut_window_down();

  QPointer<BackupManagerPage> page_;
  WindowShutdown window_shutdown_;
  FolderOpener opener_;
};

}  // namespace corvane::ui::backup
