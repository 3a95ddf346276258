/*
 * Builds the list of backup job cards from the page's workspace snapshot and carries out the
 * actions chosen on them. Free functions such as job_state and job_details derive texts and tones
 * from a Job and a Snapshot, and JobsTab turns them into widgets. show_jobs replaces the whole
 * list on a rebuild, so open sections are remembered in the tab and not in the widgets. Schedule
 * changes and reloads go through page_->start, whose work function returns a Snapshot inside
 * std::any for apply_result to hand to the page. Job edits, deletions and restores write to the
 * catalogue directly before the page is refreshed.
 */
#include "ui/backup/repository/jobs_tab.hpp"

#include <QAction>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <any>
#include <exception>
#include <utility>

#include "db/crud.hpp"
#include "db/session.hpp"
#include "domain/backup/schedule/windows.hpp"
#include "domain/fileops/manifest.hpp"
#include "domain/text/quantities.hpp"
#include "ui/backup/manager_page.hpp"
#include "ui/backup/repository/job_dialog.hpp"
#include "ui/backup/schedule/schedule_dialog.hpp"
#include "ui/backup/wrapped_text.hpp"
#include "ui/kit/dialogs.hpp"
#include "ui/kit/figures.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/states.hpp"
#include "ui/kit/text.hpp"
#include "ui/tasks/task_availability.hpp"
#include "util/error.hpp"

namespace corvane::ui::backup {

namespace {

using backup_jobs::Job;
using backup_schedule::Health;
using backup_schedule::Settings;
using backup_workspace::Snapshot;

QString tx(const char* text) { return QCoreApplication::translate("JobsTab", text); }
QString q(const std::string& text) { return QString::fromStdString(text); }

// What a person reads of an error: an own error's message, any other error's text.
QString said(const std::exception& error) {
  // An own error with an empty message falls back to its kind, so the reader does not get a blank
  // text.
  if (const auto* own = dynamic_cast<const Error*>(&error)) return q(own->message().empty() ? own->kind() : own->message());
  return q(error.what());
}

// Replaces each occurrence of {key}. Calls are chained, and a later call also scans what earlier
// ones put in, so an inserted value that itself held a later placeholder would be filled too. A
// key absent from the text, for instance in a translation, changes nothing.
QString fill(QString text, const char* key, const QString& value) {
  return text.replace(QLatin1Char('{') + QLatin1String(key) + QLatin1Char('}'), value);
}

// A stored time in local time; text that is no time shows as it is.
QString when(const std::optional<std::string>& stamp) {
  try {
    return q(quantities::local_time(stamp));
  } catch (const std::exception&) {
    // A missing stamp that cannot be formatted becomes an empty string here.
    return q(stamp.value_or(std::string()));
  }
}

// The pointer refers into the snapshot and is valid only as long as that snapshot lives. A job
// without an entry gives null, which has, running and notification_failed all accept and answer
// with false.
const Health* health_of(const Job& job, const Snapshot& snapshot) {
  const auto found = snapshot.health.find(job.id);
  return found == snapshot.health.end() ? nullptr : &found->second;
}

bool has(const Health* health, const char* code) {
  return health && std::ranges::find(health->warnings, std::string(code)) != health->warnings.end();
}

bool running(const Health* health) { return health && health->state == "running"; }

// Warning codes and their texts, most serious first.
constexpr std::pair<const char*, const char*> WARNINGS[] = {
    {"failed", QT_TRANSLATE_NOOP("JobsTab", "Last backup failed")},
    {"check_failed", QT_TRANSLATE_NOOP("JobsTab", "Integrity check failed")},
    {"automation_failed", QT_TRANSLATE_NOOP("JobsTab", "Scheduled operation failed")},
    {"test_failed", QT_TRANSLATE_NOOP("JobsTab", "Recovery test failed")},
    {"never", QT_TRANSLATE_NOOP("JobsTab", "No successful backup yet")},
    {"old", QT_TRANSLATE_NOOP("JobsTab", "Backup is older than the warning threshold")},
    {"check_due", QT_TRANSLATE_NOOP("JobsTab", "Integrity check is overdue")},
    {"test_due", QT_TRANSLATE_NOOP("JobsTab", "Recovery test is overdue")},
};

// A failure recorded earlier no longer counts once the job's notifications are switched off.
bool notification_failed(const Health* health) {
  return health && health->settings.notifications != "off" && health->notification_state == "failed";
}

// The newest run of the job that still exists, when it ended without success.
const backup_workspace::Run* unfinished_run(const Job& job, const Snapshot& snapshot) {
  // The first run of this job that is not deleted or being purged decides, which relies on the
  // runs being ordered newest first. With purged, complete, failed in that order, the complete run
  // ends the search with null, so the older failure is not offered as a report.
  for (const auto& run : snapshot.runs) {
    if (run.job_id != job.id) continue;
    if (run.status == "deleted" || run.status == "purging" || run.status == "purged") continue;
    if (run.status == "failed" || run.status == "stopped" || run.status == "incomplete") return &run;
    return nullptr;
  }
  return nullptr;
}

#if defined(_WIN32)
// These constants hold the untranslated source text, which is only marked for translation here.
// The lookup happens through tx at the point of use, so the text follows the translator installed
// at that time.
constexpr const char* SYNC_FAILED = QT_TRANSLATE_NOOP(
    "JobsTab", "The Windows background task could not be updated. The previous schedule was restored.");
constexpr const char* BACKGROUND_EXECUTION = QT_TRANSLATE_NOOP("JobsTab", "Execution: Windows background task");
#else
constexpr const char* SYNC_FAILED =
    QT_TRANSLATE_NOOP("JobsTab", "The background task could not be updated. The previous schedule was restored.");
constexpr const char* BACKGROUND_EXECUTION = QT_TRANSLATE_NOOP("JobsTab", "Execution: background task");
#endif

QLabel* text_label(const QString& text, const QString& role, const QString& tone = {}) {
  return new WrappedText(text, role, tone);
}

// A widget's size hint measures its height at its own preferred width. The layouts above the job
// cards place them by their height at the width they get, so that measure is never used; with
// every label wrapped at yet another width it is the dearest part of showing the list.
QSize preferred_size(const QWidget& widget) {
  // Style sheet fonts and margins must be in force before measuring, otherwise the hint is taken
  // from unstyled values. The widget must already have a layout, since it is dereferenced
  // unchecked.
  widget.ensurePolished();
  const QMargins margins = widget.contentsMargins();
  // A layout's own hint leaves out the contents margins of the widget it sits in, so they are
  // added here.
  return widget.layout()->sizeHint() + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

// A card whose size hint skips the height-for-width pass that QWidget would make through its
// layout.
class JobCard : public kit::Card {
 public:
  using kit::Card::Card;
  QSize sizeHint() const override { return preferred_size(*this); }
};

// Once it has a width, the list prefers that width: the layouts above then measure it at the
// width it is shown at, which its labels have measured already, instead of at its cards' own.
class JobList : public QWidget {
 public:
  using QWidget::QWidget;
  QSize sizeHint() const override {
    const QSize preferred = preferred_size(*this);
    // Qt sets this attribute once a size has been given explicitly or by a layout. Until then
    // width() is only a default and must not influence the hint.
    if (!testAttribute(Qt::WA_Resized)) return preferred;
    // A list laid out at 900 pixels whose cards prefer 640 reports 900, while one whose cards
    // prefer 1000 still reports 1000. The height stays the preferred one.
    return {std::max(preferred.width(), width()), preferred.height()};
  }
};

// Appends one caption per line to the section. `shown` tells whether the section is already open
// on screen: a section that is merely built open passes false, because its captions appear
// together with the card.
void add_detail_lines(kit::Disclosure* details, const std::vector<Toned>& lines, bool shown) {
  for (const Toned& line : lines) {
    QLabel* caption = details->add(text_label(line.text, QStringLiteral("caption"), line.tone));
    if (!line.tooltip.isEmpty()) caption->setToolTip(kit::plain_tooltip(line.tooltip));
    // Into an open section at once, not on the next turn of the event loop.
    if (shown) caption->show();
  }
}

QPushButton* button(const QString& text, const QString& description, QWidget* parent) {
  auto* made = new QPushButton(text, parent);
  explain(made, description);
  return made;
}

const char* const START_DESCRIPTION = QT_TRANSLATE_NOOP(
    "JobsTab",
    "Reads your files to work out what is new. Nothing is written yet: you review the list first. Then each new file "
    "is copied, read back and checked by checksum. Your originals are never changed.");
const char* const CONFIRM_DESCRIPTION = QT_TRANSLATE_NOOP(
    "JobsTab",
    "Shows the drive this job is tied to next to the drive connected now. The binding only changes after you confirm.");

}  // namespace

// Counts the job's files that lack a backup copy, from the coverage rows in the snapshot. No value
// means coverage was never checked, which callers must keep apart from zero: zero says that
// nothing is missing, no value says that nothing is known.
std::optional<int64_t> files_without_copy(const Job& job, const Snapshot& snapshot) {
  if (!snapshot.coverage_checked_at) return std::nullopt;
  int64_t missing = 0;
  for (const backup_evidence::Coverage& row : snapshot.coverage) {
    // A job without a project list covers every row. With a list, a row counts only if its project
    // is listed, so rows that belong to no project are left out.
    if (job.project_ids && (!row.project_id || std::ranges::find(*job.project_ids, *row.project_id) ==
                                                   job.project_ids->end())) {
      continue;
    }
    // Clamped per row so that a surplus in one row cannot hide a gap in another. Rows with 10
    // files and 7 copies, and 5 files and 8 copies, give 3 + 0 = 3, where a plain sum would give
    // 0.
    missing += std::max<int64_t>(0, row.files - row.backed_up);
  }
  return missing;
}

// Picks the one state shown on the card's chip. The tests run from most to least urgent and the
// first match wins, so their order is the rule: a job with both "old" and "failed" shows "Needs
// attention", and a running job shows "Running" whatever its warnings. A new state has to be
// placed by urgency.
Toned job_state(const Job& job, const Snapshot& snapshot) {
  const Health* health = health_of(job, snapshot);
  const auto state = snapshot.destination_state.find(job.id);
  const auto reachable = snapshot.availability.find(job.id);
  if (running(health)) return {tx("Running"), QStringLiteral("accent")};
  // Comes before the warnings because nothing is written to this destination until the drive is
  // confirmed or replaced.
  if (state != snapshot.destination_state.end() && state->second == backup_workspace::CHANGED)
    return {tx("Different drive connected"), QStringLiteral("danger")};
  for (const char* code : {"failed", "test_failed", "check_failed", "automation_failed"})
    if (has(health, code)) return {tx("Needs attention"), QStringLiteral("danger")};
  if (has(health, "never")) return {tx("No backup yet"), QStringLiteral("warning")};
  if (has(health, "old")) return {tx("Backup overdue"), QStringLiteral("warning")};
  if (has(health, "check_due") || has(health, "test_due")) return {tx("Check overdue"), QStringLiteral("warning")};
  // A job whose files are not all copied is not up to date, however recent its last backup.
  if (const auto missing = files_without_copy(job, snapshot); missing && *missing > 0)
    return {tx("Backup needed"), QStringLiteral("warning")};
  // Reachability is tested only after the backup warnings, so an overdue backup on an unplugged
  // drive reads "Backup overdue" and the destination line on the card tells of the missing drive.
  if (reachable != snapshot.availability.end() && !reachable->second)
    return {tx("Destination not connected at last check"), QStringLiteral("warning")};
  // No entry means the drive was not checked, which is not the same as an entry that says it was
  // unreachable. Past this line the destination is known to be reachable.
  if (reachable == snapshot.availability.end()) return {tx("Destination status unknown"), QStringLiteral("neutral")};
  if (health && health->last_backup) return {tx("Up to date"), QStringLiteral("good")};
  return {tx("Destination available at last check"), QStringLiteral("good")};
}

// Describes the destination in one sentence, going from the most to the least restrictive case: a
// different drive, not checked, not connected, connected without known capacity, connected with
// capacity. Each case returns, so the later ones can rely on the earlier ones being ruled out.
Toned destination_line(const Job& job, const Snapshot& snapshot) {
  const auto state = snapshot.destination_state.find(job.id);
  if (state != snapshot.destination_state.end() && state->second == backup_workspace::CHANGED) {
    return {tx("A different drive is connected at this destination. Nothing is written until you confirm it or "
               "connect the right drive."),
            QStringLiteral("danger")};
  }
  const auto reachable = snapshot.availability.find(job.id);
  if (reachable == snapshot.availability.end()) {
    return {tx("Destination not checked yet, free space unknown. Refresh checks the drives.")};
  }
  if (!reachable->second) {
    return {tx("Destination not connected at last check, free space unknown. Connect the drive, then choose "
               "Refresh.")};
  }
  const auto capacity = snapshot.capacity.find(job.id);
  if (capacity == snapshot.capacity.end()) return {tx("Destination connected at last check · free space unknown")};
  QString text = tx("Destination connected at last check · {free} free of {total}");
  // The capacity pair holds the total first and the free space second, so the two fills read it in
  // reverse order. add_destination passes the same pair to the usage bar.
  text = fill(text, "free", q(quantities::format_bytes(capacity->second.second)));
  return {fill(text, "total", q(quantities::format_bytes(capacity->second.first)))};
}

// Collects the warnings for the card's problem block, in the order of WARNINGS. A job without a
// health entry gives an empty list, even when coverage shows missing files.
QStringList problem_lines(const Job& job, const Snapshot& snapshot) {
  const Health* health = health_of(job, snapshot);
  QStringList lines;
  if (!health) return lines;
  for (const auto& [code, text] : WARNINGS)
    if (has(health, code)) lines << tx(text);
  // Unknown coverage and a count of zero both add no line.
  if (const auto missing = files_without_copy(job, snapshot); missing && *missing > 0) {
    lines << QCoreApplication::translate("JobsTab", "%n files of this job have no backup copy yet.", nullptr,
                                         static_cast<int>(*missing));
  }
  // A failed notification is not one of the warning codes, so it is added separately and does not
  // affect job_state.
  if (notification_failed(health)) {
    lines << tx("Windows notification could not be submitted. Check Windows notification settings and the installed "
                "CORVANE shortcut.");
  }
  return lines;
}

// Builds the lines of the "Settings and details" section. Binding, catalogue, speed and retention
// lines are present for every job; schedule, notification and test lines need a health entry, so a
// job without one ends after the retention line.
std::vector<Toned> job_details(const Job& job, const Snapshot& snapshot) {
  std::vector<Toned> lines;
  if (const auto bound = snapshot.bindings.find(job.id); bound != snapshot.bindings.end()) {
    // The third value is the tooltip: the drive's raw identity is shown on hover, while the line
    // itself gives only the date.
    lines.push_back({fill(tx("Destination drive recognised since {date}"), "date", when(bound->second.bound_at)), {},
                     fill(tx("Bound destination: {identity}"), "identity", q(bound->second.identity))});
  } else {
    lines.push_back(
        {tx("The destination drive is recorded on the first backup, so a different drive is never used by mistake.")});
  }
  lines.push_back({job.include_catalogue ? tx("Includes the CORVANE catalogue and operation logs")
                                         : tx("Without the CORVANE catalogue")});
  // A limit of 0 stands for no limit and must not be printed as a speed of zero.
  const QString speed = job.speed_limit_mibps == 0 ? tx("Unlimited")
                                                   : QString::number(job.speed_limit_mibps) + QStringLiteral(" MiB/s");
  lines.push_back({fill(tx("Speed limit: {speed}"), "speed", speed)});
  const auto policy = snapshot.policies.find(job.id);
  if (policy != snapshot.policies.end() && policy->second.enabled()) {
    QString text = tx("Retention: {last} newest · {weeks} weekly · {months} monthly");
    text = fill(text, "last", QString::number(policy->second.keep_last()));
    text = fill(text, "weeks", QString::number(policy->second.keep_weeks()));
    lines.push_back({fill(text, "months", QString::number(policy->second.keep_months()))});
  } else {
    lines.push_back({tx("Retention rules: disabled")});
  }
  const Health* health = health_of(job, snapshot);
  if (!health) return lines;
  const Settings& settings = health->settings;
  // Tests can be triggered by a finished backup or by a number of days; either one makes the
  // execution line and the sample line below appear.
  const bool tests = settings.test_after_backup || settings.test_days > 0;
  // Where the work is executed matters only if something runs automatically, so a job with no
  // schedule, checks or tests gets no such line.
  if (settings.enabled || settings.check_days > 0 || tests) {
    lines.push_back({settings.background ? tx(BACKGROUND_EXECUTION) : tx("Execution: while CORVANE is open")});
  }
  if (settings.notifications != "off") {
    lines.push_back({settings.notifications == "problems" ? tx("Windows notifications: problems only")
                                                          : tx("Windows notifications: all results")});
  }
  if (health->next_check) lines.push_back({fill(tx("Next integrity check: {date}"), "date", when(health->next_check))});
  // The last test is stored as JSON, so its shape is checked before use and a value that is not an
  // object is passed over.
  if (health->last_test && health->last_test->is_object()) {
    const Json& test = *health->last_test;
    const std::string status = test.value("status", std::string());
    const QString word = status == "complete" ? tx("Passed")
                         : status == "failed"  ? tx("Failed")
                         : status == "stopped" ? tx("Stopped")
                         : status == "running" ? tx("Running")
                                               : q(status);
    // A field that is absent or not an integer is shown as 0, so an incomplete test record still
    // produces a readable line.
    const auto count = [&](const char* key) {
      const auto found = test.find(key);
      return found != test.end() && found->is_number_integer() ? QString::number(found->get<int64_t>())
                                                               : QStringLiteral("0");
    };
    const auto started = test.find("started_at");
    const auto total = test.find("total_files");
    // The total goes through %n so the translation can choose its plural form; the other values
    // are filled in afterwards by name. A test that selected 20 of 500 files ends in "20 of 500
    // files".
    QString text = QCoreApplication::translate(
        "JobsTab", "Last recovery test: {date} · {state} · {selected} of %n files", nullptr,
        total != test.end() && total->is_number_integer() ? static_cast<int>(total->get<int64_t>()) : 0);
    text = fill(text, "date",
                when(started != test.end() && started->is_string() ? std::optional(started->get<std::string>())
                                                                   : std::nullopt));
    text = fill(fill(text, "state", word), "selected", count("selected_files"));
    // Anything but a complete test is toned as a warning, including one that is still running.
    lines.push_back({text, status == "complete" ? QStringLiteral("good") : QStringLiteral("warning")});
  }
  if (health->test_pending) lines.push_back({tx("Recovery test queued after a successful backup")});
  if (health->next_test) lines.push_back({fill(tx("Next recovery test: {date}"), "date", when(health->next_test))});
  if (tests) {
    lines.push_back({QCoreApplication::translate("JobsTab",
                                                 "Automatic tests: rotating sample of up to %n files; test copies are "
                                                 "retained",
                                                 nullptr, static_cast<int>(settings.test_sample_size))});
  }
  return lines;
}

// Writes the settings in the form kept in the schedule journal, where the previous and the chosen
// settings stand side by side. A setting added to Settings must be added here too, or the journal
// will not record its change.
Json schedule_json(const Settings& s) {
  return Json{{"enabled", s.enabled},
              {"frequency", s.frequency},
              {"at_time", s.at_time},
              {"weekday", s.weekday},
              {"background", s.background},
              {"check_days", s.check_days},
              {"warning_days", s.warning_days},
              {"test_after_backup", s.test_after_backup},
              {"test_days", s.test_days},
              {"test_sample_size", s.test_sample_size},
              {"test_catalogue", s.test_catalogue},
              {"test_parent", s.test_parent},
              {"notifications", s.notifications},
              {"notification_language", s.notification_language},
              {"startup_check", s.startup_check}};
}

// Reads a fresh snapshot but keeps the coverage rows, reachability and capacity of the one on
// display, so a change of settings does not discard what was last found out about files and
// drives.
Snapshot settings_snapshot(const Snapshot& prior) {
  Snapshot fresh = backup_workspace::snapshot(false);
  fresh.coverage = prior.coverage;
  fresh.availability = prior.availability;
  fresh.capacity = prior.capacity;
  return fresh;
}

// Stores the chosen schedule and brings the background task into line with it. The order is
// journal, catalogue, background task: if the last step fails, the catalogue row is put back to
// what it was, so the stored schedule does not promise a task that could not be set up. It runs on
// the worker started by schedule_job, and errors reach the caller as exceptions.
Snapshot save_schedule(const Job& job, const Settings& previous, const Settings& chosen, const Snapshot& prior) {
  manifest::Manifest::Options options;
  options.kind = SCHEDULE_JOURNAL_KIND;
  options.journal = true;
  options.metadata = Json{{"job_id", job.id}, {"previous", schedule_json(previous)}, {"settings", schedule_json(chosen)}};
  // Created before the catalogue is touched, so if it cannot be created the exception leaves the
  // stored schedule as it was.
  manifest::Manifest journal = manifest::Manifest::create(job.root, options);
  // Ends the journal as failed. It must not throw itself, because it is called while another error
  // is being handled and that error is the one to report.
  const auto failed = [&journal] {
    // The failure is what the caller hears; a journal that cannot take its end line adds nothing.
    try {
      journal.finish(0, 1);
    } catch (const std::exception&) {
    }
  };
  // Stays empty when the job had no schedule row, which the rollback needs to tell apart from a
  // row with default settings.
  std::optional<db::BackupSchedule> remembered;
  try {
    db::session_scope([&](db::Session& db) {
      // Has to be read before the save, which would otherwise overwrite the only copy of the old
      // row.
      remembered = db::get<db::BackupSchedule>(db, db::Params{job.id});
      backup_schedule::save(db, job.id, chosen);
    });
  } catch (...) {
    // A refused save stored nothing and leaves the background task alone, but its journal ends.
    failed();
    throw;
  }
  try {
    // Called after the session has ended, since the task is to match the schedule as stored.
    backup_windows::sync();
  } catch (const std::exception& error) {
    // Restores the row by comparing then and now: with an old row it is updated if a row still
    // exists and inserted if not; without an old row the newly saved one is removed. The current
    // row is read again because it may have changed since the save.
    try {
      db::session_scope([&](db::Session& db) {
        const auto now = db::get<db::BackupSchedule>(db, db::Params{job.id});
        if (remembered) {
          if (now) {
            db::update(db, *remembered);
          } else {
            db::insert(db, *remembered);
          }
        } else if (now) {
          db::remove(db, *now);
        }
      });
    } catch (...) {
      // If the rollback itself fails, its error is thrown in place of the sync error, because the
      // message below claims that the previous schedule was restored.
      failed();
      throw;
    }
    failed();
    // Joins the translated explanation and the underlying cause, separated by a blank line, into
    // one message for the page to show.
    throw RuntimeError((tx(SYNC_FAILED) + QStringLiteral("\n\n") + said(error)).toStdString());
  }
  journal.finish(1, 0);
  return settings_snapshot(prior);
}

// The page is also the QObject parent and therefore owns this tab, so page_ stays valid for the
// tab's lifetime.
JobsTab::JobsTab(BackupManagerPage* page) : QObject(page), page_(page) {
  page_->new_job->show();
  connect(page_->new_job, &QPushButton::clicked, this, [this] { edit_job(); });
  // A deleted or restored job is a change of catalogue data the window hears about.
  connect(this, &JobsTab::changed, page_, &window::Page::changed);
}

void JobsTab::apply_result(const std::any& result) {
  // The pointer form of any_cast gives null instead of throwing, so a result that holds no
  // Snapshot is ignored.
  if (const auto* read = std::any_cast<Snapshot>(&result)) page_->apply(*read);
}

// Tells whether a change may begin. Handlers that open a dialog ask twice, before and after it,
// because events are still processed while the dialog is open: an operation may have started or
// the page may have begun to close.
bool JobsTab::idle() const { return !page_->operation_running() && !page_->closing(); }

// Replaces everything in the page's jobs area with a list built from the current snapshot. It may
// be called from a signal of a widget inside that list, as the toggle for deleted jobs does.
void JobsTab::show_jobs() {
  QVBoxLayout* outer = page_->jobs_body;
  // Taken before the old list is removed, as the new one is sized from it below.
  const int width = outer->geometry().width();
  while (QLayoutItem* item = outer->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      // Deletion waits for the event loop because the widget may contain the sender of the signal
      // being handled; deleting it at once would destroy that sender during its own emission. It
      // is hidden first so it does not linger on screen.
      widget->deleteLater();
    }
    // takeAt hands over the layout item but does not delete the widget it holds, so the two are
    // released separately.
    delete item;
  }
  // Built apart and shown once, so the window lays the whole list out in one pass.
  auto* list = new JobList;
  list->setProperty("component", "backup-jobs-list");
  // At the width the list before it had, so that it is laid out at its final width first.
  if (width > 0) list->resize(width, list->height());
  auto* body = new QVBoxLayout(list);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(outer->spacing());
  const Snapshot& snapshot = page_->workspace();
  if (snapshot.jobs.empty()) {
    auto* empty = new kit::EmptyState(
        tx("Set up your first backup"),
        tx("Choose what to back up and a destination, for example an external drive. CORVANE lists every file before "
           "it copies anything and never changes your originals."));
    empty->set_action(tx("Create backup job"), [this] { edit_job(); });
    body->addWidget(empty);
  }
  for (const Job& job : snapshot.jobs) body->addWidget(job_card(job));
  if (!snapshot.deleted_jobs.empty()) add_deleted_jobs(body);
  // Added last, when all cards are in place; adding it earlier would lay it out again with each
  // card.
  outer->addWidget(list);
}

// Adds the toggle with the number of deleted jobs and, when it is open, one card per job with a
// restore button.
void JobsTab::add_deleted_jobs(QVBoxLayout* body) {
  const Snapshot& snapshot = page_->workspace();
  auto* toggle = new QToolButton;
  toggle->setProperty("component", "backup-deleted-toggle");
  toggle->setAutoRaise(true);
  toggle->setCheckable(true);
  toggle->setChecked(deleted_jobs_expanded);
  toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  toggle->setArrowType(deleted_jobs_expanded ? Qt::DownArrow : Qt::RightArrow);
  toggle->setText(fill(tx("Deleted backup jobs ({count})"), "count", QString::number(snapshot.deleted_jobs.size())));
  // Connected after setChecked, so setting the initial state does not trigger another rebuild. A
  // click stores the new state first, because show_jobs reads it while building the replacement.
  connect(toggle, &QToolButton::toggled, this, [this](bool open) {
    deleted_jobs_expanded = open;
    show_jobs();
  });
  body->addWidget(toggle, 0, Qt::AlignLeft);
  // A closed section costs only its toggle: the cards are not built until a rebuild with the
  // section open.
  if (!deleted_jobs_expanded) return;
  for (const Job& job : snapshot.deleted_jobs) {
    auto* card = new JobCard(QStringLiteral("quiet"), nullptr, 16, 8);
    card->setProperty("component", "backup-deleted-job");
    auto* row = new QHBoxLayout;
    auto* text = new QVBoxLayout;
    text->addWidget(text_label(q(job.name), QStringLiteral("strong")));
    text->addWidget(text_label(q(job.root), QStringLiteral("caption")));
    row->addLayout(text, 1);
    QPushButton* restore =
        button(tx("Restore job"), tx("Puts this job back into the list with its saved settings and history."), card);
    connect(restore, &QPushButton::clicked, this, [this, id = job.id] { restore_job(id); });
    row->addWidget(restore, 0, Qt::AlignTop);
    card->body->addLayout(row);
    body->addWidget(card);
  }
}

// Builds the card for one job: name and state, three dates, destination, problems, actions and the
// collapsible details. The click handlers capture copies of the job or its id, because `job`
// refers into a snapshot that a refresh can replace while the card still exists.
QWidget* JobsTab::job_card(const Job& job) {
  const Snapshot& snapshot = page_->workspace();
  const Health* health = health_of(job, snapshot);
  const bool busy = running(health);
  auto* card = new JobCard(QStringLiteral("true"), nullptr, 24, 12);
  card->setProperty("component", "backup-job-card");
  card->setProperty("job_id", q(job.id));

  auto* head = new QHBoxLayout;
  auto* names = new QVBoxLayout;
  names->setSpacing(4);
  names->addWidget(text_label(q(job.name), QStringLiteral("title")));
  QLabel* root = text_label(q(job.root), QStringLiteral("muted"));
  root->setTextInteractionFlags(Qt::TextSelectableByMouse);
  names->addWidget(root);
  names->addWidget(text_label(job.project_ids ? QCoreApplication::translate("JobsTab", "%n selected projects", nullptr,
                                                                          static_cast<int>(job.project_ids->size()))
                                              : tx("All raw data"),
                              QStringLiteral("caption")));
  head->addLayout(names, 1);
  const Toned state = job_state(job, snapshot);
  auto* chip = new kit::StatusChip(state.text, state.tone, card);
  chip->setProperty("component", "backup-job-state");
  head->addWidget(chip, 0, Qt::AlignTop);
  card->body->addLayout(head);

  auto* facts = new QHBoxLayout;
  facts->setSpacing(16);
  const std::pair<QString, QString> blocks[] = {
      {tx("LAST SUCCESSFUL BACKUP"), health && health->last_backup ? when(health->last_backup) : tx("Not yet")},
      {tx("NEXT BACKUP"), health && health->next_backup ? when(health->next_backup) : tx("No schedule")},
      {tx("LAST INTEGRITY CHECK"), health && health->last_check ? when(health->last_check) : tx("Not yet")}};
  for (const auto& [eyebrow, value] : blocks) {
    auto* block = new QVBoxLayout;
    block->setSpacing(4);
    block->addWidget(text_label(eyebrow, QStringLiteral("eyebrow")));
    block->addWidget(text_label(value, QStringLiteral("muted")));
    facts->addLayout(block, 1);
  }
  card->body->addLayout(facts);

  add_destination(card, job);
  // add_problems reads the health entry without a null check once it has lines to show, so jobs
  // without one are kept out here.
  if (health) add_problems(card, job);

  auto* actions = new QHBoxLayout;
  actions->setSpacing(8);
  if (busy) {
    QPushButton* halt = button(tx("Stop scheduled run"),
                               tx("Asks the running automatic operation to stop safely after the file in progress."), card);
    // Only asks for the stop and returns; the card keeps its state until the workspace is next
    // read. An error from the request is shown on the page, as it must not escape from a Qt slot.
    connect(halt, &QPushButton::clicked, this, [this, id = job.id] {
      try {
        backup_schedule::request_stop(id);
      } catch (const std::exception& error) {
        page_->error(said(error));
      }
    });
    actions->addWidget(halt);
  }
  QPushButton* start = button(tx("Start backup…"), tx(START_DESCRIPTION), card);
  start->setProperty("component", "primary-action");
  connect(start, &QPushButton::clicked, this, [this, id = job.id] { emit start_backup_requested(q(id)); });
  QPushButton* schedule = button(
      tx("Schedule…"),
      tx("Sets automatic backups, integrity checks and recovery tests, and whether they may run while CORVANE is "
         "closed."),
      card);
  connect(schedule, &QPushButton::clicked, this, [this, job] { schedule_job(job); });
  start->setEnabled(!busy);
  schedule->setEnabled(!busy);
  actions->addWidget(start);
  actions->addWidget(schedule);
  auto* more = new kit::MoreButton(q(job.name), card);
  QAction* edit = more->add(
      tx("Edit job…"), [this, job] { edit_job(job); },
      tx("Changes the job's name, scope, destination and speed limit. Existing backup files are not touched."), !busy);
  QAction* retention = more->add(
      tx("Retention rules…"), [this, id = job.id] { emit retention_requested(q(id)); },
      tx("Sets how many versions are kept. Saving rules deletes nothing: a cleanup always needs its own review and "
         "moves versions to the recoverable trash."));
  QAction* confirm = more->add(
      tx("Confirm destination drive…"), [this, id = job.id] { emit confirm_destination_requested(q(id)); },
      tx(CONFIRM_DESCRIPTION));
  // The report entry exists only if a test is on record. Its id is copied now, so the report
  // opened belongs to the test this card describes.
  if (health && health->last_test && health->last_test->is_object()) {
    const std::string test_id = health->last_test->value("id", std::string());
    more->add(
        tx("Recovery test report…"), [this, test_id] { emit test_report_requested(q(test_id)); },
        tx("Shows the files, timings and any error of the last recovery test from local records. No drive is "
           "accessed."));
  }
  more->separator();
  QAction* remove = more->add(
      tx("Delete job…"), [this, job] { delete_job(job); },
      tx("Removes only this job's settings from the list. Backup files and history stay, and the job can be "
         "restored."),
      !busy);
  actions->addWidget(more);
  actions->addStretch(1);
  card->body->addLayout(actions);
  page_->bind_io_actions(card, {start}, busy, std::nullopt, job.id);
  page_->bind_catalogue_edits(card, {schedule, edit, retention, confirm, remove}, busy);

  // The set of open jobs lives in the tab and is keyed by id, so a section stays open when its
  // card is rebuilt.
  const bool open = expanded_jobs.contains(job.id);
  auto* details = new kit::Disclosure(tx("Settings and details"), card, open);
  details->setProperty("component", "backup-job-details");
  // Most sections stay closed across many rebuilds: their lines are made when first opened, as
  // they read when the card was built.
  std::vector<Toned> lines = job_details(job, snapshot);
  if (open) add_detail_lines(details, lines, false);
  // The lines are moved into the handler, so this must come after the open section above has used
  // them. The content is filled only while it is still empty, which keeps closing and reopening
  // from adding the lines twice.
  connect(details, &kit::Disclosure::toggled, this, [this, details, id = job.id, lines = std::move(lines)](bool open) {
    if (open) {
      if (details->content->isEmpty()) add_detail_lines(details, lines, true);
      expanded_jobs.insert(id);
    } else {
      expanded_jobs.erase(id);
    }
  });
  card->add(details);
  return card;
}

void JobsTab::add_destination(QWidget* card_widget, const Job& job) {
  // The widget must be a kit::Card, since the cast is not checked; job_card passes the card it is
  // building.
  auto* card = static_cast<kit::Card*>(card_widget);
  const Snapshot& snapshot = page_->workspace();
  const Toned line = destination_line(job, snapshot);
  QLabel* text = card->add(text_label(line.text, QStringLiteral("body"), line.tone));
  text->setProperty("component", "backup-job-destination");
  const auto state = snapshot.destination_state.find(job.id);
  // With a different drive connected the card offers only the confirmation and leaves before the
  // usage bar, whose figures would appear to describe the job's own drive.
  if (state != snapshot.destination_state.end() && state->second == backup_workspace::CHANGED) {
    QPushButton* confirm = button(tx("Confirm destination drive…"), tx(CONFIRM_DESCRIPTION), card);
    connect(confirm, &QPushButton::clicked, this, [this, id = job.id] { emit confirm_destination_requested(q(id)); });
    auto* row = new QHBoxLayout;
    row->addWidget(confirm);
    row->addStretch(1);
    card->body->addLayout(row);
    return;
  }
  const auto reachable = snapshot.availability.find(job.id);
  const auto capacity = snapshot.capacity.find(job.id);
  // The bar needs both a reachable destination and a known capacity; with either one absent, the
  // text line alone explains the situation.
  if (reachable != snapshot.availability.end() && reachable->second && capacity != snapshot.capacity.end())
    card->add(new kit::UsageBar(capacity->second.first, capacity->second.second, card));
}

// Shows the warnings as one text and, below it, a button for each source of further detail: the
// last unsuccessful run, the error of the automatic operation and the notification error.
void JobsTab::add_problems(QWidget* card_widget, const Job& job) {
  auto* card = static_cast<kit::Card*>(card_widget);
  const Snapshot& snapshot = page_->workspace();
  const QStringList lines = problem_lines(job, snapshot);
  if (lines.isEmpty()) return;
  const Health* health = health_of(job, snapshot);
  QLabel* text = card->add(text_label(lines.join(QLatin1Char('\n')), QStringLiteral("body"), QStringLiteral("warning")));
  text->setProperty("component", "backup-job-problems");
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  if (const backup_workspace::Run* run = unfinished_run(job, snapshot)) {
    QPushButton* report = button(tx("Show report…"),
                                 tx("Shows what the last run did, why it ended and what to check. Uses local records "
                                    "only; no drive is accessed."),
                                 card);
    connect(report, &QPushButton::clicked, this, [this, id = run->id] { emit report_requested(q(id)); });
    row->addWidget(report);
  }
  if (health->error && !health->error->empty()) {
    QPushButton* details =
        button(tx("Show problem details…"), tx("Shows the technical error text of the last automatic operation."), card);
    // The error text is copied into the handler, as the health entry belongs to the snapshot and
    // may be gone at the time of the click.
    connect(details, &QPushButton::clicked, this, [this, error = *health->error] {
      page_->error(tx("The backup operation needs attention. Technical details:") + QStringLiteral("\n\n") + q(error));
    });
    row->addWidget(details);
  }
  if (notification_failed(health)) {
    QPushButton* details = button(
        tx("Notification details…"),
        tx("Shows why Windows did not accept the last notification. The backup result itself is not affected."), card);
    connect(details, &QPushButton::clicked, this, [this, error = health->notification_error.value_or(std::string())] {
      page_->error(tx("Windows notification delivery problem:") + QStringLiteral("\n\n") + q(error));
    });
    row->addWidget(details);
  }
  if (row->isEmpty()) {
    // The row has not been given to the card yet, so nothing else owns it and it must be deleted
    // here.
    delete row;
    return;
  }
  row->addStretch(1);
  card->body->addLayout(row);
}

// Opens the dialog for a new job, or for the given one, and saves what was accepted. The save runs
// directly on the GUI thread and not through page_->start.
void JobsTab::edit_job(const std::optional<Job>& job) {
  if (page_->operation_running()) return;
  JobDialog dialog(job, page_);
  if (kit::exec_dialog(dialog) != QDialog::Accepted) return;
  Job saved;
  try {
    // The id comes back from the saved job, because a new job has no id known to the caller
    // beforehand.
    saved = db::session_scope([edited = dialog.job()](db::Session& db) { return backup_jobs::save_job(db, edited); });
  } catch (const std::exception& error) {
    page_->error(said(error));
    return;
  }
  // A new job leads straight on to its first backup; an edited one only needs the workspace read
  // again so that its card shows the change.
  if (!job) {
    emit start_backup_requested(q(saved.id));
  } else {
    page_->read_workspace(true);
  }
}

// Edits a job's schedule. With a runtime on the page and no settings given, the page's own
// schedule view takes over; otherwise the dialog opens with the given settings or, failing that,
// the stored ones.
void JobsTab::schedule_job(const Job& job, const std::optional<Settings>& given) {
  if (!idle()) return;
  if (!given && page_->runtime()) {
    page_->open_schedule(q(job.id));
    return;
  }
  Settings previous;
  try {
    previous = given ? *given : db::session_scope([&](db::Session& db) {
      // A job without a schedule row is looked up the same way; settings receives the lookup
      // result as it is.
      return backup_schedule::settings(db::get<db::BackupSchedule>(db, db::Params{job.id}));
    });
  } catch (const std::exception& error) {
    page_->error(said(error));
    return;
  }
  ScheduleDialog dialog(job, previous, page_);
  // The save button depends on both the page's availability and the dialog's own validation.
  // Passing the validation text to the binding as a further reason leaves one place that decides
  // whether the button is enabled.
  if (tasks::TaskAvailability* binding = page_->bind_catalogue_edits(&dialog, {dialog.save_button}, false)) {
    dialog.set_task_binding([binding](const QString& validation) {
      binding->set_reason(QStringLiteral("validation"), validation);
      binding->refresh();
    });
  }
  if (kit::exec_dialog(dialog) != QDialog::Accepted || !idle()) return;
  const Settings chosen = dialog.settings();
  page_->start(
      tx("Saving backup schedule…"),
      [job, previous, chosen, prior = page_->workspace()](WorkerProgress&) {
        return std::any(save_schedule(job, previous, chosen, prior));
      },
      [this](const std::any& result) { apply_result(result); });
}

// Removes the job from the list after confirmation, then reloads the settings and announces the
// change. The whole job is passed to remove_job, not just its id, so that it can be compared with
// the stored one.
void JobsTab::delete_job(const Job& job) {
  if (!idle()) return;
  JobDeletionDialog dialog(job, page_);
  if (kit::exec_dialog(dialog) != QDialog::Accepted || !idle()) return;
  try {
    db::session_scope([&](db::Session& db) { backup_jobs::remove_job(db, job); });
  } catch (const std::exception& error) {
    // This one error is recognised by its text and replaced with a translated request to look
    // again, because the job confirmed in the dialog is no longer the job in the catalogue.
    page_->error(said(error) == QLatin1String(backup_jobs::CHANGED_SINCE_PREVIEW)
                     ? tx("The job changed. Refresh and review its deletion again.")
                     : said(error));
    return;
  }
  // Asks for a sync as well, since a deleted job's schedule may have been part of the background
  // task. `changed` is emitted here and not from the reload's callback, as the deletion is already
  // stored.
  reload_job_settings(true);
  emit changed();
}

// Brings a deleted job back by its id. No confirmation is asked, and a refused restore leaves the
// list as it is and shows the error.
void JobsTab::restore_job(const std::string& job_id) {
  if (!idle()) return;
  try {
    db::session_scope([&](db::Session& db) { backup_jobs::restore_job(db, job_id); });
  } catch (const std::exception& error) {
    page_->error(said(error));
    return;
  }
  reload_job_settings(true);
  emit changed();
}

// Reads the jobs and settings again on the worker and applies them to the page. With `sync`, the
// background task is updated first; if that fails, the exception ends the work before a snapshot
// is returned.
void JobsTab::reload_job_settings(bool sync) {
  page_->start(
      tx("Updating backup jobs…"),
      [sync, prior = page_->workspace()](WorkerProgress&) {
        if (sync) {
          const bool background = db::session_scope([](db::Session& db) {
            return std::ranges::any_of(db::select<db::BackupSchedule>(db),
                                       [](const db::BackupSchedule& row) { return row.background; });
          });
          // The background task is touched only if at least one stored schedule uses it, so a
          // catalogue whose schedules all run inside the program causes no sync.
          if (background) backup_windows::sync();
        }
        return std::any(settings_snapshot(prior));
      },
      [this](const std::any& result) { apply_result(result); });
}

}  // namespace corvane::ui::backup
