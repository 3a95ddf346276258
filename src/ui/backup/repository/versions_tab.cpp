/*
 * Renders the workspace's backup runs as a paged list of cards, either the live versions or the
 * trash, and starts the flows behind their buttons. Each rebuild reads the page's current
 * workspace snapshot, filters it by the trash switch, cuts out one page and derives every card's
 * chip, hint and buttons from the run's status. Some buttons emit a signal with the run id, others
 * run a flow here. Such a flow hands slow work to the page as a task returning std::any, and its
 * done callback unpacks the result to show a dialog, start the next step or update the workspace.
 * Flows that change stored files first compute a plan or preview, show it for review, and continue
 * on acceptance.
 */
#include "ui/backup/repository/versions_tab.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <any>
#include <filesystem>
#include <future>
#include <memory>
#include <utility>

#include "db/session.hpp"
#include "domain/backup/helper/devices.hpp"
#include "domain/backup/helper/io.hpp"
#include "domain/backup/maintenance/leftovers.hpp"
#include "domain/backup/maintenance/retention.hpp"
#include "domain/backup/records/history.hpp"
#include "domain/backup/records/log.hpp"
#include "domain/backup/repository/repository.hpp"
#include "domain/backup/repository/trash.hpp"
#include "domain/backup/repository/verify.hpp"
#include "domain/backup/schedule/tasks.hpp"
#include "domain/text/quantities.hpp"
#include "ui/backup/manager_page.hpp"
#include "ui/backup/records/activity.hpp"
#include "ui/backup/records/recovery_history.hpp"
#include "ui/backup/records/report_dialog.hpp"
#include "ui/backup/repository/recovery_dialogs.hpp"
#include "ui/backup/repository/review_dialogs.hpp"
#include "ui/backup/worker.hpp"
#include "ui/kit/dialogs.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/states.hpp"
#include "ui/kit/text.hpp"
#include "ui/theme/palette.hpp"
#include "util/error.hpp"

namespace corvane::ui::backup {
namespace {

namespace fs = std::filesystem;
using record_json::member;
using Stop = std::shared_ptr<const task_adapters::StopEvent>;
using Run = backup_workspace::Run;

// Must stay equal to the context written in the QT_TRANSLATE_NOOP entries below: those mark the
// text for extraction, while the lookup happens later through t() with this constant. A mismatch
// would leave the labels untranslated.
constexpr const char* CONTEXT = "VersionsTab";

QString t(const char* text) { return QCoreApplication::translate(CONTEXT, text); }
QString q(const std::string& text) { return QString::fromStdString(text); }

// Fills named placeholders, so a translation may reorder them freely. Pairs are applied one after
// another: "Page {page} of {total}" with page 2 and total 3 becomes "Page 2 of {total}" and then
// "Page 2 of 3". A name absent from the pattern changes nothing.
QString fill(QString pattern, std::initializer_list<std::pair<const char*, QString>> values) {
  for (const auto& [name, value] : values) pattern.replace(QLatin1Char('{') + QLatin1String(name) + QLatin1Char('}'), value);
  return pattern;
}

// Holds untranslated source text. The table is constant data that exists before a translator is
// installed, so label_of() and description_of() translate at the moment of use.
struct Action {
  const char* key;
  const char* label;
  const char* description;
};

// The first entry doubles as the fallback of action(), so its position matters. The order of the
// others has no effect, because buttons and menu entries are placed by version_actions().
constexpr Action ACTIONS[] = {
    {"recover", QT_TRANSLATE_NOOP("VersionsTab", "Recover…"),
     QT_TRANSLATE_NOOP("VersionsTab", "Copies the files you select from this version into a folder you choose. A "
                                      "different file that already exists is never overwritten.")},
    {"check", QT_TRANSLATE_NOOP("VersionsTab", "Check integrity"),
     QT_TRANSLATE_NOOP("VersionsTab", "Reads every file of this version from the backup and compares its checksum. "
                                      "Slow for large archives, but the only way to find silent damage. Changes "
                                      "nothing.")},
    {"retry", QT_TRANSLATE_NOOP("VersionsTab", "Retry backup…"),
     QT_TRANSLATE_NOOP("VersionsTab", "Repeats this failed or stopped run as a new version. Files already copied and "
                                      "verified are reused. You review the file list first.")},
    {"report", QT_TRANSLATE_NOOP("VersionsTab", "Report…"),
     QT_TRANSLATE_NOOP("VersionsTab", "Shows what this run did: files, timings and errors. Uses local records only; "
                                      "no drive is accessed.")},
    {"test", QT_TRANSLATE_NOOP("VersionsTab", "Recovery test…"),
     QT_TRANSLATE_NOOP("VersionsTab", "Restores a sample or all files of this version into a new folder and checks "
                                      "that they can be read. Nothing existing is overwritten; the test files stay on "
                                      "disk.")},
    {"catalogue", QT_TRANSLATE_NOOP("VersionsTab", "Restore catalogue…"),
     QT_TRANSLATE_NOOP("VersionsTab", "Replaces the CORVANE catalogue (database) with the one saved in this version. "
                                      "The current database is kept as a copy and CORVANE restarts.")},
    {"protect", QT_TRANSLATE_NOOP("VersionsTab", "Protect version…"),
     QT_TRANSLATE_NOOP("VersionsTab", "Keeps this version from being deleted, by you or by retention rules, until you "
                                      "remove the protection. You confirm before anything changes.")},
    {"delete", QT_TRANSLATE_NOOP("VersionsTab", "Move to trash…"),
     QT_TRANSLATE_NOOP("VersionsTab", "Moves this version to the CORVANE trash after a review. It keeps using "
                                      "storage until you clean up, can be restored, and never touches your "
                                      "originals.")},
};

const Action& action(std::string_view key) {
  for (const Action& entry : ACTIONS) {
    // The string_view operand makes this a comparison of characters, not of pointers, so a key
    // built at run time matches as well.
    if (entry.key == key) return entry;
  }
  // A mistyped key does not fail: it yields the label and description of "recover". Check the
  // spelling against the table when adding a button.
  return ACTIONS[0];
}
QString label_of(std::string_view key) { return t(action(key).label); }
QString description_of(std::string_view key) { return t(action(key).description); }

// A version whose permanent cleanup was cut short still belongs to the trash view. "purged" is a
// different status, which matches neither this test nor the list built by shown_runs().
bool in_trash(const Run& run) { return run.status == "deleted" || run.status == "purging"; }
// Decides the button layout in version_actions(): these versions lead with a retry, while the rest
// lead with recovery and an integrity check.
bool retry_version(const Run& run) {
  return run.status == "failed" || run.status == "stopped" || run.status == "incomplete";
}

QString start_time(const Run& run) { return local_time(Json(run.started_at)); }

// A page operation whose task needs the operation's stop event, which exists only once the
// operation started: the task waits for it, the page hands it over right after starting.
bool run_operation(BackupManagerPage* page, const QString& title,
                   std::function<std::any(WorkerProgress&, const Stop&)> task, BackupManagerPage::Done done,
                   bool monitor = false, const QString& subject = {}, bool preview = false) {
  // The task blocks in stop.get() until the promise is filled. A shared_future is used because the
  // lambda is stored in a std::function, which needs a copyable callable, and a plain future can
  // only be moved.
  auto handover = std::make_shared<std::promise<Stop>>();
  std::shared_future<Stop> stop = handover->get_future().share();
  const bool started = page->start(
      title, [task = std::move(task), stop](WorkerProgress& progress) { return task(progress, stop.get()); },
      std::move(done), monitor, subject, preview);
  // The stop event is read after start() has accepted the operation, since before that the page
  // has none for it. When start() refuses, the task does not run, so nobody waits on the unfilled
  // promise.
  if (started) handover->set_value(page->stop_event());
  return started;
}

}  // namespace

// The page is also the QObject parent, so it owns this object and the raw page_ pointer stays
// valid while the tab exists.
VersionsTab::VersionsTab(BackupManagerPage* page) : QObject(page), page_(page) {}

// Maps a run to the word and tone of its status chip. The first match wins, so the order is a
// ranking: trash and running states come first, then damage from the last check, then the run's
// own outcome. A "complete" run with recorded damage therefore reads "Damage found", not
// "Complete".
VersionsTab::State VersionsTab::state(const Run& run) {
  const std::string& status = run.status;
  if (status == "purging") return {t("Cleanup interrupted"), QStringLiteral("warning")};
  if (status == "deleted") return {t("In trash"), QStringLiteral("neutral")};
  if (status == "running") {
    // The stored status alone cannot tell a working run from one that died, because both say
    // "running". The live flag separates them.
    return run.live ? State{t("Running"), QStringLiteral("accent")} : State{t("Interrupted"), QStringLiteral("warning")};
  }
  // What the last check found stays on the card until a check passes again.
  if (const auto found = backup_verify::damage(run.check_status, run.check_error)) {
    // An ended check could not finish and proves nothing about the files, so it gets a warning.
    // Otherwise the check did find damage, which is shown as danger.
    return found->ended ? State{t("Check failed"), QStringLiteral("warning")}
                        : State{t("Damage found"), QStringLiteral("danger")};
  }
  if (status == "failed") return {t("Failed"), QStringLiteral("danger")};
  if (status == "stopped") return {t("Stopped"), QStringLiteral("warning")};
  if (status == "incomplete") return {t("Incomplete"), QStringLiteral("warning")};
  // Catches a run whose status is not a failure but which still recorded an error. It has to
  // precede the "imported" and "complete" tests, or such a run would be shown as good.
  if (run.error && !run.error->empty()) return {t("Needs attention"), QStringLiteral("danger")};
  if (status == "imported") {
    return run.verified_at ? State{t("Verified"), QStringLiteral("good")}
                           : State{t("Imported · not checked yet"), QStringLiteral("accent")};
  }
  if (status == "complete") return {t("Complete"), QStringLiteral("good")};
  return {t("Unknown"), QStringLiteral("neutral")};
}

// Gives the advice line for a card, or nothing when there is nothing to act on. Trash and live
// runs are settled first, then recorded damage, then failures and errors, and last an import that
// has not been verified.
std::optional<QString> VersionsTab::run_hint(const Run& run) {
  if (run.status == "purging") {
    return t("Permanent cleanup was interrupted. Continue it with Free up space → Storage and trash cleanup.");
  }
  if (run.status == "deleted") return t("Storage is retained. Restore this version to use it again.");
  // Only a live run leaves here. An interrupted one goes on, so that it can receive damage or
  // failure advice below.
  if (run.status == "running" && run.live) return std::nullopt;
  if (const auto found = backup_verify::damage(run.check_status, run.check_error)) {
    if (found->ended) {
      return t("The last integrity check could not finish. Check integrity again once the destination can be "
               "read.");
    }
    // The sentences are collected separately because file damage and catalogue damage can occur
    // alone or together. With 3 bad files and a damaged catalogue the hint has three sentences;
    // with catalogue damage alone it has two.
    QStringList sentences;
    if (found->files > 0) {
      sentences << QCoreApplication::translate(CONTEXT, "The last integrity check found %n damaged or missing files.",
                                               nullptr, static_cast<int>(found->files));
    }
    if (found->catalogue) sentences << t("The catalogue copy of this version is damaged.");
    sentences << t("Recover what you need from an intact version, and check this one again after repairing the "
                   "destination.");
    return sentences.join(QLatin1Char(' '));
  }
  // A run still marked running without its live record was cut short: advise as for a failure.
  const std::string status = run.status == "running" ? std::string("failed") : run.status;
  // An error that is present but empty counts as no error, the same rule state() uses, so chip and
  // hint agree on it.
  const bool has_error = run.error && !run.error->empty();
  if (status == "failed" || status == "stopped" || status == "incomplete" || has_error) {
    // The advice function takes a report-like Json object, so just the two facts it needs here are
    // packed, with an explicit null when no error text exists.
    Json facts = Json::object();
    facts["status"] = status;
    facts["error"] = has_error ? Json(*run.error) : Json(nullptr);
    return report_advice(backup_reports::advice(facts));
  }
  if (run.status == "imported" && !run.verified_at) {
    return t("Not checked since it was imported. Check integrity once to confirm it is intact.");
  }
  return std::nullopt;
}

// Builds the one-line summary of a recovery test from its stored Json record. Fields are checked
// before they are converted, so an incomplete record still gives a readable line instead of an
// exception.
QString VersionsTab::test_line(const Json& test) {
  const Json& mode = member(test, "mode");
  const Json& status = member(test, "status");
  const std::string stored = status.is_string() ? status.get<std::string>() : std::string();
  // Starts from the raw stored word, so a status not listed below is displayed as it is rather
  // than hidden.
  QString state = q(stored);
  if (stored == "complete") state = t("Complete");
  if (stored == "failed") state = t("Failed");
  if (stored == "stopped") state = t("Stopped");
  // A test record still marked running is presented as interrupted, because a stored record has no
  // live flag to consult here.
  if (stored == "running") state = t("Interrupted");
  const auto count = [&](const char* key) {
    const Json& value = member(test, key);
    // A missing or non-integer count is shown as 0, since get<int64_t>() would throw on a value of
    // an unsuitable type.
    return QString::number(value.is_number_integer() ? value.get<int64_t>() : 0);
  };
  return fill(t("Last recovery test: {date} · {scope} {selected}/{total} · {state}"),
              {{"date", local_time(member(test, "started_at"))},
               {"scope", mode == "full" ? t("Full test") : t("Sample")},
               {"selected", count("selected_files")},
               {"total", count("total_files")},
               {"state", state}});
}

// Returns copies of the runs for the selected view, in workspace order. Paging offsets index into
// this filtered list, not into the workspace.
std::vector<Run> VersionsTab::shown_runs() const {
  std::vector<Run> shown;
  for (const Run& run : page_->workspace().runs) {
    // Purged runs appear in neither view. Without this line they would be listed among the live
    // versions, because in_trash() is false for them.
    if (run.status == "purged") continue;
    if (in_trash(run) == trash_view_) shown.push_back(run);
  }
  return shown;
}

// The offset returns to zero before the redraw because the two views have different lengths, and a
// position in one means nothing in the other.
void VersionsTab::set_trash_view(bool trash) {
  trash_view_ = trash;
  history_offset_ = 0;
  show_history();
}

// The step counts runs, not pages, and may be negative. Only the lower bound is enforced here;
// show_history() knows the filtered count and handles an offset past the end.
void VersionsTab::page(int64_t step) {
  history_offset_ = std::max<int64_t>(0, history_offset_ + step);
  show_history();
}

// Empties the tab before a rebuild. The member pointers are reset first because they refer to
// widgets about to be deleted, and some, such as the paging buttons, are not created in every
// rebuild.
void VersionsTab::clear() {
  view = nullptr;
  free_space = nullptr;
  caption = nullptr;
  page_caption = nullptr;
  newer = nullptr;
  older = nullptr;
  cards.clear();
  QVBoxLayout* body = page_->versions_body;
  // takeAt() passes ownership of the layout item to the caller, hence the delete below. Deleting
  // an item does not delete its widget, which is handled separately; a stretch has no widget at
  // all.
  while (QLayoutItem* item = body->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      // Deletion is deferred because this often runs inside a click handler of a widget in this
      // very tree, for example "Older backups". Destroying the sender during its own signal would
      // crash. Hiding it first keeps the old cards from showing until the event loop removes them.
      widget->deleteLater();
    }
    delete item;
  }
}

// Rebuilds the whole tab from the page's current workspace: toolbar, caption, optional paging row,
// then one card for each run on the page. Nothing is updated in place, so pointers to earlier
// cards or buttons must not be kept across a call.
void VersionsTab::show_history() {
  clear();
  // Built apart and shown once, so the window lays the whole page of cards out in one pass.
  auto* host = new QWidget;
  auto* body = new QVBoxLayout(host);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(page_->versions_body->spacing());
  // Counted over all runs, not the filtered list, so the switch shows the trash size in both
  // views.
  int64_t trashed = 0;
  for (const Run& run : page_->workspace().runs) trashed += in_trash(run) ? 1 : 0;

  auto* toolbar = new QWidget(host);
  auto* row = new QHBoxLayout(toolbar);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(theme::SPACE_SM);
  // The initial index is given to the constructor and the signal is connected afterwards. Setting
  // the starting view can therefore not trigger set_trash_view() and another rebuild from within
  // this one.
  view = new kit::Choice({t("Backup versions"), fill(t("Trash ({count})"), {{"count", QString::number(trashed)}})},
                         trash_view_ ? 1 : 0, toolbar);
  connect(view, &kit::Choice::changed, this, [this](int index) { set_trash_view(index == 1); });
  row->addWidget(view);
  row->addStretch(1);
  free_space = new kit::MoreButton({}, toolbar);
  free_space->setText(t("Free up space"));
  free_space->setAccessibleName(t("Free up space"));
  explain(free_space, t("Removes versions from the trash permanently, or temporary files left by interrupted copies. "
                        "Each step shows a review first."));
  free_space->add(
      t("Storage and trash cleanup…"), [this] { emit storage_cleanup_requested(); },
      t("Shows how much space versions, trash and shared files use on one destination. Permanent deletion is a "
        "separate, confirmed step."));
  free_space->add(
      t("Leftover copy fragments…"), [this] { emit scratch_cleanup_requested(); },
      t("Finds temporary files that interrupted copies left on a backup destination and lists them. Nothing is "
        "deleted until you review the list and confirm."));
  free_space->add(
      t("Finish interrupted versions…"), [this] { emit settle_requested(); },
      t("Finds stopped or interrupted versions whose inventory on a backup destination still says running, and "
        "records their outcome after your review. Nothing is deleted."));
  row->addWidget(free_space);
  body->addWidget(toolbar);

  caption = kit::label(trash_view_ ? t("Versions in the trash still use storage and can be restored. Free up space "
                                       "deletes them permanently, after a review.")
                                   : t("Each backup run creates a version. Recover files from a version, or check "
                                       "that it is still intact."),
                       QStringLiteral("caption"));
  body->addWidget(caption);

  const std::vector<Run> runs = shown_runs();
  const auto count = static_cast<int64_t>(runs.size());
  if (runs.empty()) {
    body->addWidget(new kit::EmptyState(trash_view_ ? t("The trash is empty.") : t("Your backup history will appear here."),
                                        {}, host));
  }
  // The list may have shrunk since the offset was set, for instance after versions moved to the
  // trash. Going back to the first page avoids an empty one. An empty list also ends at offset 0,
  // so the card loop does not run.
  if (history_offset_ >= count) history_offset_ = 0;
  if (count > PAGE_SIZE) {
    auto* paging = new QWidget(host);
    auto* line = new QHBoxLayout(paging);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(theme::SPACE_SM);
    // The offset counts runs, so dividing gives the page number, and the total is rounded up. If
    // PAGE_SIZE were 10, offset 20 with 25 runs would give 20 / 10 + 1 = 3 and (25 + 9) / 10 = 3,
    // so "Page 3 of 3".
    page_caption = kit::label(fill(t("Page {page} of {total}"),
                                   {{"page", QString::number(history_offset_ / PAGE_SIZE + 1)},
                                    {"total", QString::number((count + PAGE_SIZE - 1) / PAGE_SIZE)}}),
                              QStringLiteral("caption"));
    line->addWidget(page_caption, 1);
    newer = new QPushButton(t("Newer backups"), paging);
    newer->setEnabled(history_offset_ > 0);
    connect(newer, &QPushButton::clicked, this, [this] { page(-PAGE_SIZE); });
    line->addWidget(newer);
    older = new QPushButton(t("Older backups"), paging);
    // Enabled while at least one run lies beyond this page. With a page size of 10, offset 10 and
    // 20 runs, 20 < 20 is false and the button is off.
    older->setEnabled(history_offset_ + PAGE_SIZE < count);
    connect(older, &QPushButton::clicked, this, [this] { page(PAGE_SIZE); });
    line->addWidget(older);
    body->addWidget(paging);
  }
  // The last page may be partly filled, so the end is capped at the count to keep the index inside
  // the vector.
  const int64_t end = std::min(count, history_offset_ + PAGE_SIZE);
  for (int64_t index = history_offset_; index < end; ++index) {
    body->addWidget(version_card(runs[static_cast<size_t>(index)], host));
  }
  // The host was created without a parent; adding it to this layout gives it one and with it an
  // owner. The stretch after it keeps a short list at the top.
  page_->versions_body->addWidget(host);
  page_->versions_body->addStretch(1);
}

// Builds one card. The run belongs to a vector local to show_history(), which is gone by the time
// a button is pressed, so every click handler must capture the run or its id by value.
QWidget* VersionsTab::version_card(const Run& run, QWidget* parent) {
  auto* card = new kit::Card(QStringLiteral("true"), parent, theme::SPACE_LG, theme::SPACE_SM);
  cards.push_back(card);
  auto* header = new QHBoxLayout;
  header->setSpacing(theme::SPACE_MD);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(theme::SPACE_XS);
  titles->addWidget(kit::label(q(run.name), QStringLiteral("lead")));
  // Two substitutions happen in turn: translate() resolves %n with the plural form for the file
  // count, then fill() inserts the date and size.
  titles->addWidget(kit::label(fill(QCoreApplication::translate(CONTEXT, "{date} · %n files · {size}", nullptr,
                                                                 static_cast<int>(run.file_count)),
                                    {{"date", start_time(run)}, {"size", q(quantities::format_bytes(run.size_bytes))}}),
                               QStringLiteral("caption")));
  if (run.verified_at) {
    titles->addWidget(kit::label(fill(t("Checksums last confirmed: {date}"), {{"date", local_time(Json(*run.verified_at))}}),
                                 QStringLiteral("caption")));
  }
  header->addLayout(titles, 1);
  if (run.protected_) {
    header->addWidget(new kit::StatusChip(t("Protected from deletion"), QStringLiteral("accent"), card), 0, Qt::AlignTop);
  }
  const State shown = state(run);
  header->addWidget(new kit::StatusChip(shown.word, shown.tone, card), 0, Qt::AlignTop);
  card->body->addLayout(header);

  if (const auto hint = run_hint(run)) {
    // The hint repeats the chip's colour only when something needs attention. Neutral, accent and
    // good states leave the text in its default colour.
    const bool toned = shown.tone == QLatin1String("warning") || shown.tone == QLatin1String("danger");
    QLabel* line = kit::label(*hint, QStringLiteral("caption"), toned ? shown.tone : QString());
    line->setObjectName(QStringLiteral("hint"));
    // The tooltip shows the raw error behind the hint. A recorded check error goes first when the
    // hint is about damage; if the damage has no error text, the run's own error is used instead.
    if (backup_verify::damage(run.check_status, run.check_error) && run.check_error && !run.check_error->empty()) {
      line->setToolTip(kit::plain_tooltip(q(*run.check_error)));
    } else if (run.error && !run.error->empty()) {
      line->setToolTip(kit::plain_tooltip(q(*run.error)));
    }
    card->add(line);
  }
  const auto& tests = page_->workspace().latest_tests;
  if (const auto found = tests.find(run.id); found != tests.end()) {
    card->add(kit::label(test_line(found->second), QStringLiteral("caption")));
  }
  version_actions(card, run);
  return card;
}

// Adds the button row and the "more" menu. Controls that need the destination and those that edit
// the catalogue are collected in separate lists and given to the page at the end, as it binds the
// two kinds differently.
void VersionsTab::version_actions(kit::Card* card, const Run& run) {
  // Without a runtime no bindings are made, and the buttons keep the enabled state they are given
  // here.
  const bool bound = page_->runtime() != nullptr;
  auto* row = new QHBoxLayout;
  row->setSpacing(theme::SPACE_SM);
  // Returns the new button so that callers can add it to a target list. Capturing by reference is
  // fine because this helper is used only during the call; the flow passed in outlives it and must
  // own its data.
  const auto button = [&](std::string_view key, std::function<void()> flow, bool primary = false) {
    auto* pressed = new QPushButton(label_of(key), card);
    explain(pressed, description_of(key));
    if (primary) pressed->setProperty("component", "primary-action");
    connect(pressed, &QPushButton::clicked, this, std::move(flow));
    row->addWidget(pressed);
    return pressed;
  };
  const QString id = q(run.id);
  const auto report = [this, run] { session_details(run); };

  // Trash cards offer just restore and report, and return early, so none of the recovery, check or
  // protection actions below can appear on them.
  if (in_trash(run)) {
    auto* restore = new QPushButton(t("Restore from trash…"), card);
    explain(restore, t("Shows what moves back, then returns this version to the version list. Nothing is "
                       "overwritten."));
    restore->setProperty("component", "primary-action");
    // A partly purged version cannot be restored. Its button is disabled here and also left out of
    // the binding below, so the page is not given control over it.
    restore->setEnabled(run.status != "purging");
    connect(restore, &QPushButton::clicked, this, [this, run] { restore_trash(run); });
    row->addWidget(restore);
    button("report", report);
    row->addStretch(1);
    card->body->addLayout(row);
    if (bound && run.status != "purging") page_->bind_catalogue_edits(card, {restore}, false);
    return;
  }

  std::vector<QObject*> io_targets;
  std::vector<QObject*> edit_targets;
  // Retryable versions put "retry" first and "report" beside it, moving recover and check into the
  // menu. For other versions recover and check are the visible buttons and the report moves to the
  // menu, so each action appears once.
  const bool retry = retry_version(run);
  if (retry) {
    io_targets.push_back(button("retry", [this, id] { emit retry_requested(id); }, true));
    button("report", report);
  } else {
    io_targets.push_back(button("recover", [this, id] { emit recover_requested(id); }, true));
    io_targets.push_back(button("check", [this, id] { emit check_requested(id); }));
  }
  row->addStretch(1);
  auto* more = new kit::MoreButton(q(run.name) + QStringLiteral(" · ") + start_time(run), card);
  if (retry) {
    io_targets.push_back(more->add(label_of("recover"), [this, id] { emit recover_requested(id); }, description_of("recover")));
    io_targets.push_back(more->add(label_of("check"), [this, id] { emit check_requested(id); }, description_of("check")));
  } else {
    // The report is in neither target list, because it reads local records and needs no
    // destination.
    more->add(label_of("report"), report, description_of("report"));
  }
  // Recovery tests are offered for finished or imported versions, not for running or retryable
  // ones.
  if (run.status == "complete" || run.status == "imported") {
    io_targets.push_back(more->add(label_of("test"), [this, run] { test_recovery(run); }, description_of("test")));
  }
  edit_targets.push_back(
      more->add(label_of("catalogue"), [this, id] { emit catalogue_requested(id); }, description_of("catalogue")));
  edit_targets.push_back(run.protected_
                             ? more->add(t("Remove protection…"), [this, run] { protect_run(run); },
                                         t("Allows this version to be deleted again by you or by retention rules. "
                                           "You confirm before anything changes."))
                             : more->add(label_of("protect"), [this, run] { protect_run(run); }, description_of("protect")));
  more->separator();
  // A protected version keeps the entry visible but disabled, with a description that says what to
  // do first. It is also not added to the edit targets, so its state is fixed by the protection
  // flag alone.
  QAction* trash = more->add(
      label_of("delete"), [this, run] { trash_run(run); },
      run.protected_ ? t("This version is protected. Remove its protection first, then move it to the trash.")
                     : description_of("delete"),
      !run.protected_);
  if (!run.protected_) edit_targets.push_back(trash);
  row->addWidget(more);
  card->body->addLayout(row);
  if (bound) {
    // The run's root goes along with the io targets, since their availability concerns that
    // destination. Catalogue edits are bound without one.
    page_->bind_io_actions(card, io_targets, false, run.root);
    page_->bind_catalogue_edits(card, edit_targets, false);
  }
}

// ---- reports and folders ----

void VersionsTab::show_report(const QString& run_id) {
  // Callers know just the id, so the run is searched for in the workspace.
  for (const Run& run : page_->workspace().runs) {
    if (q(run.id) == run_id) {
      session_details(run);
      return;
    }
  }
  // A run no longer in the workspace can still have a stored report. An otherwise blank Run is
  // enough because session_details() uses nothing but the id.
  Run unknown;
  unknown.id = run_id.toStdString();
  session_details(unknown);
}

void VersionsTab::show_test_report(const QString& run_id) { recovery_details(run_id); }

// Loads the report in a task and opens the dialog in the done callback, since widgets may be used
// only on the GUI thread. The pointer form of any_cast gives null on an unexpected type instead of
// throwing.
void VersionsTab::session_details(const Run& run) {
  page_->start(
      t("Opening local session report…"),
      [id = run.id](WorkerProgress&) { return std::any(backup_reports::load(id)); },
      [this](const std::any& result) {
        if (const auto* report = std::any_cast<Json>(&result)) show_report_dialog(*report);
      });
}

// Works like session_details(), but the id names a recovery record and the report comes from the
// recovery history.
void VersionsTab::recovery_details(const QString& recovery_id) {
  page_->start(
      t("Opening local session report…"),
      [id = recovery_id.toStdString()](WorkerProgress&) { return std::any(backup_history::report(id)); },
      [this](const std::any& result) {
        if (const auto* report = std::any_cast<Json>(&result)) show_report_dialog(*report);
      });
}

// The dialog lives on the stack for the length of the modal call. An export request arrives while
// it is still open, and export_report() copies what it needs into its task.
void VersionsTab::show_report_dialog(const Json& report) {
  BackupReportDialog dialog(report, page_);
  connect(&dialog, &BackupReportDialog::export_requested, this,
          [this](const Json& shown, const backup_reports::Labels& labels, const QString& filename) {
            export_report(shown, labels, filename);
          });
  kit::exec_dialog(dialog);
}

void VersionsTab::export_report(const Json& report, const backup_reports::Labels& labels, const QString& filename) {
  // Translated before the task starts and carried in by value, so the worker can raise a
  // ready-made message.
  const QString exists = t("This file already exists. Choose a new filename for the report.");
  page_->start(
      t("Exporting session report…"),
      [report, labels, target = fs::path(filename.toStdString()), exists](WorkerProgress&) {
        try {
          return std::any(backup_reports::export_report(report, target, labels));
        } catch (const FileExistsError&) {
          // An existing file is not overwritten. The specific error is replaced by one with a
          // sentence that tells the user to choose another name; other errors pass through
          // unchanged.
          throw ValueError(exists.toStdString());
        }
      },
      [this](const std::any& result) {
        const auto* written = std::any_cast<fs::path>(&result);
        if (!written) return;
        kit::show_message(page_, QMessageBox::Information, t("Report exported"),
                          fill(t("Session report saved to {path}"), {{"path", q(written->string())}}));
      });
}

// Checks the folder in a task, because a path on a sleeping or disconnected drive can block for a
// while, and opens it afterwards in the done callback.
void VersionsTab::open_recovery_folder(const QString& path) {
  const QString unavailable = t("The recovery folder is currently unavailable.");
  page_->start(
      t("Checking recovery folder…"),
      [folder = fs::path(path.toStdString()), unavailable](WorkerProgress&) {
        // The empty path is tested first, so is_dir() is never asked about it. Both cases end in
        // the same message.
        if (folder.empty() || !backup_io::is_dir(folder)) throw ValueError(unavailable.toStdString());
        return std::any(true);
      },
      [this, path](const std::any&) {
        if (const auto& opener = page_->folder_opener()) opener(path);
      });
}

// Brings the list up to date after recovery activity, at one of two costs: a full new snapshot
// when the last activity included a task that can move or delete versions, otherwise just a new
// map of latest tests.
void VersionsTab::refresh_recovery_history() {
  if (page_->closing()) return;
  const auto& last = page_->monitor->activity();
  const bool moved = last && (last->task("retention_trash") || last->task("cleanup_delete") || last->task("cleanup_verify"));
  try {
    if (moved) {
      // Versions may have moved or vanished: the list itself must catch up, not just the tests.
      page_->apply(backup_workspace::snapshot(false));
      return;
    }
    // Works on a copy, so if the query throws, the workspace on display is left untouched.
    backup_workspace::Snapshot updated = page_->workspace();
    updated.latest_tests = db::session_scope([](db::Session& session) { return backup_history::latest_tests(session); });
    page_->apply(updated);
    if (auto* panel = page_->history->findChild<RecoveryHistoryPanel*>()) panel->reload();
  } catch (const std::exception& error) {
    // What is shown stays as it was; the next reload or quiet refresh tries again.
    backup_log::logger().warning(std::string("recovery history could not be refreshed: ") + error.what());
  }
}

// ---- destination binding ----

void VersionsTab::bind_destination(const QString& job_id) {
  std::optional<std::string> root;
  for (const backup_jobs::Job& job : page_->workspace().jobs) {
    if (q(job.id) == job_id) root = job.root;
  }
  // The job may have disappeared from the workspace since the button was drawn; then there is
  // nothing to check and no operation starts.
  if (!root) return;
  run_operation(
      page_, t("Checking destination identity…"),
      [job = job_id.toStdString(), root = *root](WorkerProgress&, const Stop&) {
        return std::any(backup_devices::rebind_plan(job, root));
      },
      [this](const std::any& result) {
        const auto* plan = std::any_cast<backup_devices::RebindPlan>(&result);
        if (!plan) return;
        DestinationBindingDialog dialog(*plan, page_);
        if (kit::exec_dialog(dialog) != QDialog::Accepted) return;
        using Bound = std::pair<backup_io::DestinationInfo, std::map<std::string, backup_devices::Binding>>;
        page_->start(
            t("Binding reviewed destination…"),
            [reviewed = *plan](WorkerProgress&) {
              // The bindings are read after the rebind has returned, within the same task, so the
              // callback receives the destination info and the resulting map together.
              const backup_io::DestinationInfo info = backup_devices::rebind(reviewed);
              return std::any(Bound{info, db::session_scope([](db::Session& session) {
                                      return backup_devices::bindings(session);
                                    })});
            },
            [this, job = plan->job_id](const std::any& done) {
              const auto* bound = std::any_cast<Bound>(&done);
              if (!bound) return;
              // The workspace is copied now, not when the flow began, so changes made in the
              // meantime survive. The binding map is replaced as a whole, while state,
              // availability and capacity change for this job alone.
              backup_workspace::Snapshot updated = page_->workspace();
              updated.bindings = bound->second;
              updated.destination_state[job] = backup_workspace::BOUND;
              updated.availability[job] = true;
              updated.capacity[job] = {bound->first.total, bound->first.free};
              emit destination_bound(updated);
            });
      });
}

// ---- recovery tests ----

void VersionsTab::test_recovery(const Run& run) {
  run_operation(
      page_, t("Opening backup inventory…"),
      [root = run.root, inventory = run.inventory](WorkerProgress&, const Stop&) {
        return std::any(backup_repository::read_inventory(root, inventory));
      },
      [this, run](const std::any& result) {
        const auto* inventory = std::any_cast<Json>(&result);
        if (!inventory) return;
        RecoveryTestDialog dialog(*inventory, page_);
        if (kit::exec_dialog(dialog) != QDialog::Accepted) return;
        backup_recovery_test::PlanOptions options;
        options.mode = dialog.mode();
        options.sample_size = Json(dialog.sample_size());
        options.include_catalogue = dialog.catalogue();
        run_operation(
            page_, t("Preparing recovery test preview…"),
            [root = run.root, inventory = run.inventory, parent = dialog.root(), options](WorkerProgress& progress,
                                                                                          const Stop& stop) mutable {
              // The stop event and progress callback exist only once the operation runs, so they
              // are put into the task's own copy of the options. That is why the lambda is
              // mutable.
              options.stop = stop;
              options.telemetry = progress.activity_callback();
              return std::any(backup_recovery_test::plan(root, inventory, parent, options));
            },
            [this, run](const std::any& planned) {
              if (const auto* plan = std::any_cast<backup_recovery_test::TestPlan>(&planned)) review_test(run, *plan);
            },
            true, fill(t("Recovery test: {name}"), {{"name", q(run.name)}}), true);
      });
}

// Runs the plan the user has just accepted, by one of two routes. With a runtime it is submitted
// as a request and this method is finished; without one the page runs it directly and test_done()
// shows the outcome.
void VersionsTab::review_test(const Run& run, const backup_recovery_test::TestPlan& plan) {
  RecoveryTestReview review(plan, page_);
  if (kit::exec_dialog(review) != QDialog::Accepted) return;
  if (page_->runtime()) {
    page_->submit_request(backup_tasks::Request{.action = "test",
                                                .root = run.root,
                                                .name = plan.recovery.name,
                                                .job_id = run.job_id.value_or(std::string()),
                                                .run_id = run.id,
                                                .inventory = run.inventory,
                                                .plan = plan});
    return;
  }
  run_operation(
      page_, t("Recovering and testing files…"),
      [plan](WorkerProgress& progress, const Stop& stop) {
        backup_recovery_test::ExecuteOptions options;
        options.stop = stop;
        options.telemetry = progress.activity_callback();
        // Leftovers on the source are settled before the test reads from it. The same stop event
        // covers both steps, so a stop request reaches whichever is running.
        backup_leftovers::settle(plan.recovery.source_root, stop);
        return std::any(backup_recovery_test::execute(plan, options));
      },
      [this](const std::any& result) {
        if (const auto* id = std::any_cast<std::string>(&result)) test_done(q(*id));
      },
      true, fill(t("Recovery test: {name}"), {{"name", q(plan.recovery.name)}}));
}

// Refreshes first, so the new test is already listed when the history tab comes to the front, and
// then opens its report.
void VersionsTab::test_done(const QString& recovery_id) {
  refresh_recovery_history();
  for (int index = 0; index < page_->tabs->count(); ++index) {
    // The tab is found by its widget rather than by a fixed index, so reordering the tabs does not
    // break this.
    if (page_->tabs->widget(index) == page_->history) page_->tabs->setCurrentIndex(index);
  }
  recovery_details(recovery_id);
}

// ---- trash and protection ----

void VersionsTab::trash_run(const Run& run) {
  run_operation(
      page_, t("Preparing deletion preview…"),
      [root = run.root, inventory = run.inventory](WorkerProgress&, const Stop& stop) {
        return std::any(backup_trash::plan(root, inventory, stop));
      },
      [this, run](const std::any& result) {
        const auto* plan = std::any_cast<backup_trash::TrashPlan>(&result);
        if (!plan) return;
        TrashReviewDialog review(run, *plan, page_);
        if (kit::exec_dialog(review) != QDialog::Accepted) return;
        run_operation(
            page_, t("Moving backup to trash…"),
            [reviewed = *plan](WorkerProgress& progress, const Stop& stop) {
              return std::any(backup_trash::remove(reviewed, stop, progress.activity_callback()));
            },
            [this](const std::any&) {
              emit page_->changed();
              page_->read_workspace(true);
            },
            true, fill(t("Move to trash: {name}"), {{"name", q(run.name)}}));
      });
}

// Mirrors trash_run() in the other direction, except that no plan is carried over: the preview's
// result is not read, the dialog receives no plan, and restore() works from the root and run id.
void VersionsTab::restore_trash(const Run& run) {
  run_operation(
      page_, t("Checking trash restore destination…"),
      [root = run.root, id = run.id](WorkerProgress&, const Stop&) {
        return std::any(backup_trash::restore_preview(root, id));
      },
      [this, run](const std::any&) {
        TrashReviewDialog review(run, std::nullopt, page_);
        if (kit::exec_dialog(review) != QDialog::Accepted) return;
        run_operation(
            page_, t("Restoring backup from trash…"),
            [root = run.root, id = run.id](WorkerProgress& progress, const Stop& stop) {
              backup_trash::restore(root, id, stop, progress.activity_callback());
              return std::any(true);
            },
            [this](const std::any&) {
              // Listeners are notified first, then the page rereads the workspace, which is what
              // moves the version between the two views.
              emit page_->changed();
              page_->read_workspace(true);
            },
            true, fill(t("Restore from trash: {name}"), {{"name", q(run.name)}}));
      });
}

void VersionsTab::protect_run(const Run& run) {
  // Tested before asking, so the user is not made to confirm a change that could not start while
  // another operation is running.
  if (page_->operation_running() || page_->closing()) return;
  QMessageBox box(QMessageBox::Question, t("Version protection"),
                  run.protected_ ? t("Remove deletion protection from this version?")
                                 : t("Protect this version from deletion and retention cleanup?"),
                  QMessageBox::NoButton, page_);
  // The run name appears in the box, and plain text mode stops characters such as < or & in it
  // from being read as markup.
  box.setTextFormat(Qt::PlainText);
  box.setInformativeText(start_time(run) + QLatin1Char('\n') + q(run.name) + QStringLiteral("\n\n") +
                         t("Protection is stored in this CORVANE profile. It does not make the storage immutable and "
                           "does not block changes outside CORVANE."));
  QPushButton* confirm =
      box.addButton(run.protected_ ? t("Remove protection") : t("Protect version"), QMessageBox::AcceptRole);
  QPushButton* cancel = box.addButton(t("Cancel"), QMessageBox::RejectRole);
  // Both Enter and Escape lead to Cancel, so the protection changes only on a deliberate click or
  // selection.
  box.setDefaultButton(cancel);
  box.setEscapeButton(cancel);
  if (kit::exec_message_box(box) != confirm) return;
  page_->start(
      t("Saving version protection…"),
      [id = run.id, was = run.protected_, previous = page_->workspace()](WorkerProgress&) {
        // Passes the wanted value together with the one the user saw. For an unprotected version
        // was is false, so the call is protect(id, true, false).
        backup_retention::protect(id, Json(!was), Json(was));
        // Taken after the change, so it contains the new flag. It replaces the whole workspace in
        // the callback, which is why the drive-related fields are carried over from the previous
        // one.
        backup_workspace::Snapshot fresh = backup_workspace::snapshot(false);
        // What only a drive check knows stays as last seen; the check time does not, so coverage
        // reads as unchecked until the next one.
        fresh.coverage = previous.coverage;
        fresh.availability = previous.availability;
        fresh.capacity = previous.capacity;
        fresh.destination_state = previous.destination_state;
        return std::any(std::move(fresh));
      },
      [this](const std::any& result) {
        if (const auto* fresh = std::any_cast<backup_workspace::Snapshot>(&result)) page_->apply(*fresh);
      });
}

}  // namespace corvane::ui::backup
