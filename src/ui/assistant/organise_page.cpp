/*
 * Lets a person choose an assistant task and shows, below the choice, the history of recorded runs
 * with a way to undo them. The history is rebuilt from the record files on each refresh: every
 * record is read once into facts, filtered, turned into a title and problem lines, and sorted by
 * file time. An undo runs on a worker thread and a check of unfinished runs goes through a
 * controller; both report back through signals. Their outcome is kept in `note_`, which outlives
 * the rebuilding of the rows and takes precedence over the standard status texts.
 */
#include "ui/assistant/organise_page.hpp"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "db/session.hpp"
#include "domain/fileops/destination.hpp"
#include "domain/fileops/durable_run.hpp"
#include "domain/fileops/reconcile.hpp"
#include "domain/fileops/run_summary.hpp"
#include "domain/fileops/undo_ledger.hpp"
#include "domain/text/plurals.hpp"
#include "domain/tidying/duplicates.hpp"
#include "domain/tidying/offload.hpp"
#include "ui/assistant/assistant_task.hpp"
#include "ui/assistant/task_backup.hpp"
#include "ui/assistant/task_duplicates.hpp"
#include "ui/assistant/task_offload.hpp"
#include "ui/assistant/task_organise.hpp"
#include "ui/fileops/file_operation_text.hpp"
#include "ui/fileops/reconcile_worker.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/theme/palette.hpp"
#include "util/log.hpp"

namespace corvane::ui::assistant {
namespace {

QString tx(const char* text) { return QCoreApplication::translate("OrganisePage", text); }
// Qt picks the plural form from the count and puts the number in place of `%n`.
QString tx(const char* text, int64_t count) {
  return QCoreApplication::translate("OrganisePage", text, nullptr, static_cast<int>(count));
}
QString from(const std::string& text) { return QString::fromStdString(text); }
QString number(int64_t value) { return QString::number(value); }

const log::Logger& logger() {
  // Created on first use; C++ makes that initialisation thread-safe, which matters because the
  // undo worker logs from its own thread.
  static const log::Logger instance("corvane.ui.assistant.organise_page");
  return instance;
}

// The most problem lines one history row spells out; `problems_of` sums up the rest in a single
// line.
constexpr int PROBLEM_LINES = 3;
// The listed kinds in the order the history reads them.
constexpr std::string_view LISTED[] = {manifest::ORGANISE, manifest::OFFLOAD, manifest::DUPLICATES,
                                       manifest::ARCHIVE_BACKUP};

std::string run_kind(const manifest::Manifest& run) {
  // A header without a textual kind gives an empty string instead of an exception.
  const Json& header = run.run();
  return header.contains("run_kind") && header["run_kind"].is_string() ? header["run_kind"].get<std::string>()
                                                                      : std::string();
}

// A count from a header member: an integer, or the length of a list; anything else is 0.
int64_t header_count(const Json& header, const char* key) {
  if (!header.contains(key)) return 0;
  const Json& value = header[key];
  // A negative number in the header counts as 0, so it cannot distort the sums in `title_of`.
  if (value.is_number_integer()) return std::max<int64_t>(0, value.get<int64_t>());
  if (value.is_array()) return static_cast<int64_t>(value.size());
  return 0;
}

QString task_name(const std::string& kind) {
  if (kind == manifest::ORGANISE) return tx("Tidy the archive");
  if (kind == manifest::OFFLOAD) return tx("Free up space");
  if (kind == manifest::DUPLICATES) return tx("Clear out duplicates");
  if (kind == manifest::ARCHIVE_BACKUP) return tx("Copy project data");
  // A kind without a name of its own is shown as it stands in the record.
  return from(kind);
}

// What one refresh reads of a run, once.
struct RunFacts {
  std::string kind;
  run_summary::RunDigest read;
  // The pointers are valid only as long as the ledger, so the facts must not outlive it.
  std::vector<const manifest::Manifest*> open_undos;  // owned by the ledger
};

// One reading of `run`.
RunFacts facts_of(const manifest::Manifest& run, const run_summary::UndoLedger& ledger) {
  RunFacts facts;
  facts.kind = run_kind(run);
  // The ledger knows which moves later undo runs have put back; with that, the digest can tell how
  // many remain. Open undos are looked up only for kinds that can be undone, so a copy run has
  // none.
  facts.read = run_summary::digest(run, ledger.restored(run));
  if (undoable_kind(facts.kind)) facts.open_undos = ledger.unfinished(run);
  return facts;
}

// Builds one sentence from the parts that apply: first what was copied or moved, then what is
// missing or was put back, then failures and undecided files. Most counts of 0 are left out, but
// the copied or moved count is stated even when it is 0.
QString title_of(const manifest::Manifest& run, const RunFacts& facts) {
  const run_summary::RunSummary& s = facts.read.summary;
  QStringList parts;
  if (facts.kind == manifest::ARCHIVE_BACKUP) {
    const Json& header = run.run();
    const int64_t omitted = header_count(header, "omitted");
    const int64_t missing = header_count(header, "missing_calibration_sets");
    // What was planned but neither copied nor failed: 10 planned, 6 copied and 1 failed leave 3.
    // The lower bound of 0 covers a header without `copy_items`, where the difference would be
    // negative.
    const int64_t not_attempted = std::max<int64_t>(0, header_count(header, "copy_items") - s.files_moved - s.failed);
    const int64_t present = header_count(header, "already_present");
    parts << tx("%1 copied").arg(from(plurals::files(s.files_moved)));
    if (omitted > 0) parts << tx("%1 omitted from the copy").arg(number(omitted));
    if (missing > 0) parts << tx("%n calibration sets missing", missing);
    if (not_attempted > 0) parts << tx("%1 not attempted").arg(number(not_attempted));
    if (present > 0) parts << tx("%1 already present").arg(number(present));
    // Calibration the archive never held leaves the lights short, not the copy.
    if (omitted > 0 || not_attempted > 0 || s.failed > 0 || !facts.read.ended) {
      parts << tx("copy incomplete: review the record");
    }
  } else {
    parts << tx("%1 moved").arg(from(plurals::files(s.files_moved)));
    // With 12 files moved and 9 remaining, 3 have been put back. While an undo is still open the
    // same number is worded as recorded transfers, since its record is not yet settled.
    const int64_t put_back = std::max<int64_t>(0, s.files_moved - facts.read.remaining);
    if (facts.open_undos.empty()) {
      if (put_back > 0) parts << tx("%1 already put back").arg(number(put_back));
    } else {
      if (put_back > 0) parts << tx("%n return transfers recorded", put_back);
      parts << tx("undo unfinished: check the recorded return transfers");
    }
  }
  // Interrupted frames are part of `failed` and get a line of their own below, so they are taken
  // out here: 5 failed with 2 interrupted reads as 3 that could not be and 2 not moved.
  const int64_t failed = s.failed - s.interrupted_frames();
  if (s.partial > 0) parts << tx("%1 without all their companion files").arg(number(s.partial));
  if (failed > 0) parts << tx("%1 could not be").arg(number(failed));
  if (s.interrupted_frames() > 0) {
    parts << tx("%1 not moved because the run was interrupted").arg(number(s.interrupted_frames()));
  }
  if (s.unresolved > 0 || s.open_ops > 0) {
    // The larger of the two counts is shown, not their sum: 2 unresolved and 3 open operations
    // read as 3.
    parts << tx("%1 still undecided").arg(number(std::max<int64_t>({s.unresolved, s.open_ops, 1})));
  }
  // The three values go in with one `arg` call, so a percent sign followed by a digit in a file
  // name is not taken for a placeholder.
  return tx("%1, recorded in %2 - %3.")
      .arg(task_name(facts.kind), from(run.path().filename().string()), parts.join(QStringLiteral(", ")));
}

// Collects the problems of the run and of its unfinished undos. Nothing is returned when there are
// neither problems nor open undos, and the row then has no problem label.
std::optional<QString> problems_of(const manifest::Manifest& run, const RunFacts& facts) {
  std::vector<run_summary::Problem> problems;
  // A run that is not journaled adds no problems of its own; those of its open undos are still
  // read.
  if (run.journaled()) problems = facts.read.summary.problems;
  for (const manifest::Manifest* undo : facts.open_undos) {
    try {
      const run_summary::RunSummary undone = run_summary::summarise(*undo);
      problems.insert(problems.end(), undone.problems.begin(), undone.problems.end());
    } catch (const std::exception&) {
      // The unfinished undo is still named by the first line.
    }
  }
  if (problems.empty() && facts.open_undos.empty()) return std::nullopt;
  QStringList lines;
  if (!facts.open_undos.empty()) {
    lines << tx("The undo is unfinished. Check unfinished runs before putting more files back.");
  }
  const auto shown = std::min<size_t>(problems.size(), PROBLEM_LINES);
  for (size_t i = 0; i < shown; ++i) lines << fileops::problem_text(problems[i]);
  // With 5 problems, 3 are spelled out and the last line says that 2 more are in the record.
  if (problems.size() > PROBLEM_LINES) {
    lines << tx("\u2026 and %1 more are in the record.").arg(number(static_cast<int64_t>(problems.size()) - PROBLEM_LINES));
  }
  return lines.join(QLatin1Char('\n'));
}

QLabel* label(const QString& text, const char* name, const char* role, QWidget* parent) {
  auto* shown = new kit::WrappingLabel(text, parent);
  shown->setObjectName(QString::fromLatin1(name));
  shown->setProperty("role", QString::fromLatin1(role));
  shown->setWordWrap(true);
  // File names and error texts end up in these labels; plain text keeps Qt from interpreting
  // markup in them.
  shown->setTextFormat(Qt::PlainText);
  return shown;
}

}  // namespace

std::vector<TaskInfo> task_list() {
  // The order here is the order of the cards, and the page also creates its task widgets in it.
  // Each key must match one in `task_factories`, or the task is not offered.
  return {
      {TASK_BACKUP, tx("Copy project data"),
       tx("Copies the selected projects and their required calibration files to ordinary folders, for example to "
          "process them on another computer. Every copied file is verified. This is a one-time file copy; versioned "
          "backups, recovery and schedules are in the Backup manager."),
       QStringLiteral("\u29c9"),
       tx("Leaves originals unchanged. Creates no backup version and is not added to the Backup manager. You manage "
          "the copied folders yourself.")},
      {TASK_ORGANISE, tx("Tidy the archive"),
       tx("Turns the date-named capture folders your acquisition software wrote into a documented structure of "
          "project, night and filter, taken from the verified headers rather than from folder names. Darks and bias "
          "go into a shared calibration pool instead of sitting under every project that needs them. A frame whose "
          "target, night or type cannot be told from the header stays exactly where it is and is reported, not "
          "guessed."),
       QStringLiteral("\u21c9"),
       tx("Moves files inside the archive. Every run is planned and shown before anything is touched, writes a "
          "manifest as it goes, and can be undone.")},
      {TASK_OFFLOAD, tx("Free up space"),
       tx("Finds the stacking runs that are finished but still carry their regenerable working copies - the "
          "calibrated and registered subframes the finished master no longer needs - and moves them to a folder you "
          "choose. Pick a destination on another volume and the archive volume actually shrinks. Raw frames and "
          "masters are never offered, because everything moved here can be produced again from the raw data."),
       QStringLiteral("\u2913"),
       tx("Moves processing output off the archive drive; it deletes nothing. The move is recorded and can be "
          "undone.")},
      {TASK_DUPLICATES, tx("Clear out duplicates"),
       tx("Finds files the archive holds twice on the same volume - the same frame in two folders is not a backup, "
          "it is the same bytes counted twice - and moves every copy beyond the first to a folder you choose. The "
          "first copy of each file stays exactly where it is. Pick a destination on another volume and the archive "
          "volume actually gets its space back."),
       QStringLiteral("\u2261"),
       tx("Moves surplus copies to a folder you choose - deletes nothing, and the first copy of each file stays where "
          "it is. Every run is planned and shown before anything moves, written to a manifest, and can be undone.")},
  };
}

std::map<QString, TaskFactory> task_factories() {
  // Each factory hands over a new task; the page passes no parent and lets its stack adopt the
  // widget.
  return {
      {TASK_BACKUP, [](kit::WorkReporter* work, QWidget* parent) { return new BackupTask(work, parent); }},
      {TASK_ORGANISE, [](kit::WorkReporter* work, QWidget* parent) { return new OrganiseTask(work, parent); }},
      {TASK_OFFLOAD, [](kit::WorkReporter* work, QWidget* parent) { return new OffloadTask(work, parent); }},
      {TASK_DUPLICATES, [](kit::WorkReporter* work, QWidget* parent) { return new DuplicatesTask(work, parent); }},
  };
}

bool undoable_kind(std::string_view kind) {
  // Project data copies are not included: they leave the originals in place, so there is nothing
  // to move back.
  return kind == manifest::ORGANISE || kind == manifest::OFFLOAD || kind == manifest::DUPLICATES;
}

namespace {

bool worth_listing_read(const manifest::Manifest& run, const run_summary::RunDigest& read) {
  // A copy run is listed even when it copied nothing. The other kinds need at least one move, a
  // failure or a record that is still open, which keeps runs without any effect out of the
  // history.
  if (run_kind(run) == manifest::ARCHIVE_BACKUP) return true;
  return read.moves > 0 || read.failures || run.is_open();
}

}  // namespace

// The digest gets an empty set of restored moves, so this answer does not consider whether the run
// has been undone; `listing` checks that separately.
bool worth_listing(const manifest::Manifest& run) { return worth_listing_read(run, run_summary::digest(run, {})); }

namespace {

// One listed run as a row shows it, from one reading of its record.
struct Listed {
  HistoryEntry entry;
  // Used for sorting only; it holds the smallest possible time when the file time could not be
  // read.
  fs::file_time_type written;
  QString title;
  std::optional<QString> problems;
  // Set only when files remain to be put back and no earlier undo is open, so it and `open_undo`
  // are never both true.
  bool undo_enabled = false;
  bool open_undo = false;
};

// The listed runs, newest record file first; `describe` fills what a row shows.
// `put_back`, when given, learns whether a run was left out because an undo put it back in full.
std::vector<Listed> listing(const run_summary::UndoLedger& ledger, bool describe, bool* put_back = nullptr) {
  std::vector<Listed> found;
  for (const std::string_view kind : LISTED) {
    for (const fs::path& path : manifest::list_manifests(kind)) {
      try {
        const manifest::Manifest run = manifest::Manifest::open(path);
        // The name pattern also matches longer kinds that begin with this one.
        if (run_kind(run) != kind) continue;
        // Everything below works from this one reading of the record.
        const RunFacts facts = facts_of(run, ledger);
        // Checked before the test for worth, so that a run put back in full is still reported
        // through `put_back` and the empty history can say why it is empty.
        if (ledger.undone(run, facts.read.remaining)) {
          if (put_back) *put_back = true;
          continue;
        }
        if (!worth_listing_read(run, facts.read)) continue;
        Listed listed{.entry = {std::string(kind), path}};
        std::error_code error;
        const fs::file_time_type written = fs::last_write_time(path, error);
        // A record whose time cannot be read sorts to the end instead of dropping out of the list.
        listed.written = error ? fs::file_time_type::min() : written;
        // Titles and problem lines are built only for display; `history_runs` needs just the kind
        // and the path.
        if (describe) {
          listed.title = title_of(run, facts);
          listed.problems = problems_of(run, facts);
          listed.open_undo = !facts.open_undos.empty();
          listed.undo_enabled = !listed.open_undo && facts.read.remaining > 0;
        }
        found.push_back(std::move(listed));
      } catch (const std::exception& e) {
        // One unreadable record costs only its own row, since the exception is caught inside the
        // loop over the files.
        logger().warning("run record " + path.filename().string() + " left out of the history: " + e.what());
      }
    }
  }
  // Newest file first: two runs of one second are named in start order, not in write order.
  std::stable_sort(found.begin(), found.end(), [](const Listed& a, const Listed& b) { return a.written > b.written; });
  return found;
}

}  // namespace

std::vector<HistoryEntry> history_runs() {
  const run_summary::UndoLedger ledger;
  std::vector<HistoryEntry> entries;
  for (Listed& listed : listing(ledger, false)) entries.push_back(std::move(listed.entry));
  return entries;
}

QString run_title(const manifest::Manifest& run) {
  // The ledger has to live through the whole statement below, because the facts point into it.
  const run_summary::UndoLedger ledger;
  return title_of(run, facts_of(run, ledger));
}

std::optional<QString> problems_text(const manifest::Manifest& run) {
  // A fresh ledger is built on each call, so undo runs recorded since the last one are taken into
  // account.
  const run_summary::UndoLedger ledger;
  return problems_of(run, facts_of(run, ledger));
}

OrganisePage::OrganisePage(QWidget* parent) : PageOf(parent) {
  // Must exist before the tasks are created, since every factory is handed this reporter.
  work_ = new kit::WorkReporter(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(theme::SPACE_LG, theme::SPACE_LG, theme::SPACE_LG, theme::SPACE_LG);
  column->setSpacing(theme::SPACE_MD);
  header_ = new kit::PageHeader(
      tx("Assistant"), tx("One task at a time, with everything it is about to do shown before it does any of it."),
      this, tx("Data management"));
  column->addWidget(header_);

  // The history card, the chooser's footer.
  auto* history = new kit::Card(QStringLiteral("quiet"));
  history->add(new kit::SectionHeader(tx("Runs"), history,
                                      tx("Every task that moves or copies a file writes a record of what it did."),
                                      QStringLiteral("subsection")));
  history_status_ = history->add(label(tx("Nothing has been moved yet."), "historyStatus", "caption", history));
  check_ = new QPushButton(tx("Check unfinished runs"), history);
  check_->setObjectName(QStringLiteral("historyCheck"));
  check_->setProperty("component", QStringLiteral("quiet-action"));
  check_->setToolTip(tx("Compares what an interrupted run recorded with what is on disk and brings the catalogue in "
                        "line. It never moves or deletes a file."));
  check_->hide();
  history->add(check_);
  history->body->setAlignment(check_, Qt::AlignLeft);
  rows_host_ = history->add(new QWidget(history));
  rows_ = new QVBoxLayout(rows_host_);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(theme::SPACE_SM);
  connect(check_, &QPushButton::clicked, this, &OrganisePage::check_runs);

  // One instance of every task this build has, in list order; a task it lacks has no card.
  const std::map<QString, TaskFactory> factories = task_factories();
  std::vector<TaskInfo> offered;
  for (const TaskInfo& info : task_list()) {
    const auto factory = factories.find(info.key);
    if (factory == factories.end()) continue;
    offered.push_back(info);
    // The list keeps the order of `task_list`, and `offered` is filled in step with it, so every
    // card has a task behind it.
    tasks_.emplace_back(info.key, factory->second(work_, nullptr));
  }

  stack_ = new QStackedWidget(this);
  chooser_ = new TaskChooser(offered, history, stack_);
  stack_->addWidget(chooser_);
  for (const auto& [key, task] : tasks_) {
    // Adding the task to the stack also gives it a parent, which from then on owns it.
    stack_->addWidget(task);
    connect(task, &AssistantTask::closed, this, &OrganisePage::show_chooser);
    connect(task, &AssistantTask::changed, this, [this] {
      // While an undo runs, `note_` holds its progress text, which a change made by another task
      // must not wipe.
      if (!undoing()) note_.clear();
      refresh_history();
      emit changed();
    });
    // The copy task's way to the Backup manager, when the task has one.
    if (task->metaObject()->indexOfSignal("backup_manager_requested()") >= 0) {
      connect(task, SIGNAL(backup_manager_requested()), this, SIGNAL(backup_manager_requested()));
    }
  }
  column->addWidget(stack_, 1);
  connect(chooser_, &TaskChooser::chosen, this, &OrganisePage::open_task);

  controller_ = new fileops::ReconcileController(this);
  connect(controller_, &fileops::ReconcileController::finished, this, &OrganisePage::on_checked);
  connect(controller_, &fileops::ReconcileController::failed, this, &OrganisePage::on_check_failed);
}

OrganisePage::~OrganisePage() {
  // Both workers are ended before the base class destructor deletes the page's children, so
  // neither can report to a page that is half gone.
  controller_->stop();
  join_undo();
}

AssistantTask* OrganisePage::task(const QString& key) const {
  for (const auto& [k, task] : tasks_) {
    if (k == key) return task;
  }
  // An unknown key gives null, which `open_task` and `plan_frame_scope` treat as a request to do
  // nothing.
  return nullptr;
}

AssistantTask* OrganisePage::current_task() const {
  // Null while the chooser is on show.
  return stack_->currentWidget() == chooser_ ? nullptr : qobject_cast<AssistantTask*>(stack_->currentWidget());
}

void OrganisePage::reload() {
  refresh_history();
  if (AssistantTask* shown = current_task()) shown->reload();
}

void OrganisePage::shutdown() {
  // The page's own background work ends first, then every task is told, including those never
  // opened.
  controller_->stop();
  join_undo();
  for (const auto& [key, task] : tasks_) task->shutdown();
}

void OrganisePage::open_task(const QString& key) {
  AssistantTask* chosen = task(key);
  if (!chosen) return;
  // The person moves on: the last undo's or check's outcome has been read.
  if (!undoing()) note_.clear();
  // The task reloads its data before it returns to its first step, so the step is entered with
  // current data, and it becomes visible only after both.
  chosen->reload();
  chosen->restart();
  stack_->setCurrentWidget(chosen);
}

void OrganisePage::show_chooser() {
  stack_->setCurrentWidget(chooser_);
  refresh_history();
}

void OrganisePage::plan_frame_scope(const QList<qint64>& frame_ids, const QString& label) {
  // The cast yields null both for a missing task and for one of another class, and the request is
  // then dropped.
  auto* tidy = qobject_cast<OrganiseTask*>(task(TASK_ORGANISE));
  if (!tidy) return;
  if (!undoing()) note_.clear();
  tidy->reload();
  stack_->setCurrentWidget(tidy);
  // The ids go into a set, so repeated frames count once. The task is already on show at this
  // point, and it is not restarted as `open_task` would do.
  tidy->plan_frame_scope(std::set<int64_t>(frame_ids.begin(), frame_ids.end()), label);
}

void OrganisePage::refresh_history() {
  while (QLayoutItem* item = rows_->takeAt(0)) {
    if (QWidget* widget = item->widget()) delete widget;
    delete item;
  }
  // One ledger serves all rows of this refresh, so the undo runs are not gathered anew for each
  // record.
  const run_summary::UndoLedger ledger;
  bool unfinished_undo = false;
  int count = 0;
  bool put_back = false;
  for (const Listed& listed : listing(ledger, true, &put_back)) {
    // A single open undo is enough to offer the check button below.
    unfinished_undo = unfinished_undo || listed.open_undo;
    auto* row = new QWidget(rows_host_);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(theme::SPACE_SM);
    auto* text = new QVBoxLayout;
    text->setSpacing(theme::SPACE_XS);
    text->addWidget(label(listed.title, "historyTitle", "body", row));
    if (listed.problems) text->addWidget(label(*listed.problems, "historyProblems", "caption", row));
    if (listed.entry.kind == manifest::ARCHIVE_BACKUP) {
      text->addWidget(label(tx("This task only copied files; originals stayed unchanged. No backup version was "
                               "created. You manage or delete the copied folders in the file manager."),
                            "historyWhy", "caption", row));
    }
    line->addLayout(text, 1);
    if (listed.entry.kind == manifest::ARCHIVE_BACKUP) {
      auto* open = new QPushButton(tx("Open the record"), row);
      open->setObjectName(QStringLiteral("historyRecord"));
      open->setProperty("component", QStringLiteral("quiet-action"));
      // The path is captured by value because `listed` ends with the loop, long before a click.
      connect(open, &QPushButton::clicked, this, [this, path = listed.entry.path] { open_record(path); });
      line->addWidget(open, 0, Qt::AlignTop);
    }
    if (undoable_kind(listed.entry.kind)) {
      auto* undo = new QPushButton(tx("Undo"), row);
      undo->setObjectName(QStringLiteral("historyUndo"));
      undo->setProperty("component", QStringLiteral("quiet-action"));
      // No second undo can be started from any row while one is running.
      undo->setEnabled(listed.undo_enabled && !undoing());
      connect(undo, &QPushButton::clicked, this, [this, entry = listed.entry] { undo_run(entry); });
      line->addWidget(undo, 0, Qt::AlignTop);
    }
    rows_->addWidget(row);
    ++count;
  }
  rows_->addStretch(1);
  // A note about a running or finished action comes first. The standard texts appear only in an
  // empty history, and they distinguish one that was undone in full from one without any runs;
  // with rows and no note the label is hidden.
  QString status = note_;
  if (status.isEmpty() && count == 0) {
    status = put_back ? tx("Every recorded run has been put back; there is nothing left to undo.")
                      : tx("Nothing has been moved yet.");
  }
  history_status_->setText(status);
  history_status_->setVisible(!status.isEmpty());
  // Offered for an undo that stopped halfway, or when the reconciliation reports that a person is
  // needed.
  check_->setVisible(unfinished_undo || reconcile::needs_a_person());
}

// Reopens the record on the worker's thread and undoes it inside one session scope. The outcome is
// emitted after that scope has returned.
void UndoWorker::run() {
  int current = 0;
  try {
    const manifest::Manifest run = manifest::Manifest::open(entry_.path);
    const durable_run::OnRestored landed = [this, &current](const manifest::MoveRecord& back) {
      // Counted up before the emit, so the first restored file reports 1 out of `total_`.
      emit progress(++current, total_, from(destination::text_path(back.source).filename().string()));
    };
    const run_summary::UndoResult result = db::session_scope([&](db::Session& session) {
      if (entry_.kind == manifest::OFFLOAD) return offload::undo(session, run, landed);
      if (entry_.kind == manifest::DUPLICATES) return duplicates::undo(session, run, landed);
      // The organise kind is the remaining case: the Undo button exists only for the three
      // undoable kinds, and the other two are handled above.
      return organizer::undo(session, run, landed);
    });
    emit finished(result.restored, result.failed,
                  result.failed > 0 && result.record ? from(result.record->filename().string()) : QString());
  } catch (const std::exception& e) {
    logger().warning("undo of " + entry_.path.filename().string() + " failed: " + e.what());
    emit failed(fileops::describe_error(e));
  }
}

void OrganisePage::undo_run(const HistoryEntry& entry) {
  if (undoing()) return;
  std::optional<manifest::Manifest> run;
  try {
    run.emplace(manifest::Manifest::open(entry.path));
    // The row may be older than the record, so open undos are looked up again. If there is one,
    // the refreshed row shows it and nothing is started.
    if (!run_summary::unfinished_undos(*run).empty()) {
      refresh_history();
      return;
    }
  } catch (const std::exception& e) {
    logger().warning("undo of " + entry.path.filename().string() + " could not read the record: " + e.what());
    note(fileops::describe_error(e));
    return;
  }
  // Counted from the record as it is now. The same number appears in the question and serves as
  // the total for the progress.
  const auto count = static_cast<int64_t>(run_summary::remaining_moves(*run).size());
  QMessageBox box(QMessageBox::Question, tx("Undo"),
                  tx("Put %1 back where they came from?").arg(from(plurals::files(count))),
                  QMessageBox::Yes | QMessageBox::No, this);
  // Pressing Enter by reflex leaves the files where they are.
  box.setDefaultButton(QMessageBox::No);
  box.setTextFormat(Qt::PlainText);
  if (kit::exec_message_box(box) != box.button(QMessageBox::Yes)) return;

  // Thousands of files take a while: the undo runs on its own thread as a move does, and the
  // window goes on answering meanwhile.
  undo_name_ = from(entry.path.filename().string());
  QThread* thread = workers::create_thread(this, QStringLiteral("organise-undo"));
  undo_thread_ = thread;
  auto* worker = new UndoWorker(entry, static_cast<int>(count));
  // All connections are made before the worker starts, so not even the first progress or an
  // immediate failure is missed.
  connect(worker, &UndoWorker::progress, work_, &kit::WorkReporter::progress);
  connect(worker, &UndoWorker::finished, this, &OrganisePage::on_undone);
  connect(worker, &UndoWorker::failed, this, &OrganisePage::on_undo_failed);
  emit work_->started(tx("Putting files back…"), static_cast<int>(count));
  note(tx("Putting %1 back…").arg(from(plurals::files(count))));
  workers::start_worker(thread, worker, &UndoWorker::run);
}

void OrganisePage::open_record(const fs::path& record) const {
  const QString file = from(record.string());
  // A set `opener_` replaces the desktop's own handling of the file.
  if (opener_) {
    opener_(file);
  } else {
    QDesktopServices::openUrl(QUrl::fromLocalFile(file));
  }
}

void OrganisePage::join_undo() { end_thread(undo_thread_); }

void OrganisePage::on_undone(qint64 restored, qint64 failed, const QString& record) {
  // The thread is ended before the history is rebuilt and the outcome is announced, so receivers
  // no longer find the undo under way.
  join_undo();
  // `%n` takes the restored files and `%1` the failed ones: 5 and 1 read as 5 restored and 1 that
  // could not be.
  QString outcome = tx("%n files restored, %1 could not be.", restored).arg(number(failed));
  if (!record.isEmpty()) outcome += QLatin1Char(' ') + tx("%1 names each one and why.").arg(record);
  note(outcome);
  emit work_->finished(outcome);
  emit changed();
}

void OrganisePage::on_undo_failed(const QString& text) {
  join_undo();
  note(text);
  emit work_->finished(text);
}

void OrganisePage::note(const QString& text) {
  // Stored first, because the refresh reads `note_` to fill the status line.
  note_ = text;
  refresh_history();
}

void OrganisePage::check_runs() {
  if (controller_->busy()) return;
  // Stays disabled until `on_checked` or `on_check_failed` enables it again; both have to do so.
  check_->setEnabled(false);
  // Written before the start, so that the outcome replaces this text and not the other way round.
  note(tx("Checking the unfinished runs\u2026"));
  controller_->start();
}

void OrganisePage::on_checked(const reconcile::Report& report) {
  check_->setEnabled(true);
  // No settled message means an empty text, which the next line replaces. Runs that are still open
  // are appended as a separate paragraph in either case.
  QString text = fileops::settled_message(report).value_or(QString());
  if (text.isEmpty()) text = tx("Nothing was found that needed settling.");
  if (!report.open.empty()) text += QStringLiteral("\n\n") + fileops::attention_text(report);
  note(text);
  // Listeners are told only when the check altered something; a check without effect causes no
  // reload elsewhere.
  if (report.changed()) emit changed();
}

void OrganisePage::on_check_failed(const QString& error) {
  check_->setEnabled(true);
  note(tx("The unfinished runs could not be checked: %1").arg(error));
}

void add_organise_workspace(window::Workspaces& workspaces) {
  // Only the recipe is registered here. The page, with all its tasks, is built when the workspace
  // calls it, and belongs to the given parent.
  workspaces.add(window::Section::ORGANISE, [](const window::PageContext& /*context*/, QWidget* parent) -> window::Page* {
    return new OrganisePage(parent);
  });
}

}  // namespace corvane::ui::assistant
