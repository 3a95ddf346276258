#pragma once
// Destination maintenance on the Backup manager page: retention rules and the reviewed move of
// old versions into the recoverable trash, the permanent purge of trashed versions, the removal
// of leftover copy fragments and the settling of versions an interrupted backup left running.
// Every review is a monitored page operation shown in its dialog; only an accepted review starts
// the change, again as a monitored page operation. A change that ends early (stopped, failed,
// helper gone) has the page read and apply a fresh snapshot at once, so the page never shows
// versions that already moved. Contexts "MaintenanceFlows" and "DestinationPicker". GUI thread
// only.

#include <QObject>
#include <QString>
#include <any>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "domain/backup/overview/workspace.hpp"
#include "domain/backup/records/activity.hpp"
#include "domain/tasks/task_adapters.hpp"
#include "ui/kit/dialogs.hpp"

class QComboBox;
class QPushButton;

namespace corvane::ui::backup {

class BackupManagerPage;

// The destination roots of every job, active or deleted, and of every version in `snapshot`
// (also of versions whose job is gone), without repeats, sorted as text.
std::vector<std::string> known_destinations(const backup_workspace::Snapshot& snapshot);

// "Select backup destination": a drop-down of destinations; OK reads `accept_text`.
class DestinationPicker : public kit::FittedDialog {
  Q_OBJECT
 public:
  DestinationPicker(const std::vector<std::string>& roots, const QString& accept_text, QWidget* parent = nullptr);
  std::string chosen() const;

  QComboBox* destinations;
  QPushButton* ok_button;
  QPushButton* cancel_button;
};

class MaintenanceFlows : public QObject {
  Q_OBJECT
 public:
  using Stop = std::shared_ptr<const task_adapters::StopEvent>;
  // An engine call of a page operation, given the operation's stop event and telemetry.
  using Body = std::function<std::any(const Stop& stop, const backup_activity::Callback& telemetry)>;
  using Done = std::function<void(const std::any& result)>;

  explicit MaintenanceFlows(BackupManagerPage* page);

  // "Retention rules…" of a job card: the rules dialog, then saving, then (when asked) the
  // cleanup review. Ignored while a page operation runs or the page is closing.
  void retention_job(const QString& job_id);
  // "Storage and trash cleanup…", "Leftover copy fragments…" and "Finish interrupted
  // versions…": a destination is chosen, then its review runs.
  void storage_cleanup();
  void scratch_cleanup();
  void settle_versions();

  // The reviews for a known job or destination.
  void plan_retention(const QString& job_id);
  void plan_storage(const std::string& root);
  void plan_scratch(const std::string& root);
  // With `review_storage`, the storage review of `root` follows a completed settle.
  void plan_settle(const std::string& root, bool review_storage);

  // The destination the person chose among the known ones: none known → the error dialog says
  // so; one → taken without asking; several → the picker with OK reading `accept_text`.
  std::optional<std::string> pick_destination(const QString& accept_text);

 signals:
  // The versions tab is to show its trash view from its first page.
  void trash_view_requested();

 private:
  // Whether a change is still under way; set by the worker once the engine returned.
  struct Change {
    std::atomic<bool> returned{false};
  };

  template <class Value>
  using Compute = std::function<Value(const Stop& stop, const backup_activity::Callback& telemetry)>;

  bool idle() const;
  // A monitored page operation; `is_change` marks one that changes the destination.
  bool run(const QString& title, Body body, Done done, const QString& subject, bool is_change);
  // Computes a review and shows it in its `Review` dialog; `accepted` gets what was accepted.
  template <class Plan, class Review>
  void review(const QString& title, const QString& subject, Compute<Plan> compute,
              std::function<void(const Plan&, Review&)> accepted);
  // Runs the change a review allowed; `done` gets its result.
  template <class Result>
  void change(const QString& title, const QString& subject, Compute<Result> body, std::function<void(const Result&)> done);
  void operation_ended();
  void apply_fresh();
  void report(const QString& message);
  void retention_done(size_t moved);
  void cleanup_done(int64_t freed);
  void scratch_done(int64_t freed);
  void settle_done(int64_t settled, const std::string& root, bool review_storage);

  BackupManagerPage* page_;
  std::shared_ptr<Change> change_;
};

}  // namespace corvane::ui::backup
