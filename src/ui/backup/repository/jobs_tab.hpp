#pragma once
// The first tab of the Backup manager: one card per backup job (what it protects, whether it is
// current, what is wrong in plain words, the next thing to do), the deleted jobs with their way
// back, and the job flows that edit, schedule, delete and restore a job. The tab rebuilds the
// page's `jobs_body` from the page's snapshot on every apply; its catalogue changes run on the
// GUI thread in one short session each, the schedule save and the reloads as page operations.
// Flows that start on a card but belong elsewhere leave through the signals below.
//
// Texts in context "JobsTab"; names and paths show literally. GUI thread only.

#include <QObject>
#include <QString>
#include <any>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "domain/backup/overview/workspace.hpp"
#include "domain/backup/repository/jobs.hpp"
#include "domain/backup/schedule/schedule.hpp"
#include "util/json.hpp"

class QVBoxLayout;
class QWidget;

namespace corvane::ui::backup {

class BackupManagerPage;

// A word and the tone it is shown in.
struct Toned {
  QString text;
  QString tone;  // empty: plain
  QString tooltip;
  bool operator==(const Toned&) const = default;
};

// Files of the job's scope (its projects, or all raw data) without copy evidence, by the
// drive-checked coverage; none before a drive check.
std::optional<int64_t> files_without_copy(const backup_jobs::Job& job, const backup_workspace::Snapshot& snapshot);
// The job's state word: the first rule of the state table that matches.
Toned job_state(const backup_jobs::Job& job, const backup_workspace::Snapshot& snapshot);
// The destination line's sentence and tone.
Toned destination_line(const backup_jobs::Job& job, const backup_workspace::Snapshot& snapshot);
// The problem lines of a job with health, most serious first; none without health.
QStringList problem_lines(const backup_jobs::Job& job, const backup_workspace::Snapshot& snapshot);
// The lines under "Settings and details", in order.
std::vector<Toned> job_details(const backup_jobs::Job& job, const backup_workspace::Snapshot& snapshot);

// Every field of the settings, as the schedule journal records them.
Json schedule_json(const backup_schedule::Settings& settings);

// The journal kind of a schedule save.
inline constexpr const char* SCHEDULE_JOURNAL_KIND = "backup-schedule-settings";

// The schedule save of a page operation: journals the change under the job's destination, saves
// the chosen settings in one session and brings the background task in line. When that fails the
// schedule row is put back column by column (removed when there was none) and the operation
// fails with the restoring sentence, a blank line and the error. A refusal of the store also ends
// the journal as failed. Returns a snapshot read without drive checks that keeps `prior`'s
// coverage, availability and capacity.
backup_workspace::Snapshot save_schedule(const backup_jobs::Job& job, const backup_schedule::Settings& previous,
                                         const backup_schedule::Settings& chosen,
                                         const backup_workspace::Snapshot& prior);

// A snapshot read without drive checks that keeps `prior`'s coverage, availability and capacity,
// not its destination states nor the time of its drive check.
backup_workspace::Snapshot settings_snapshot(const backup_workspace::Snapshot& prior);

class JobsTab : public QObject {
  Q_OBJECT
 public:
  explicit JobsTab(BackupManagerPage* page);

  // Rebuilds the page's jobs body from its snapshot.
  void show_jobs();

  // The job editor for `job`, or for a new job when none.
  void edit_job(const std::optional<backup_jobs::Job>& job = std::nullopt);
  // The schedule editor for `job`; without `previous` they are asked for first (bound mode) or
  // read at once.
  void schedule_job(const backup_jobs::Job& job, const std::optional<backup_schedule::Settings>& previous = std::nullopt);
  void delete_job(const backup_jobs::Job& job);
  void restore_job(const std::string& job_id);
  // The page operation "Updating backup jobs…", bringing the background task in line first when
  // `sync` and any schedule runs in the background.
  void reload_job_settings(bool sync);

  // Ids of jobs whose details are open; whether the deleted jobs are listed.
  std::set<std::string> expanded_jobs;
  bool deleted_jobs_expanded = false;

 signals:
  void start_backup_requested(QString job_id);
  void retention_requested(QString job_id);
  void confirm_destination_requested(QString job_id);
  void report_requested(QString run_id);
  void test_report_requested(QString run_id);
  // A job was deleted or restored.
  void changed();

 private:
  QWidget* job_card(const backup_jobs::Job& job);
  void add_destination(QWidget* card, const backup_jobs::Job& job);
  void add_problems(QWidget* card, const backup_jobs::Job& job);
  void add_deleted_jobs(QVBoxLayout* body);
  bool idle() const;
  // A page operation's fresh snapshot, shown.
  void apply_result(const std::any& result);

  BackupManagerPage* page_;
};

}  // namespace corvane::ui::backup
