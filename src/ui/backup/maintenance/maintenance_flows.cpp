/*
 * Carries maintenance of backup destinations from the first click to the final message: a worker
 * computes a plan, a dialog shows it, and acceptance starts a second operation that carries it
 * out. review() and change() are typed wrappers that pass plans and results through std::any to
 * run(), which hands the work to the page. A change also leaves a marker in change_, shared by its
 * worker, its done callback and operation_ended(), so that an early end can be told from a normal
 * one. The completion methods then refresh the page and announce the outcome. Saving retention
 * rules goes to the page directly, without a marker.
 */
#include "ui/backup/maintenance/maintenance_flows.hpp"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <set>
#include <utility>

#include "db/crud.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/backup/maintenance/cleanup.hpp"
#include "domain/backup/maintenance/retention.hpp"
#include "domain/backup/maintenance/scratch.hpp"
#include "domain/backup/maintenance/settle.hpp"
#include "domain/backup/records/log.hpp"
#include "domain/text/quantities.hpp"
#include "ui/backup/maintenance/cleanup_dialog.hpp"
#include "ui/backup/maintenance/retention_dialog.hpp"
#include "ui/backup/maintenance/scratch_dialog.hpp"
#include "ui/backup/maintenance/settle_dialog.hpp"
#include "ui/backup/manager_page.hpp"
#include "ui/backup/review_support.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/window/fill.hpp"

namespace corvane::ui::backup {

using window::fill;

namespace {

QString tx(const char* source) { return QCoreApplication::translate("MaintenanceFlows", source); }
// The count is passed as Qt's plural number, which replaces %n and selects the plural form of the
// translation. Qt takes it as an int, hence the cast.
QString counted(const char* source, int64_t count) {
  return QCoreApplication::translate("MaintenanceFlows", source, nullptr, static_cast<int>(count));
}
QString picker_text(const char* source) { return QCoreApplication::translate("DestinationPicker", source); }

// Storage cleanup and fragment cleanup share this subject, for the review as well as for the
// change that follows it.
QString free_up_space(const std::string& root) {
  return fill(tx("Free up space: {path}"), {{QStringLiteral("path"), shown(root)}});
}

// A read of the catalogue without drive checks that keeps what the last drive check found, so
// saving rules neither loses those figures nor pretends to have checked the drives again.
backup_workspace::Snapshot keeping_drive_figures(const backup_workspace::Snapshot& previous) {
  backup_workspace::Snapshot fresh = backup_workspace::snapshot(false);
  // These four fields come from the previous snapshot; the rest, jobs and versions included, stays
  // as just read.
  fresh.coverage = previous.coverage;
  fresh.availability = previous.availability;
  fresh.capacity = previous.capacity;
  fresh.destination_state = previous.destination_state;
  return fresh;
}

}  // namespace

// The set removes repeats and sorts in one go: jobs at /b and /a plus a version at /b give /a, /b.
std::vector<std::string> known_destinations(const backup_workspace::Snapshot& snapshot) {
  std::set<std::string> roots;
  for (const auto* jobs : {&snapshot.jobs, &snapshot.deleted_jobs}) {
    for (const backup_jobs::Job& job : *jobs) roots.insert(job.root);
  }
  for (const backup_workspace::Run& run : snapshot.runs) roots.insert(run.root);
  // A job or version without a root puts an empty string into the set, which must not be offered
  // as a destination. Erasing a key that is absent does nothing.
  roots.erase(std::string());
  return {roots.begin(), roots.end()};
}

DestinationPicker::DestinationPicker(const std::vector<std::string>& roots, const QString& accept_text, QWidget* parent)
    : kit::FittedDialog(parent) {
  QVBoxLayout* column = dialog_column(*this, picker_text("Select backup destination"), 560, 180, 12);
  column->addWidget(kit::label(picker_text("Storage is measured separately for each backup destination."),
                               QStringLiteral("muted")));
  destinations = new QComboBox(this);
  destinations->setAccessibleName(picker_text("Backup destination"));
  // The visible text is the display form of the path, while the item data holds the path itself.
  // chosen() reads the data, so a change to the display form does not alter the destination that
  // is used.
  for (const std::string& root : roots) destinations->addItem(shown(root), QString::fromStdString(root));
  column->addWidget(destinations);
  column->addStretch(1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_button = buttons->button(QDialogButtonBox::Ok);
  // Only the label changes. The button keeps its accept role, so the box still emits accepted().
  ok_button->setText(accept_text);
  ok_button->setDefault(true);
  cancel_button = buttons->button(QDialogButtonBox::Cancel);
  cancel_button->setText(picker_text("Cancel"));
  column->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// An empty combo box would give an empty string here; pick_destination() opens the picker only for
// two or more roots.
std::string DestinationPicker::chosen() const { return destinations->currentData().toString().toStdString(); }

// The page is also the QObject parent, so it deletes this object and page_ needs no null check.
// The finished signal connected here is also emitted by report(), so operation_ended() has to
// tolerate extra calls.
MaintenanceFlows::MaintenanceFlows(BackupManagerPage* page) : QObject(page), page_(page) {
  connect(page->work(), &kit::WorkReporter::finished, this, &MaintenanceFlows::operation_ended);
}

// The menu entry points ask this before they open a dialog. The plan methods do not ask, as they
// are also called from completion callbacks.
bool MaintenanceFlows::idle() const { return !page_->closing() && !page_->operation_running(); }

// Body runs on the worker and done receives its result. For a change, both share a marker with
// change_: the body sets its flag after the engine returned, and done clears change_ if it still
// holds that marker. Reviews have a null marker and skip these steps.
bool MaintenanceFlows::run(const QString& title, Body body, Done done, const QString& subject, bool is_change) {
  std::shared_ptr<Change> marker = is_change ? std::make_shared<Change>() : nullptr;
  // The page makes the stop event before its thread starts and keeps it until the thread ended.
  const BackupManagerPage* page = page_;
  const bool started = page_->start(
      title,
      [page, body = std::move(body), marker](WorkerProgress& progress) {
        const Stop stop = page->stop_event();
        std::any result = body(stop, progress.activity_callback());
        // Reached only when the body returned normally. An exception leaves the flag false, which
        // is how operation_ended() recognises a change that broke off. The flag is atomic because
        // the worker writes it and the GUI thread reads it.
        if (marker) marker->returned = true;
        return result;
      },
      [this, marker, done = std::move(done)](const std::any& result) {
        // Cleared before done runs, because done may emit finished through report() or start
        // another operation. The comparison keeps this callback from clearing the marker of a
        // different change.
        if (marker && change_ == marker) change_.reset();
        done(result);
      },
      true, subject, !is_change);
  // A refused start leaves change_ as it was, so no refresh is triggered for work that never ran.
  if (started && marker) change_ = marker;
  return started;
}

// The page reports every end of an operation; a change that did not return (stopped, refused,
// its helper gone) may have moved or deleted some of what the page shows.
void MaintenanceFlows::operation_ended() {
  // Nothing to do without a pending change. If the engine returned, the done callback refreshes
  // the page instead, and while an operation still runs the marker has to wait for its end. A
  // stopped change passes all three tests: marker present, flag false, nothing running.
  if (!change_ || change_->returned || page_->operation_running()) return;
  // Dropped before the refresh, so a further finished signal does not read the snapshot again.
  change_.reset();
  apply_fresh();
}

void MaintenanceFlows::apply_fresh() {
  if (page_->closing()) return;
  try {
    // The snapshot is applied as read, without the earlier drive figures that
    // keeping_drive_figures() would copy in.
    page_->apply(backup_workspace::snapshot(false));
  } catch (const std::exception& error) {
    // The page keeps what it shows; the next refresh catches up.
    backup_log::logger().warning("backup manager snapshot after maintenance failed: " +
                                 backup_log::cut(error.what(), 500));
  }
}

// Emitting finished calls operation_ended() from within this method. That is harmless after a
// completed change, because run() has already cleared change_.
void MaintenanceFlows::report(const QString& message) {
  page_->status->setText(message);
  emit page_->work()->finished(message);
  emit page_->changed();
}

std::optional<std::string> MaintenanceFlows::pick_destination(const QString& accept_text) {
  const std::vector<std::string> roots = known_destinations(page_->workspace());
  if (roots.empty()) {
    page_->error(tx("No backup destination is known yet."));
    return std::nullopt;
  }
  if (roots.size() == 1) return roots.front();
  DestinationPicker picker(roots, accept_text, page_);
  // Cancelling gives the same empty result as having no known destination, and the callers simply
  // stop in both cases.
  if (kit::exec_dialog(picker) != QDialog::Accepted) return std::nullopt;
  return picker.chosen();
}

void MaintenanceFlows::retention_job(const QString& job_id) {
  if (!idle()) return;
  const auto& jobs = page_->workspace().jobs;
  const auto job = std::find_if(jobs.begin(), jobs.end(), [&](const backup_jobs::Job& each) {
    return each.id == job_id.toStdString();
  });
  // The job may have left the workspace since its card was drawn; the request is then dropped
  // without a message.
  if (job == jobs.end()) return;
  // Kept beside the new policy because it is used twice: to fill the dialog and as the third
  // argument of save().
  std::optional<backup_retention::Policy> previous;
  try {
    previous = db::session_scope([&](db::Session& db) {
      return backup_retention::settings(db::get<db::BackupRetention>(db, db::Params{job->id}));
    });
  } catch (const std::exception& error) {
    page_->error(QString::fromStdString(error.what()));
    return;
  }
  RetentionDialog dialog(*job, previous, page_);
  if (kit::exec_dialog(dialog) != QDialog::Accepted) return;
  // The answers are copied out of the dialog, which is a local object and may be gone while the
  // worker is still saving.
  const backup_retention::Policy chosen = dialog.policy();
  const bool review = dialog.review_requested();
  page_->start(
      tx("Saving retention rules…"),
      [id = job->id, chosen, previous, before = page_->workspace()](WorkerProgress&) {
        backup_retention::save(id, chosen, previous);
        return std::any(keeping_drive_figures(before));
      },
      [this, job_id, review](const std::any& result) {
        if (const auto* fresh = std::any_cast<backup_workspace::Snapshot>(&result)) page_->apply(*fresh);
        // The review follows only after saving has returned, so the plan is computed with the new
        // rules already stored.
        if (review) plan_retention(job_id);
      });
}

// Runs compute on the worker and opens the dialog in the done callback. The plan and the dialog
// live only until that callback returns, so an accepted handler must copy whatever its change
// needs.
template <class Plan, class Review>
void MaintenanceFlows::review(const QString& title, const QString& subject, Compute<Plan> compute,
                              std::function<void(const Plan&, Review&)> accepted) {
  run(
      title,
      [compute = std::move(compute)](const Stop& stop, const backup_activity::Callback& telemetry) {
        return std::any(compute(stop, telemetry));
      },
      [this, accepted = std::move(accepted)](const std::any& result) {
        // The pointer form of any_cast gives null for another type instead of throwing, so an
        // unexpected result ends the flow without a dialog.
        const auto* plan = std::any_cast<Plan>(&result);
        if (!plan) return;
        Review dialog(*plan, page_);
        if (kit::exec_dialog(dialog) == QDialog::Accepted) accepted(*plan, dialog);
      },
      subject, false);
}

// The counterpart of review() for work that alters the destination: it passes true to run(), which
// creates the marker, and unpacks the typed result for done.
template <class Result>
void MaintenanceFlows::change(const QString& title, const QString& subject, Compute<Result> body,
                              std::function<void(const Result&)> done) {
  run(
      title,
      [body = std::move(body)](const Stop& stop, const backup_activity::Callback& telemetry) {
        return std::any(body(stop, telemetry));
      },
      [done = std::move(done)](const std::any& result) {
        if (const auto* value = std::any_cast<Result>(&result)) done(*value);
      },
      subject, true);
}

void MaintenanceFlows::plan_retention(const QString& job_id) {
  using backup_retention::Plan;
  review<Plan, RetentionReview>(
      tx("Preparing retention cleanup preview…"), tx("Retention cleanup"),
      [id = job_id.toStdString()](const Stop& stop, const backup_activity::Callback& telemetry) {
        return backup_retention::plan(id, stop, telemetry);
      },
      [this](const Plan& plan, RetentionReview& dialog) {
        // The plan and the selected ids are captured by value, since the change outlives the
        // dialog they come from.
        change<std::vector<std::string>>(
            tx("Applying reviewed retention rules…"),
            fill(tx("Retention cleanup: {name}"), {{QStringLiteral("name"), shown(plan.job.name)}}),
            [plan, selected = dialog.selected()](const Stop& stop, const backup_activity::Callback& telemetry) {
              return backup_retention::execute(plan, selected, stop, telemetry);
            },
            [this](const std::vector<std::string>& operations) { retention_done(operations.size()); });
      });
}

// The number of operations returned by the engine serves as the number of moved versions. The
// fresh snapshot is applied before the tab is switched, so the trash view opens on current data.
void MaintenanceFlows::retention_done(size_t moved) {
  apply_fresh();
  emit trash_view_requested();
  page_->tabs->setCurrentIndex(2);
  emit page_->changed();
  kit::show_message(page_, QMessageBox::Information, tx("Retention cleanup complete"),
                    counted("%n versions moved to the recoverable trash. Storage remains occupied; no backup "
                            "objects were erased.",
                            static_cast<int64_t>(moved)));
}

void MaintenanceFlows::storage_cleanup() {
  if (!idle()) return;
  if (const auto root = pick_destination(tx("Review storage"))) plan_storage(*root);
}

void MaintenanceFlows::plan_storage(const std::string& root) {
  // Set before the measuring starts, so the page keeps this root even if the review is cancelled.
  page_->set_storage_root(root);
  const QString subject = free_up_space(root);
  using backup_cleanup::Plan;
  review<Plan, CleanupReview>(
      tx("Measuring backup storage and checking all version references…"), subject,
      [root](const Stop& stop, const backup_activity::Callback& telemetry) {
        return backup_cleanup::plan(root, stop, telemetry);
      },
      [this, subject](const Plan& plan, CleanupReview& dialog) {
        change<int64_t>(
            tx("Permanently deleting reviewed trash versions…"), subject,
            [plan, selected = dialog.selected()](const Stop& stop, const backup_activity::Callback& telemetry) {
              return backup_cleanup::execute(plan, selected, stop, telemetry);
            },
            [this](const int64_t& freed) { cleanup_done(freed); });
      });
}

void MaintenanceFlows::cleanup_done(int64_t freed) {
  emit trash_view_requested();
  apply_fresh();
  report(fill(tx("Trash cleanup completed. Deleted file data: {size}. Cleanup journals remain."),
              {{QStringLiteral("size"), QString::fromStdString(quantities::format_bytes(freed))}}));
}

void MaintenanceFlows::scratch_cleanup() {
  if (!idle()) return;
  if (const auto root = pick_destination(tx("Look for fragments"))) plan_scratch(*root);
}

// This review offers no selection, so the change receives the whole plan as it was shown.
void MaintenanceFlows::plan_scratch(const std::string& root) {
  const QString subject = free_up_space(root);
  using backup_scratch::Plan;
  review<Plan, ScratchReview>(
      tx("Looking for leftover copy fragments…"), subject,
      [root](const Stop& stop, const backup_activity::Callback& telemetry) {
        return backup_scratch::plan(root, stop, telemetry);
      },
      [this, subject](const Plan& plan, ScratchReview&) {
        // Without fragments the review only informs.
        if (plan.fragments.empty()) return;
        change<int64_t>(
            tx("Deleting reviewed copy fragments…"), subject,
            [plan](const Stop& stop, const backup_activity::Callback& telemetry) {
              return backup_scratch::execute(plan, stop, telemetry);
            },
            [this](const int64_t& freed) { scratch_done(freed); });
      });
}

void MaintenanceFlows::scratch_done(int64_t freed) {
  apply_fresh();
  report(fill(tx("Leftover copy fragments deleted. Storage freed: {size}."),
              {{QStringLiteral("size"), QString::fromStdString(quantities::format_bytes(freed))}}));
}

void MaintenanceFlows::settle_versions() {
  if (!idle()) return;
  if (const auto root = pick_destination(tx("Look for interrupted versions"))) plan_settle(*root, false);
}

// The root and the flag travel through both callbacks to settle_done(). If nothing was found, the
// review is cancelled or the change fails, the chain ends and no storage review follows.
void MaintenanceFlows::plan_settle(const std::string& root, bool review_storage) {
  using backup_settle::Plan;
  review<Plan, SettleReview>(
      tx("Looking for interrupted versions…"), {},
      [root](const Stop& stop, const backup_activity::Callback& telemetry) {
        return backup_settle::plan(root, stop, telemetry);
      },
      [this, root, review_storage](const Plan& plan, SettleReview&) {
        if (plan.versions.empty()) return;
        change<int64_t>(
            tx("Finishing interrupted versions…"), {},
            [plan](const Stop& stop, const backup_activity::Callback& telemetry) {
              return backup_settle::execute(plan, stop, telemetry);
            },
            [this, root, review_storage](const int64_t& settled) { settle_done(settled, root, review_storage); });
      });
}

// The refresh and the report come before plan_storage(), since report() emits finished and would
// otherwise announce an end just after the next operation had begun.
void MaintenanceFlows::settle_done(int64_t settled, const std::string& root, bool review_storage) {
  apply_fresh();
  report(counted("%n interrupted versions finished. Their verified files are unchanged.", settled));
  if (review_storage) plan_storage(root);
}

}  // namespace corvane::ui::backup
