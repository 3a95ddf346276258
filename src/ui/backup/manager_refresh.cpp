// The Backup manager's quiet refresh: a catalogue-only read of the workspace, laid over the
// drive-checked evidence the page holds and applied only when something changed, so the 5 s
// timer never touches a drive nor moves what the user is looking at. Without a task runtime the
// page also follows the schedule's own running operation here.

#include <QCoreApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QLabel>
#include <QThread>
#include <algorithm>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_set>

#include "db/session.hpp"
#include "domain/backup/records/log.hpp"
#include "domain/tasks/task_controller.hpp"
#include "ui/backup/manager_page.hpp"
#include "ui/backup/manager_refresh.hpp"
#include "ui/backup/overview/coverage_view.hpp"
#include "ui/backup/records/activity.hpp"
#include "ui/backup/records/recovery_history.hpp"
#include "ui/backup/repository/jobs_tab.hpp"
#include "ui/backup/schedule/schedule_worker.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/window/main_window.hpp"
#include "util/error.hpp"

namespace corvane::ui::backup {

namespace {

QString tr_page(const char* text) { return QCoreApplication::translate("BackupManagerPage", text); }

using EvidenceKey = std::tuple<std::optional<int64_t>, std::string, int64_t, int64_t>;

// What a drive-checked coverage row depends on.
EvidenceKey evidence_key(const backup_evidence::Coverage& row) {
  // A changed file count or byte total gives a different key, so evidence checked for the old
  // contents is not carried over to the new.
  return {row.project_id, row.name, row.files, row.bytes};
}

template <class Map>
Map only_jobs(const Map& values, const std::set<std::string>& jobs) {
  // Entries of jobs outside the set are dropped; a job in the set without an entry simply stays
  // absent.
  Map kept;
  for (const auto& [id, value] : values) {
    if (jobs.contains(id)) kept.emplace(id, value);
  }
  return kept;
}

// A version counts as new when it is complete in `after` and was either absent or in another
// status in `before`. The set holds views into `before.runs`, which outlives it.
bool newly_complete(const backup_workspace::Snapshot& before, const backup_workspace::Snapshot& after) {
  // By id, so thousands of versions cost one pass each.
  std::unordered_set<std::string_view> complete;
  for (const backup_workspace::Run& run : before.runs) {
    if (run.status == "complete") complete.insert(run.id);
  }
  return std::any_of(after.runs.begin(), after.runs.end(), [&](const backup_workspace::Run& run) {
    return run.status == "complete" && !complete.contains(run.id);
  });
}

}  // namespace

void BackupManagerPage::refresh_health() {
  if (closing_ || operation_running() || !isVisible()) return;
  if (!runtime_) show_scheduled_operation();
  // Asked a second time because the step above may have changed what the page is following.
  if (!operation_running()) refresh_metadata();
}

// Reads the schedule's health and looks for a running job. With none running, a job followed until
// now is closed with its final state; with one running, the monitor is set up once for it and then
// fed on each call.
void BackupManagerPage::show_scheduled_operation() {
  std::map<std::string, backup_schedule::Health> health;
  try {
    // A failed read leaves the page as it stands, and the next refresh tries again.
    health = db::session_scope([](db::Session& session) { return backup_schedule::health(session); });
  } catch (const std::exception& failure) {
    backup_log::logger().warning(std::string("automatic backup health refresh: ") + failure.what());
    return;
  }
  // Storing the fresh health here also keeps apply_metadata from seeing the same change as a
  // difference later.
  if (health != snapshot_.health) {
    snapshot_.health = health;
    coverage_view->show_warnings();
    jobs_tab->show_jobs();
  }
  // Jobs in the snapshot's order first, then any the snapshot does not know yet.
  std::optional<std::string> running;
  for (const backup_jobs::Job& job : snapshot_.jobs) {
    const auto found = health.find(job.id);
    if (found != health.end() && found->second.state == "running") {
      running = job.id;
      break;
    }
  }
  // Fills `running` only while it is still empty, so a job found in the snapshot's order is never
  // replaced.
  for (const auto& [id, entry] : health) {
    if (!running && entry.state == "running") running = id;
  }
  if (!running) {
    if (!automatic_job_) return;
    const auto found = health.find(*automatic_job_);
    // A job that has vanished from the health map, or has no state, yields an empty string and so
    // ends as FAILED below.
    const std::string state = found != health.end() ? found->second.state.value_or(std::string()) : std::string();
    const bool complete = state == backup_activity::COMPLETE;
    monitor->finish(complete                             ? std::string(backup_activity::COMPLETE)
                    : state == backup_activity::STOPPED ? std::string(backup_activity::STOPPED)
                                                        : std::string(backup_activity::FAILED));
    stop->hide();
    automatic_job_.reset();
    automatic_stamp_.reset();
    monitor_work_ = false;
    read_workspace(complete);
    return;
  }
  // Cannot throw: both searches above take `running` from an id present in `health`.
  const backup_schedule::Health& shown = health.at(*running);
  // True on the first sight of a job and when another job takes over, so the monitor and title are
  // not reset on every tick.
  if (automatic_job_ != running) {
    monitor->reset();
    automatic_job_ = running;
    // Without this the new job's first activity would be skipped if its stamp equalled the one
    // last shown.
    automatic_stamp_.reset();
    monitor_work_ = true;
    const auto job = std::find_if(snapshot_.jobs.begin(), snapshot_.jobs.end(),
                                  [&](const backup_jobs::Job& known) { return known.id == *running; });
    // The macro only marks the texts for translation; tr_page looks them up, and {job} is filled
    // in afterwards so a translation may place it anywhere.
    const std::string action = shown.action.value_or(std::string());
    const char* title = action == "check"  ? QT_TRANSLATE_NOOP("BackupManagerPage", "Scheduled integrity check: {job}")
                        : action == "test" ? QT_TRANSLATE_NOOP("BackupManagerPage", "Scheduled recovery test: {job}")
                                           : QT_TRANSLATE_NOOP("BackupManagerPage", "Scheduled backup: {job}");
    panel_title->setText(job == snapshot_.jobs.end()
                             ? QString()
                             : tr_page(title).replace(QStringLiteral("{job}"), QString::fromStdString(job->name)));
    panel_title->setVisible(job != snapshot_.jobs.end());
  }
  panel->show();
  monitor->show();
  stop->show();
  stop->setEnabled(!shown.stopping);
  // An unchanged stamp means the activity was already shown, so it is not parsed again. The stamp
  // is stored only after on_activity returns, so an unreadable record is tried again on the next
  // refresh.
  if (shown.activity && shown.activity_at != automatic_stamp_) {
    try {
      on_activity(backup_activity::read_activity(*shown.activity));
      automatic_stamp_ = shown.activity_at;
    } catch (const Error& failure) {
      backup_log::logger().warning("automatic backup telemetry unreadable: " + failure.message());
    }
  } else if (!shown.activity) {
    status->setText(tr_page("Preparing a scheduled operation…"));
    // An empty range makes QProgressBar show a busy indicator instead of a percentage.
    progress->setRange(0, 0);
  }
  // Comes last so that it replaces the preparing text set just above.
  if (shown.stopping) status->setText(tr_page("Stopping safely…"));
}

// An unreadable history is logged and goes no further, so the rest of a refresh still completes.
void BackupManagerPage::read_history(bool only_if_changed) {
  try {
    if (only_if_changed) {
      history->refresh_if_changed();
    } else {
      history->reload();
    }
  } catch (const Error& failure) {
    backup_log::logger().warning("recovery history not read: " + failure.message());
  }
}

void BackupManagerPage::refresh_metadata() {
  if (closing_) return;
  if (runtime_) {
    // Noted before the read begins; if work_epoch_ has moved on by the time the result arrives,
    // the result describes an older state.
    metadata_epoch_ = work_epoch_;
    runtime_->read_values(quiet_key(), [] { return std::any(backup_workspace::snapshot(false)); });
    return;
  }
  // One reader at a time: a tick that arrives during a slow read is dropped, not queued.
  if (metadata_thread_) return;
  metadata_epoch_ = work_epoch_;
  QThread* thread = workers::create_thread(this, QString());
  auto* worker = new Worker([](WorkerProgress&) { return std::any(backup_workspace::snapshot(false)); });
  // A reader stopped meanwhile (shut-down, or a later reader) no longer owns the thread.
  const auto current = [this, thread] { return metadata_thread_.get() == thread; };
  connect(
      worker, &Worker::finished, this,
      [this, current](const std::any& result) {
        if (!current()) return;
        // The pointer form of any_cast returns null for another type instead of throwing.
        if (const auto* read = std::any_cast<backup_workspace::Snapshot>(&result)) {
          metadata_finished(*read);
        } else {
          metadata_failed(QStringLiteral("unexpected result"));
        }
      },
      Qt::QueuedConnection);
  for (auto signal : {&Worker::failed, &Worker::access_failed}) {
    connect(
        worker, signal, this,
        [this, current](const QString& message) {
          if (current()) metadata_failed(message);
        },
        Qt::QueuedConnection);
  }
  // Stored before the start, so current() recognises this reader and a further refresh is turned
  // away while it works.
  metadata_thread_ = thread;
  workers::start_worker(thread, worker, &Worker::run);
}

void BackupManagerPage::stop_metadata() {
  if (!metadata_thread_) return;
  // The raw pointer is taken first so the thread can still be released if stopping it clears the
  // member.
  QThread* thread = metadata_thread_.get();
  workers::stop_thread(metadata_thread_);
  if (thread) thread->deleteLater();
  metadata_thread_.reset();
}

void BackupManagerPage::metadata_finished(const backup_workspace::Snapshot& read) {
  stop_metadata();
  // The page may have changed during the read, so the conditions are tested again. A late result
  // is discarded, and the next refresh reads afresh.
  if (closing_ || operation_running() || metadata_epoch_ != work_epoch_ || !isVisible()) return;
  apply_metadata(read);
}

void BackupManagerPage::metadata_failed(const QString& message) {
  stop_metadata();
  backup_log::logger().warning("automatic backup metadata refresh: " + message.left(500).toStdString());
}

void BackupManagerPage::apply_metadata(const backup_workspace::Snapshot& read) {
  const backup_workspace::Snapshot& current = snapshot_;
  std::set<std::string> kept;
  for (const backup_jobs::Job& job : read.jobs) {
    // Jobs are compared as a whole, not by id alone, so an edited job loses its availability,
    // capacity and destination state below.
    if (std::find(current.jobs.begin(), current.jobs.end(), job) != current.jobs.end()) kept.insert(job.id);
  }
  // With current jobs A, B, C and a read of A, B, `kept` has 2 entries: same_jobs holds,
  // all_current_kept does not. If B was edited, `kept` has 1 and both are false.
  const bool same_jobs = kept.size() == read.jobs.size();
  const bool all_current_kept = kept.size() == current.jobs.size() && same_jobs;
  std::map<EvidenceKey, const backup_evidence::Coverage*> checked_rows;
  for (const backup_evidence::Coverage& row : current.coverage) checked_rows.emplace(evidence_key(row), &row);
  // All or nothing, because one coverage_checked_at speaks for every row: a single new or altered
  // row makes the whole evidence unchecked. A row that merely disappeared does not.
  const bool retained = current.coverage_checked_at && all_current_kept &&
                        std::all_of(read.coverage.begin(), read.coverage.end(), [&](const auto& row) {
                          return checked_rows.contains(evidence_key(row));
                        });

  backup_workspace::Snapshot merged = read;
  if (retained) {
    // at() always finds its row here, since `retained` proved that each key is present.
    for (backup_evidence::Coverage& row : merged.coverage) row = *checked_rows.at(evidence_key(row));
  }
  merged.availability = only_jobs(current.availability, kept);
  merged.capacity = only_jobs(current.capacity, kept);
  merged.destination_state = only_jobs(current.destination_state, kept);
  // Without a time the coverage view shows dashes and asks for a refresh, rather than presenting
  // unproven counts.
  merged.coverage_checked_at = retained ? current.coverage_checked_at : std::nullopt;
  merged.resources = same_jobs ? current.resources : std::map<std::string, backup_workspace::Claims>{};
  merged.job_resources = retained ? current.job_resources : std::map<std::string, backup_workspace::Claims>{};

  // Must be worked out before apply(), because `current` is a reference to snapshot_ and would no
  // longer show the earlier runs.
  const bool reload_checked = !runtime_ && !automatic_job_ && newly_complete(current, read);
  if (merged != current) {
    apply(merged);
  } else {
    // With the workspace unchanged the page is left alone, and only the history looks for changes
    // of its own.
    read_history(true);
  }
  if (reload_checked) read_workspace(true);
}

void follow_schedule(window::MainWindow& window, ScheduleController& schedule) {
  // The window is the context object, so Qt drops the connection when it is destroyed and the
  // captured reference is not used after that.
  QObject::connect(&schedule, &ScheduleController::changed, &window, [&window] {
    window::Page* backups = window.built_page(window::Section::BACKUPS);
    if (backups && backups->offers(window::Page::Member::REFRESH_HEALTH)) backups->refresh_health();
  });
}

}  // namespace corvane::ui::backup
