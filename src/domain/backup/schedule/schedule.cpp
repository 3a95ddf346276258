/*
 * Keeps the schedule of a backup job: it validates and stores settings, computes due times, picks
 * the action that is due and the version it works on, and summarises each job's state for display.
 * Due times are stored as UTC text and turned into microseconds for comparison, while the backup
 * time itself is a wall-clock time in a time zone. save writes the due times that due_action later
 * reads, and selected_run supplies the version for the chosen action. Most functions work inside
 * the caller's session; request_stop opens and commits its own.
 */
#include "domain/backup/schedule/schedule.hpp"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <filesystem>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/errors.hpp"
#include "domain/backup/records/history.hpp"
#include "domain/tasks/task_history.hpp"
#include "util/error.hpp"
#include "util/time_text.hpp"

namespace corvane::backup_schedule {

namespace {

constexpr int64_t US = 1000000;
constexpr int64_t DAY_US = 86400 * US;

// Missing and unreadable text both give no instant. Callers treat that as not reached, so such a
// due time triggers nothing.
std::optional<int64_t> instant(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const auto parsed = parse_iso(*text);
  if (!parsed) return std::nullopt;
  return parsed->epoch_us;
}

// Minutes after midnight of an "HH:MM" text, or none.
std::optional<int> minutes_of(const std::string& text) {
  // The form is strict: "09:05" gives 545, while "9:05" is refused for its length and "24:00" for
  // its hour.
  if (text.size() != 5 || text[2] != ':') return std::nullopt;
  for (size_t i : {0u, 1u, 3u, 4u}) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  const int hours = (text[0] - '0') * 10 + (text[1] - '0');
  const int minutes = (text[3] - '0') * 10 + (text[4] - '0');
  if (hours > 23 || minutes > 59) return std::nullopt;
  return hours * 60 + minutes;
}

bool within(int64_t value, int64_t low, int64_t high) { return value >= low && value <= high; }

int64_t offset_at(const QTimeZone& zone, int64_t utc_seconds) {
  return zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(utc_seconds, QTimeZone::utc()));
}

// The UTC second of a wall-clock second (seconds since the epoch as if the wall clock were UTC).
int64_t utc_of_wall(const QTimeZone& zone, int64_t wall) {
  // The offsets a day before and a day after bracket a clock change near the wall time. On an
  // ordinary day both are equal and lead to the same candidate.
  const int64_t before = offset_at(zone, wall - 86400);
  const int64_t after = offset_at(zone, wall + 86400);
  std::optional<int64_t> first;
  for (int64_t offset : {before, after}) {
    const int64_t candidate = wall - offset;
    // A candidate counts only if its own offset leads back to the wall time. When clocks go back
    // from +2 h to +1 h, 02:30 occurs twice: both 00:30 and 01:30 UTC pass, and the earlier one is
    // taken, so the backup is due at the first occurrence.
    if (candidate + offset_at(zone, candidate) != wall) continue;
    if (!first || candidate < *first) first = candidate;
  }
  // A skipped wall time keeps the offset in force before the change.
  return first ? *first : wall - before;
}

void store_settings(db::BackupSchedule& record, const Settings& s) {
  record.enabled = s.enabled;
  record.frequency = s.frequency;
  record.at_time = s.at_time;
  record.weekday = s.weekday;
  record.background = s.background;
  record.check_days = s.check_days;
  record.warning_days = s.warning_days;
  record.test_after_backup = s.test_after_backup;
  record.test_days = s.test_days;
  record.test_sample_size = s.test_sample_size;
  record.test_catalogue = s.test_catalogue;
  record.test_parent = s.test_parent;
  record.notifications = s.notifications;
  record.notification_language = s.notification_language;
  record.startup_check = s.startup_check;
}

std::optional<db::BackupSchedule> record_of(db::Session& db, const std::string& job_id) {
  return db::get<db::BackupSchedule>(db, db::Params{job_id});
}

bool complete(const db::BackupRun& run) { return run.status == "complete"; }

// BackupBusy, worded for a schedule whose action still runs (the kind carries a general text).
[[noreturn]] void throw_busy() {
  db::BackupBusy busy;
  // Only the base part is replaced, so handlers still catch a BackupBusy but read the more
  // specific text.
  static_cast<Error&>(busy) = Error(STOP_FIRST);
  throw busy;
}

}  // namespace

Settings settings(const std::optional<db::BackupSchedule>& record) {
  // A job without a record has the default settings.
  if (!record) return {};
  const auto& r = *record;
  // The values are given by position, so their order must follow the field order of Settings. A
  // new setting has to be added here and in store_settings, or it is lost between loading and
  // saving.
  return Settings{r.enabled,          r.frequency,         r.at_time,         r.weekday,
                  r.background,       r.check_days,        r.warning_days,    r.test_after_backup,
                  r.test_days,        r.test_sample_size,  r.test_catalogue,  r.test_parent,
                  r.notifications,    r.notification_language, r.startup_check};
}

void validate(const Settings& s) {
  // Zero is allowed for check_days and test_days and switches that interval off, whereas
  // warning_days starts at 1. The weekday counts from 0 for Monday.
  const bool ok = (s.frequency == "daily" || s.frequency == "weekly") && within(s.weekday, 0, 6) &&
                  minutes_of(s.at_time).has_value() && within(s.check_days, 0, 365) &&
                  within(s.warning_days, 1, 365) && within(s.test_days, 0, 365) &&
                  within(s.test_sample_size, 1, 5000) &&
                  (s.notifications == "off" || s.notifications == "problems" || s.notifications == "all") &&
                  (s.notification_language == "de" || s.notification_language == "en") &&
                  (s.startup_check == "schedule" || s.startup_check == "launch");
  if (!ok) throw ValueError(INVALID_SCHEDULE);
}

// Returns the first scheduled instant strictly after the given one, so calling it with a due time
// yields the following one and not the same again.
int64_t next_backup(const Settings& settings, int64_t after_us, const std::optional<QTimeZone>& zone_given) {
  const auto minutes = minutes_of(settings.at_time);
  if (!minutes) throw ValueError(INVALID_CALENDAR);
  const QTimeZone zone = zone_given ? *zone_given : QTimeZone::systemTimeZone();
  // Rounds down also before the epoch, where integer division rounds towards zero: -1 microsecond
  // belongs to second -1, not to second 0.
  const int64_t after_s = after_us / US - (after_us % US < 0 ? 1 : 0);
  const QDate first = QDateTime::fromSecsSinceEpoch(after_s, zone).date();
  // Eight days are needed for a weekly schedule: if today is the chosen weekday but the time has
  // passed, the next match is at i = 7.
  for (int i = 0; i < 8; ++i) {
    const QDate date = first.addDays(i);
    // Qt numbers Monday as 1, the settings as 0.
    if (settings.frequency == "weekly" && date.dayOfWeek() - 1 != settings.weekday) continue;
    // Composes the date and time as if the wall clock were UTC, the form utc_of_wall expects;
    // "02:30" adds 150 minutes, or 9000 seconds, to the day's start.
    const int64_t wall = days_from_civil(date.year(), static_cast<unsigned>(date.month()),
                                         static_cast<unsigned>(date.day())) * 86400 + *minutes * 60;
    const int64_t candidate = utc_of_wall(zone, wall) * US;
    if (candidate > after_us) return candidate;
  }
  throw ValueError(INVALID_CALENDAR);
}

// The refusals come first and write nothing: invalid settings, a missing or deleted job, a
// relative test folder, then an action still running.
void save(db::Session& db, const std::string& job_id, const Settings& s, std::optional<int64_t> at_us) {
  validate(s);
  const auto job = db::get<db::BackupJob>(db, db::Params{job_id});
  if (!job || job->deleted_at) throw ValueError(JOB_UNAVAILABLE);
  if (!s.test_parent.empty() && !std::filesystem::path(s.test_parent).is_absolute()) {
    throw ValueError(TEST_PARENT_NOT_ABSOLUTE);
  }
  auto existing = record_of(db, job_id);
  // A running action still uses this record, so the settings may not change under it.
  if (existing && existing->last_state == "running") throw_busy();
  const int64_t now = at_us ? *at_us : clock::now_us();
  // The due times are computed before anything is written, so a calendar refusal stores nothing.
  const std::optional<int64_t> next = s.enabled ? std::optional(next_backup(s, now)) : std::nullopt;
  // The savepoint groups the cancelled launch checks with the new settings, so a failure partway
  // leaves neither behind in the caller's transaction.
  db::savepoint(db, [&] {
    db::BackupSchedule record;
    if (existing) {
      record = *existing;
    } else {
      record.job_id = job_id;
      // The new row is inserted with its defaults first, so that new and existing records both end
      // in the same update below.
      db::insert(db, record);
    }
    // Once checks at application start are switched off, open requests have nothing left to serve;
    // each is closed as cancelled, together with its queued task.
    if (s.startup_check != "launch") {
      for (const auto& request : db::select<db::BackupLaunchCheck>(
               db, "WHERE job_id = ? AND finished_at IS NULL ORDER BY requested_at, launch_id", {job_id})) {
        finish_request(db, request, tasks::Result(tasks::State::CANCELLED, std::nullopt, STARTUP_POLICY_CHANGED));
      }
    }
    // Takes the stored settings and changes only the startup policy. If that equals the new
    // settings, and something did change, the policy is the sole difference. Due times, a waiting
    // retry and a pending test then stay as they are. Saving unchanged settings does not count as
    // such a case and restarts the intervals.
    Settings only_startup = settings(existing);
    only_startup.startup_check = s.startup_check;
    const bool startup_alone = existing && only_startup == s && settings(existing) != s;
    store_settings(record, s);
    // Raised on each save, even when only the startup policy changed, so a holder of an earlier
    // revision can tell that the record has moved on.
    record.revision += 1;
    if (!startup_alone) {
      record.next_backup_at = next ? std::optional(iso_utc(*next)) : std::nullopt;
      // The interval starts at the moment of saving, not at the last check: with check_days 7 the
      // next check falls due seven days from now. Zero stores no due time.
      record.next_check_at = s.check_days > 0 ? std::optional(iso_utc(now + s.check_days * DAY_US)) : std::nullopt;
      record.next_test_at = s.test_days > 0 ? std::optional(iso_utc(now + s.test_days * DAY_US)) : std::nullopt;
      if (!s.test_after_backup) record.pending_test_id.reset();
      // Without a stored key the next outcome can be announced again even if it equals the last
      // one announced.
      record.notification_key.reset();
      record.retry_after.reset();
      record.cancel_requested = false;
    }
    db::update(db, record);
  });
}

// Names one action at most, with backup before check and check before test, so later ones wait for
// another call.
std::optional<std::string> due_action(const db::BackupSchedule& r, int64_t at_us, bool launch_pending) {
  const auto reached = [&](const std::optional<std::string>& text) {
    const auto when = instant(text);
    return when && *when <= at_us;
  };
  const auto retry = instant(r.retry_after);
  // A retry time still ahead holds back every action of the job, not only the one that had to
  // wait. Once it is reached, the due times decide again.
  if (retry && *retry > at_us) return std::nullopt;
  if (r.enabled && reached(r.next_backup_at)) return "backup";
  // A launch request makes the check due even when check_days is 0, provided the startup policy is
  // still "launch".
  if ((r.check_days > 0 && reached(r.next_check_at)) || (r.startup_check == "launch" && launch_pending)) {
    return "check";
  }
  // A test that follows a backup needs only the pending version; the interval test needs its due
  // time.
  if ((r.test_after_backup && r.pending_test_id) || (r.test_days > 0 && reached(r.next_test_at))) return "test";
  return std::nullopt;
}

std::optional<db::BackupRun> selected_run(db::Session& db, const db::BackupSchedule& record,
                                          const std::string& action) {
  // The version noted for the test is used only if it still exists, belongs to this job and is
  // complete. Otherwise the test falls back to the newest complete version, as a check does from
  // the start.
  if (action == "test" && record.pending_test_id) {
    const auto pending = db::get<db::BackupRun>(db, db::Params{*record.pending_test_id});
    if (pending && pending->job_id == record.job_id && complete(*pending)) return pending;
  }
  auto runs = db::select<db::BackupRun>(
      db, "WHERE job_id = ? AND status = 'complete' ORDER BY started_at DESC, id DESC LIMIT 1", {record.job_id});
  if (runs.empty()) return std::nullopt;
  return std::move(runs.front());
}

// Only sets the flag on the record; it does not wait for the action to end. For a job without a
// schedule record the update matches no row and nothing happens.
void request_stop(const std::string& job_id) {
  db::Session session(db::init());
  session.set_schedule_stop(true);
  try {
    session.exec("UPDATE backup_schedule SET cancel_requested = 1 WHERE job_id = ?", {job_id});
    session.commit();
  } catch (...) {
    session.rollback();
    throw;
  }
}

// Closes the request itself in any case, then settles its task summary if there is one that never
// left the queue.
void finish_request(db::Session& db, const db::BackupLaunchCheck& request, const tasks::Result& result) {
  const std::string now = now_text();
  db.exec("UPDATE backup_launch_check SET finished_at = ? WHERE job_id = ? AND launch_id = ?",
          {now, request.job_id, request.launch_id});
  if (!request.operation_id) return;
  const auto summary = db::get<db::TaskSummary>(db, db::Params{*request.operation_id});
  // A summary in another state is already running or finished, so its result is left untouched.
  if (!summary || summary->state != "queued") return;
  tasks::Snapshot task = task_history::decode(summary->payload);
  if (result.state == tasks::State::SUCCEEDED || result.state == tasks::State::FAILED) {
    // A queued task is led through the running and finishing states before it can succeed or fail.
    // Other results, such as the cancellation from save, are applied straight from the queue.
    task = task.transition(tasks::State::RUNNING).transition(tasks::State::FINISHING);
  }
  tasks::Changes changes;
  changes.result = std::optional<tasks::Result>(result);
  task = task.transition(result.state, changes);
  db::TaskSummary updated = *summary;
  // These columns repeat what the payload contains and are written together with it, so that
  // queries on the state agree with the decoded task.
  updated.state = std::string(tasks::to_text(task.state));
  updated.revision = task.revision;
  updated.finished_at = task.finished_at;
  updated.payload = task_history::to_payload(task);
  db::update(db, updated);
}

std::map<std::string, Health> health(db::Session& db, std::optional<int64_t> at_us) {
  const int64_t now = at_us ? *at_us : clock::now_us();
  std::map<std::string, std::vector<db::BackupRun>> versions;
  // Runs are loaded once for all jobs and grouped, which avoids a query per job. The order puts
  // each job's newest run first, and the loop below relies on that.
  for (auto& run : db::select<db::BackupRun>(
           db,
           "WHERE job_id IS NOT NULL AND status NOT IN ('deleted', 'purging', 'purged') "
           "ORDER BY job_id, started_at DESC, id DESC")) {
    versions[*run.job_id].push_back(std::move(run));
  }
  std::map<std::string, db::BackupSchedule> records;
  for (auto& record : db::select<db::BackupSchedule>(db)) records.emplace(record.job_id, std::move(record));
  const auto tests = backup_history::latest_job_tests(db);

  std::map<std::string, Health> out;
  for (const auto& job : db::select<db::BackupJob>(db, "WHERE deleted_at IS NULL")) {
    Health h;
    const auto found = records.find(job.id);
    const std::optional<db::BackupSchedule> record =
        found == records.end() ? std::nullopt : std::optional(found->second);
    h.settings = settings(record);
    const auto& runs = versions[job.id];
    const db::BackupRun* newest = runs.empty() ? nullptr : &runs.front();
    // These pointers refer to entries of the grouped runs, which stay unchanged while the result
    // is built.
    const db::BackupRun* done = nullptr;
    const db::BackupRun* checked = nullptr;
    for (const auto& run : runs) {
      // The first complete run met is the newest one, because the list runs from new to old.
      if (!done && complete(run)) done = &run;
      // The latest check may belong to an older version, so all runs are compared by check time
      // and not by start. On equal times the more recently started run is kept.
      if (run.checked_at && (!checked || *run.checked_at > *checked->checked_at)) checked = &run;
    }
    const auto test = tests.find(job.id);
    if (test != tests.end()) h.last_test = test->second;
    const bool test_failed = h.last_test && (*h.last_test)["status"] == "failed";
    const bool check_failed = checked && checked->check_status == "failed";
    const bool newest_failed = newest && newest->status == "failed";

    // A complete run without a finish time counts from its start.
    if (done) h.last_backup = done->finished_at ? done->finished_at : std::optional(done->started_at);
    if (checked) {
      h.last_check = checked->checked_at;
      h.check_state = checked->check_status;
    }
    if (test_failed) h.warnings.emplace_back("test_failed");
    // A job whose runs have all failed gets both "never" and, further down, "failed".
    if (!done) {
      h.warnings.emplace_back("never");
    } else {
      const auto last = instant(h.last_backup);
      // The limit itself is still in order: with warning_days 7, a backup finished exactly seven
      // days ago gives no warning, and one microsecond later it does.
      if (last && now - *last > h.settings.warning_days * DAY_US) h.warnings.emplace_back("old");
    }
    if (newest_failed) h.warnings.emplace_back("failed");
    if (check_failed) h.warnings.emplace_back("check_failed");
    if (record) {
      const auto& r = *record;
      const auto before_now = [&](const std::optional<std::string>& text) {
        const auto when = instant(text);
        return when && *when < now;
      };
      if (r.last_state == "failed") h.warnings.emplace_back("automation_failed");
      if (before_now(r.next_check_at)) h.warnings.emplace_back("check_due");
      if (before_now(r.next_test_at)) h.warnings.emplace_back("test_due");
      const auto due = [&](bool on, const char* action, const std::optional<std::string>& next) {
        if (!on) return std::optional<std::string>();
        // A waiting retry replaces the due time only for the action that last ran; the others keep
        // showing their own.
        if (r.last_action == action && r.retry_after) return r.retry_after;
        return next;
      };
      h.next_backup = due(r.enabled, "backup", r.next_backup_at);
      h.next_check = due(r.check_days > 0, "check", r.next_check_at);
      h.next_test = due(r.test_days > 0, "test", r.next_test_at);
      h.state = r.last_state;
      h.action = r.last_action;
      h.activity = r.activity;
      h.activity_at = r.activity_at;
      // A stop request counts as stopping only while the action runs; a flag left on an idle
      // record is not shown.
      h.stopping = r.cancel_requested && r.last_state == "running";
      h.test_pending = r.pending_test_id.has_value() && r.test_after_backup;
      h.notification_state = r.notification_state;
      h.notification_error = r.notification_error;
      h.error = r.last_error;
    }
    // One error is shown per job, in fixed order: the automation's own, then the failed check's,
    // the failed test's, and last that of the newest backup.
    if (!h.error && check_failed) h.error = checked->check_error;
    if (!h.error && test_failed) {
      const Json& error = (*h.last_test)["error"];
      // The test's error may be null, so it is taken over only when it is text.
      if (error.is_string()) h.error = error.get<std::string>();
    }
    if (!h.error && newest_failed) h.error = newest->error;
    out.emplace(job.id, std::move(h));
  }
  return out;
}

}  // namespace corvane::backup_schedule
