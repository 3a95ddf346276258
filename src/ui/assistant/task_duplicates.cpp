/*
 * Runs a three-step flow that picks groups from a finding, asks for a folder, reviews a plan and
 * then moves the copies. ParkingTask owns the pages, the selection and the two worker threads, and
 * calls virtual hooks for everything that depends on the kind of finding; DuplicatesTask supplies
 * these hooks from the duplicates domain code. Planning captures the selection and folder in a
 * job, runs it on a worker, and comes back through on_planned, which adopts the plan and opens the
 * summary. Moving works on a copy of that plan and ends in a reload of the finding. A held plan
 * exists in two halves, the view here and the domain plan in the subclass, which are set and
 * dropped together.
 */
#include "ui/assistant/task_duplicates.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "domain/fileops/file_output.hpp"
#include "domain/fileops/run_summary.hpp"
#include "domain/text/plurals.hpp"
#include "domain/text/quantities.hpp"
#include "platform/settings.hpp"
#include "ui/fileops/destination_text.hpp"
#include "ui/fileops/file_operation_text.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/states.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/theme/palette.hpp"

namespace corvane::ui::assistant {
namespace {

namespace fs = std::filesystem;

// Page indexes. They must match the order of the add_page calls in the ParkingTask constructor and
// of the steps in each task's wording, because forward_state, forward_blocked and advance branch
// on them.
constexpr int STEP_FINDING = 0;
constexpr int STEP_DESTINATION = 1;
constexpr int STEP_SUMMARY = 2;
constexpr auto RIGHT = Qt::AlignRight | Qt::AlignVCenter;

// The domain code hands out std::string, read here as UTF-8.
QString from(const std::string& text) { return QString::fromStdString(text); }
QString bytes(int64_t count) { return from(quantities::format_bytes(count)); }
QString number(int64_t value) { return QString::number(value); }

// Translates in the fixed context of the duplicates task. It needs no task object, so it also
// works while the wording is still being put together for the base constructor, before tx() has a
// context to read.
QString dx(const char* text, const char* disambiguation = nullptr) {
  return QCoreApplication::translate("DuplicatesTask", text, disambiguation);
}

// The context is a parameter because this table belongs to the shared summary step, and each task
// keeps its texts in its own context. Every cell reads a ParkRow, so the model may only be given
// ParkRow records. Size carries a separate sort value, the raw byte count, since the displayed
// text is formatted and its text order would not follow the number.
std::vector<kit::Column> item_columns(const char* context) {
  using kit::on;
  using kit::Value;
  const auto t = [context](const char* text) { return QCoreApplication::translate(context, text); };
  return {
      {.heading = t("File"), .value = on<ParkRow>([](const ParkRow& r) { return Value(r.file); })},
      {.heading = t("Goes to"),
       .value = on<ParkRow>([](const ParkRow& r) { return Value(r.goes_to); }),
       .tooltip = on<ParkRow>([](const ParkRow& r) { return r.target; })},
      {.heading = t("Size"),
       .value = on<ParkRow>([](const ParkRow& r) { return Value(bytes(r.size)); }),
       .align = RIGHT,
       .sort_value = on<ParkRow>([](const ParkRow& r) { return Value(r.size); })},
      {.heading = t("Note"), .value = on<ParkRow>([](const ParkRow& r) { return Value(r.note); })},
  };
}

}  // namespace

// Only the folder part of the relative target is shown: "2020/may/a.jpg" gives "2020/may" with the
// platform's separators, and a file placed directly in the destination gives an empty text. The
// target field stays empty here because the full path is not passed in; the caller has to fill it
// for the tool tip.
ParkRow park_row(const fs::path& source, const fs::path& relative_target, int64_t size,
                 const std::optional<destination::Reason>& reason) {
  // A reason that describes to an empty text ends up as "-" too, just like no reason at all.
  const QString note = reason ? fileops::describe(reason) : QString();
  return {.file = from(source.filename().string()),
          .goes_to = QDir::toNativeSeparators(from(relative_target.parent_path().string())),
          .size = size,
          .note = note.isEmpty() ? QStringLiteral("-") : note};
}

// Catches everything, so that no exception leaves the worker thread and one of the two signals is
// emitted either way. The exception is stored before failed() goes out, so the receiver finds it
// in the shared pointer.
void ParkPlanWorker::run() {
  bool done = false;
  try {
    db::session_scope([&](db::Session& session) { job_(session); });
    done = true;
  } catch (...) {
    *error_ = std::current_exception();
  }
  // The signals wait until session_scope has returned. A slot that opens its own session then does
  // not overlap with this one, and an error raised while the session closes is still reported as a
  // failure.
  if (done) {
    emit finished();
  } else {
    emit failed();
  }
}

// The optional record doubles as the success flag: set means finished, empty means failed. Both
// results are turned into strings inside the session, so the manifest itself does not leave the
// job.
void ParkMoveWorker::run() {
  std::optional<QString> record;
  QString settled;
  QString error;
  try {
    db::session_scope([&](db::Session& session) {
      // The domain code counts in int64_t while the signal carries int, hence the narrowing.
      const manifest::Manifest run = job_(session, [this](int64_t at, int64_t total, const QString& name) {
        emit progress(static_cast<int>(at), static_cast<int>(total), name);
      });
      record = from(run.path().string());
      if (run.settled_before) settled = fileops::settled_message(*run.settled_before).value_or(QString());
    });
  } catch (const std::exception& e) {
    // The job may have set the record before session_scope itself threw on its way out. Without
    // this reset such a run would be reported as finished.
    record.reset();
    error = fileops::describe_error(e);
  }
  if (record) {
    emit finished(*record, settled);
  } else {
    emit failed(error);
  }
}

// The base class is initialised first and copies its texts out of wording before that is moved
// into wording_. The body must therefore read wording_, as the parameter has been emptied by then.
// The signals are connected after the widgets are filled, so setting up the pages triggers no
// handler.
ParkingTask::ParkingTask(kit::WorkReporter* work, Wording wording, std::vector<kit::Column> finding_columns,
                         int flex_column, std::function<std::string(const kit::Record&)> key_of, QWidget* parent)
    : AssistantTask(wording.title, wording.description, wording.steps, parent),
      work_(work),
      wording_(std::move(wording)),
      key_of_(std::move(key_of)) {
  // Finding.
  QWidget* finding = step_page(theme::SPACE_SM);
  // This cast, like the later ones, holds only while step_page lays its page out in a QVBoxLayout.
  auto* finding_column = static_cast<QVBoxLayout*>(finding->layout());
  finding_metrics_ = new kit::MetricStrip(finding);
  finding_column->addWidget(finding_metrics_);
  auto* heading = new QHBoxLayout;
  heading->setSpacing(theme::SPACE_SM);
  heading->addWidget(new kit::SectionHeader(wording_.finding_section, finding, wording_.finding_description), 1);
  auto* all = new QPushButton(tx("All"), finding);
  auto* none = new QPushButton(tx("None"), finding);
  for (QPushButton* button : {all, none}) {
    button->setProperty("component", QStringLiteral("quiet-action"));
    heading->addWidget(button, 0, Qt::AlignTop);
  }
  finding_column->addLayout(heading);
  finding_model_ = new kit::RecordTableModel(std::move(finding_columns), {}, {}, is_selected(), this);
  auto* finding_table = kit::make_table(finding_model_, {.selection_mode = QAbstractItemView::NoSelection,
                                                         .sortable = true,
                                                         .flex_column = flex_column,
                                                         .accessible_name = wording_.finding_section});
  finding_stack_ = new kit::TableStack(
      finding_table, new kit::EmptyState(wording_.empty_title, wording_.empty_body, nullptr, QStringLiteral("\u2713")),
      finding);
  finding_column->addWidget(finding_stack_, 1);
  total_ = role_label(QString(), "caption", finding);
  total_->setObjectName(QStringLiteral("parkTotal"));
  finding_column->addWidget(total_);
  add_page(finding);

  // Destination.
  QWidget* destination = step_page(theme::SPACE_MD);
  // Created without a parent; adding it to the page's layout below gives it one and with it an
  // owner.
  auto* card = new kit::Card;
  card->add(new kit::SectionHeader(wording_.destination_section, card, wording_.destination_description));
  auto* row_host = card->add(new QWidget(card));
  auto* row = new QHBoxLayout(row_host);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(theme::SPACE_SM);
  auto* label = new QLabel(tx("Destination"), row_host);
  label->setProperty("role", QStringLiteral("label"));
  row->addWidget(label);
  // Starts with the folder used for the last planning run. The text is set before textChanged is
  // connected, so restoring it counts as no edit.
  root_ = new QLineEdit(platform::settings_store()->value(wording_.settings_key, QString()).toString(), row_host);
  root_->setPlaceholderText(wording_.placeholder);
  row->addWidget(root_, 1);
  auto* browse = new QPushButton(tx("Browse\u2026"), row_host);
  row->addWidget(browse);
  card->add(role_label(wording_.caption, "caption", card));
  destination->layout()->addWidget(card);
  static_cast<QVBoxLayout*>(destination->layout())->addStretch(1);
  add_page(destination);

  // Summary.
  QWidget* summary = step_page(theme::SPACE_SM);
  auto* summary_column = static_cast<QVBoxLayout*>(summary->layout());
  plan_metrics_ = new kit::MetricStrip(summary);
  summary_column->addWidget(plan_metrics_);
  verdict_ = role_label(QString(), "strong", summary);
  verdict_->setObjectName(QStringLiteral("parkVerdict"));
  summary_column->addWidget(verdict_);
  item_model_ = new kit::RecordTableModel(item_columns(wording_.context), {}, {}, {}, this);
  auto* items = kit::make_table(item_model_, {.selection_mode = QAbstractItemView::NoSelection,
                                              .sortable = true,
                                              .flex_column = 1,
                                              .accessible_name = wording_.title});
  summary_column->addWidget(
      new kit::TableStack(items, new kit::EmptyState(tx("Nothing planned yet"), {}, nullptr, QStringLiteral("\u21b3")),
                          summary),
      1);
  add_page(summary);

  // A plan describes exactly the groups it was built for, so a toggled row drops it. The set is
  // changed first because both the total and the footer state are worked out from it.
  connect(finding_model_, &kit::RecordTableModel::check_toggled, this,
          [this](int, const kit::Record& record, bool checked) {
            if (checked) {
              selected_.insert(key_of_(record));
            } else {
              selected_.erase(key_of_(record));
            }
            discard_plan();
            renew_total();
            refresh();
          });
  // The keys come from groups_, not from the table rows, so the result does not depend on how the
  // table is sorted.
  connect(all, &QPushButton::clicked, this, [this] {
    std::set<std::string> every;
    for (const auto& group : groups_) every.insert(group.key);
    select(std::move(every));
  });
  connect(none, &QPushButton::clicked, this, [this] { select({}); });
  // textChanged also fires for setText, so a folder picked in the dialog takes the same path as a
  // typed one.
  connect(root_, &QLineEdit::textChanged, this, [this] {
    discard_plan();
    refresh();
  });
  connect(browse, &QPushButton::clicked, this, &ParkingTask::choose_root);
  // groups_ is still empty, so renew_total counts zero and does not reach total_text. That matters
  // because total_text is pure virtual and the subclass does not exist yet at this point.
  renew_total();
  go_to(STEP_FINDING);
}

ParkingTask::~ParkingTask() { shutdown(); }

QString ParkingTask::tx(const char* text) const { return QCoreApplication::translate(wording_.context, text); }
// Qt replaces %n in the text with the count and picks the plural form by it; translate takes an
// int, hence the cast.
QString ParkingTask::tx(const char* text, int64_t count) const {
  return QCoreApplication::translate(wording_.context, text, nullptr, static_cast<int>(count));
}

// The returned function looks the key up in selected_ on each call instead of copying the set.
// Check marks thus follow the current selection, and a change needs only a repaint. It captures
// this, so it must not outlive the task.
std::function<bool(const kit::Record&)> ParkingTask::is_selected() const {
  return [this](const kit::Record& record) { return selected_.contains(key_of_(record)); };
}

// Reads the finding in a session on the calling thread and keeps the part of the selection that
// still exists. With a and b selected and a new finding of b and c, only b stays selected. Without
// this, keys of vanished groups would still be passed to the next plan job.
void ParkingTask::reload() {
  groups_ = db::session_scope([this](db::Session& session) { return read_finding(session); });
  std::set<std::string> kept;
  for (const auto& group : groups_) {
    if (selected_.contains(group.key)) kept.insert(group.key);
  }
  finding_stack_->sync();
  select(std::move(kept));
}

// Replaces the whole selection. The model does not notice that the set behind its check marks
// changed, so dataChanged is emitted on its behalf for the first column, rows 0 to 2 for three
// rows. The row check avoids asking for row -1 in an empty table.
void ParkingTask::select(std::set<std::string> keys) {
  selected_ = std::move(keys);
  if (finding_model_->rowCount() > 0) {
    emit finding_model_->dataChanged(finding_model_->index(0, 0), finding_model_->index(finding_model_->rowCount() - 1, 0));
  }
  renew_total();
  refresh();
}

// Sums over the groups of the finding whose key is selected. Two selected groups with 2 and 1
// files and 10 and 5 bytes give a count of 2, 3 files and 15 bytes. The subclass words the total
// only for a count above zero.
void ParkingTask::renew_total() {
  int64_t count = 0;
  int64_t files = 0;
  int64_t size = 0;
  for (const auto& group : groups_) {
    if (!selected_.contains(group.key)) continue;
    ++count;
    files += group.files;
    size += group.bytes;
  }
  total_->setText(count == 0 ? tx("Nothing selected yet.") : total_text(count, files, size));
}

// Drops both halves at once. start_move checks only view_ before it asks for the move job, which
// dereferences the subclass's plan, so the two must not get out of step.
void ParkingTask::discard_plan() {
  view_.reset();
  forget_plan();
}

void ParkingTask::choose_root() {
  QFileDialog chooser(this, tx("Destination"), root_->text());
  chooser.setFileMode(QFileDialog::Directory);
  chooser.setOption(QFileDialog::ShowDirsOnly, true);
  if (kit::exec_dialog(chooser) != QDialog::Accepted) return;
  // value(0) gives an empty string for an empty list, which leaves the field as it was.
  const QString folder = chooser.selectedFiles().value(0);
  if (!folder.isEmpty()) root_->setText(folder);
}

// Finding asks whether a group that is really in the finding is selected, not whether the set is
// non-empty. The default branch is the Summary step, where the button also needs a held plan that
// can be executed.
AssistantTask::ForwardState ParkingTask::forward_state(int index) {
  bool any = false;
  for (const auto& group : groups_) any = any || selected_.contains(group.key);
  switch (index) {
    case STEP_FINDING:
      return {tx("Next"), any, true};
    case STEP_DESTINATION:
      return {tx("Check the plan"), !root_->text().trimmed().isEmpty() && !planning(), true};
    default:
      if (moving()) return {tx("Moving\u2026"), false, true};
      return {tx("Move the copies"), view_ && view_->can_execute, true};
  }
}

// The reasons for Finding and for an idle Destination are returned without testing that the step
// is in fact blocked. The text is empty where waiting is the cause, during planning or moving, and
// on the Summary step when no plan is held.
QString ParkingTask::forward_blocked(int index) {
  switch (index) {
    case STEP_FINDING:
      return wording_.nothing_selected_reason;
    case STEP_DESTINATION:
      return planning() ? QString() : tx("Choose a destination folder.");
    default:
      return !moving() && view_ ? tx("There is nothing to move, or the check found problems. See above.") : QString();
  }
}

bool ParkingTask::back_allowed(int /*index*/) { return !planning() && !moving(); }

// Only the Finding step turns the page here. From Destination the page changes later, in
// on_planned, so a plan that fails leaves the user on the folder page; a move stays on the Summary
// page throughout.
void ParkingTask::advance() {
  if (step() == STEP_DESTINATION) {
    start_planning();
  } else if (step() == STEP_SUMMARY) {
    start_move();
  } else {
    go_to(step() + 1);
  }
}

QStringList ParkingTask::shared_verdict(const ParkFacts& facts) const {
  QStringList out;
  if (facts.destination_issue) out << fileops::describe(*facts.destination_issue);
  // enough_space has three states. An empty optional does not compare equal to false, so this
  // branch means the check was made and failed, while the next one tests that there is no answer
  // at all. A value of true adds no sentence.
  if (facts.enough_space == false) {
    out << tx("%1 are needed and %2 are free at the destination.").arg(bytes(facts.required), bytes(facts.free));
  } else if (!facts.enough_space) {
    out << tx("The free space at the destination could not be read. Every copy is still verified, and a full disk "
              "stops a copy without losing its original.");
  }
  // %n is filled in by the translation and %1 afterwards with the description of the first blocked
  // file; the others are only counted.
  if (facts.blocked > 0) out << tx("%n files cannot be moved: %1", facts.blocked).arg(facts.first_blocked);
  return out;
}

// A second call during planning or an empty folder does nothing. The folder is saved before the
// plan is built, so it is remembered even if planning fails.
void ParkingTask::start_planning() {
  const QString root = root_->text().trimmed();
  if (planning() || root.isEmpty()) return;
  platform::settings_store()->setValue(wording_.settings_key, root);
  discard_plan();
  status->setText(tx("Working out what would move\u2026"));
  emit work_->started(tx("Working out the move\u2026"), 0);
  // Each run gets a fresh holder, shared with the worker. The worker writes to it on its own
  // thread, and on_plan_failed reads it only after ending that thread.
  plan_error_ = std::make_shared<std::exception_ptr>();
  QThread* thread = workers::create_thread(this, wording_.plan_thread);
  // Set before refresh() below, because planning() reads it and the footer has to show the step as
  // busy.
  plan_thread_ = thread;
  // selected_ is passed by value, so later toggles on the page do not reach the running job.
  auto* worker = new ParkPlanWorker(plan_job(selected_, destination::text_path(root.toStdString())), plan_error_);
  connect(worker, &ParkPlanWorker::finished, this, &ParkingTask::on_planned);
  connect(worker, &ParkPlanWorker::failed, this, &ParkingTask::on_plan_failed);
  workers::start_worker(thread, worker, &ParkPlanWorker::run);
  refresh();
}

void ParkingTask::join_plan() { end_thread(plan_thread_); }

void ParkingTask::join_move() { end_thread(move_thread_); }

// The thread is ended before its result is taken. adopt_plan relies on the job having stored a
// plan, which holds only on this path and not after a failure. The rows, figures and verdict are
// filled in before the page is turned.
void ParkingTask::on_planned() {
  join_plan();
  plan_error_.reset();
  view_ = adopt_plan();
  item_model_->set_records(kit::records(view_->rows));
  plan_metrics_->set_metrics(plan_figures(*view_));
  verdict_->setText(view_->verdict);
  // The three-argument arg() replaces all markers in one pass, so a folder name that happens to
  // contain "%1" is left alone.
  status->setText(
      tx("%1 (%2) into %3.").arg(from(plurals::files(view_->ready)), bytes(view_->ready_bytes), view_->root));
  go_to(STEP_SUMMARY);
  emit work_->finished(status->text());
}

// Moving the pointer out empties the member and keeps the exception alive until it has been
// described. view_ is already empty since start_planning dropped it.
void ParkingTask::on_plan_failed() {
  join_plan();
  const std::shared_ptr<std::exception_ptr> error = std::move(plan_error_);
  status->setText(tx("The move could not be worked out."));
  refresh();
  emit work_->failed(wording_.failure_title, fileops::describe(*error));
}

// Needs an adopted plan and no move under way. The thread reference is stored before refresh(), so
// the button changes to its moving text and is disabled before the worker starts. The ready count
// is announced as the total for the progress.
void ParkingTask::start_move() {
  if (!view_ || moving()) return;
  QThread* thread = workers::create_thread(this, wording_.move_thread);
  move_thread_ = thread;
  refresh();
  emit work_->started(wording_.move_started, static_cast<int>(view_->ready));
  auto* worker = new ParkMoveWorker(move_job());
  connect(worker, &ParkMoveWorker::progress, work_, &kit::WorkReporter::progress);
  connect(worker, &ParkMoveWorker::finished, this, &ParkingTask::on_moved);
  connect(worker, &ParkMoveWorker::failed, this, &ParkingTask::on_move_failed);
  workers::start_worker(thread, worker, &ParkMoveWorker::run);
}

// The plan is dropped because its files have been dealt with, and running it again would start
// from outdated facts. The outcome replaces the verdict on the page still shown. reload() then
// reads the changed finding and refreshes the footer, and changed() goes out last, when this task
// is up to date.
void ParkingTask::on_moved(const QString& record, const QString& settled) {
  join_move();
  const RunOutcome outcome = read_outcome(record, settled);
  discard_plan();
  status->setText(outcome.message);
  verdict_->setText(outcome.message);
  outcome.report(*work_, wording_.failure_title);
  reload();
  emit changed();
}

// Unlike on_moved, this keeps view_ and the domain plan, so a plan that could be executed can be
// started again from the same page.
void ParkingTask::on_move_failed(const QString& text) {
  join_move();
  status->setText(text);
  refresh();
  emit work_->failed(wording_.failure_title, text);
}

void ParkingTask::shutdown() {
  join_plan();
  join_move();
}

// The duplicates task.

namespace {

using duplicates::DuplicateGroup;

// The cells read DuplicateGroup, the type read_finding hands to the model and the key function
// unpacks. As in the summary table, the formatted size sorts by its raw byte count.
std::vector<kit::Column> duplicate_columns() {
  using kit::on;
  using kit::Value;
  return {
      {.heading = dx("The copy that stays"), .value = on<DuplicateGroup>([](const DuplicateGroup& g) { return Value(g.kept); })},
      {.heading = dx("Volume"), .value = on<DuplicateGroup>([](const DuplicateGroup& g) { return Value(g.volume); })},
      {.heading = dx("Copies"),
       .value = on<DuplicateGroup>([](const DuplicateGroup& g) { return Value(g.copies); }),
       .align = RIGHT},
      {.heading = dx("Can be freed"),
       .value = on<DuplicateGroup>([](const DuplicateGroup& g) { return Value(bytes(g.bytes)); }),
       .align = RIGHT,
       .sort_value = on<DuplicateGroup>([](const DuplicateGroup& g) { return Value(g.bytes); })},
  };
}

}  // namespace

// The context given here must stay equal to the one in dx(), or the shared steps would look up
// their texts in a different context from the rest of the task. The key function must return the
// same key that read_finding puts into each ParkGroup, since the selection is matched by it.
DuplicatesTask::DuplicatesTask(kit::WorkReporter* work, QWidget* parent)
    : ParkingTask(
          work,
          {.context = "DuplicatesTask",
           .title = dx("Clear out duplicates"),
           .description = dx("Move the surplus copies of files the archive holds twice on one volume to a folder you "
                             "choose. The first copy of every file stays; nothing is deleted."),
           .steps = {{dx("Finding"), dx("What the archive holds twice")},
                     {dx("Destination"), dx("Where the surplus copies go")},
                     {dx("Summary"), dx("Check, then move")}},
           .finding_section = dx("Files the archive holds twice on one volume"),
           .finding_description = dx("A group is the identical file - same content hash - more than once on the same "
                                     "volume. The copy shown is the one that stays; every copy beyond it can move."),
           .empty_title = dx("No duplicates"),
           .empty_body = dx("Every file on a volume is the only copy of itself there."),
           .destination_section = dx("Where should the surplus copies go?"),
           .destination_description = dx("Choose a folder on another volume to actually free the archive drive. A "
                                         "folder on the same drive tidies the archive but gives no space back."),
           .placeholder = dx("Where the surplus copies should be parked"),
           .caption = dx("Nothing is deleted. The copies keep their place in the catalogue at their new location, and "
                         "the move is recorded so it can be undone."),
           .nothing_selected_reason = dx("Select at least one set of duplicate files."),
           .failure_title = dx("Clear out duplicates"),
           .move_started = dx("Moving surplus copies\u2026"),
           .settings_key = DUPLICATES_ROOT_KEY,
           .plan_thread = QStringLiteral("duplicates-plan"),
           .move_thread = QStringLiteral("duplicates-move")},
          duplicate_columns(), 0, [](const kit::Record& r) { return r.as<DuplicateGroup>().key; }, parent) {
  // Zeros stand in until reload() and the first plan bring real figures. The labels and their
  // order repeat those in read_finding and plan_figures and should be changed together with them.
  finding_metrics()->set_metrics({{dx("Duplicate groups"), number(0)},
                                  {dx("Surplus copies"), number(0)},
                                  {dx("Space accounted"), bytes(0)},
                                  {dx("On volumes"), number(0)}});
  plan_metrics()->set_metrics(
      {{dx("Files"), number(0)}, {dx("Total size"), bytes(0)}, {dx("Groups"), number(0)}, {dx("Frees the archive"), dx("no")}});
}

// Ends the workers while the subclass still exists. The base destructor calls shutdown() again,
// but by then plan_, built_ and the overridden hooks are gone.
DuplicatesTask::~DuplicatesTask() { shutdown(); }

// groups_ is this class's own list of full domain groups; the base keeps a separate, private list
// of the reduced ParkGroup entries returned here. The set counts each volume once, so three groups
// on two volumes show 2.
std::vector<ParkGroup> DuplicatesTask::read_finding(db::Session& session) {
  groups_ = duplicates::groups(session);
  std::vector<ParkGroup> out;
  std::set<std::string> volumes;
  int64_t files = 0;
  int64_t size = 0;
  for (const auto& group : groups_) {
    out.push_back({group.key, group.files, group.bytes});
    volumes.insert(group.volume);
    files += group.files;
    size += group.bytes;
  }
  finding_model()->set_records(kit::records(groups_));
  finding_metrics()->set_metrics({{dx("Duplicate groups"), number(static_cast<int64_t>(groups_.size()))},
                                  {dx("Surplus copies"), number(files)},
                                  {dx("Space accounted"), bytes(size)},
                                  {dx("On volumes"), number(static_cast<int64_t>(volumes.size()))}});
  return out;
}

// A translation can bend to only one count, so the group and file phrases are translated on their
// own and then put into the sentence. With 2 groups and 3 files the first two parts read "2 groups
// selected" and "3 surplus copies".
QString DuplicatesTask::total_text(int64_t count, int64_t files, int64_t size) const {
  const auto counted = [](const char* text, int64_t n) {
    return QCoreApplication::translate("DuplicatesTask", text, nullptr, static_cast<int>(n));
  };
  return dx("%1: %2, %3.", "groups, copies, size")
      .arg(counted("%n groups selected", count), counted("%n surplus copies", files), bytes(size));
}

// The job and the task share ownership of a fresh holder for each run. The job captures no this,
// so the worker thread touches neither plan_ nor the widgets, and the holder lives as long as
// either side needs it.
ParkPlanWorker::Job DuplicatesTask::plan_job(std::set<std::string> keys, fs::path root) {
  built_ = std::make_shared<std::optional<duplicates::DuplicatePlan>>();
  return [built = built_, keys = std::move(keys), root = std::move(root)](db::Session& session) {
    *built = duplicates::build_plan(session, keys, root);
  };
}

// Call only after the plan job succeeded: the first dereference goes through the shared pointer,
// the second through the optional the job filled. Releasing built_ afterwards leaves plan_ as the
// single copy held here.
ParkPlanView DuplicatesTask::adopt_plan() {
  plan_ = std::move(**built_);
  built_.reset();
  const duplicates::DuplicatePlan& plan = *plan_;
  ParkPlanView view{.ready = static_cast<int64_t>(plan.ready_items().size()),
                    .required = plan.required_bytes(),
                    .groups = static_cast<int64_t>(plan.groups.size()),
                    .frees_archive = plan.frees_archive,
                    .can_execute = plan.can_execute(),
                    .root = from(plan.root.string())};
  // Every item becomes a row, blocked ones included, but only ready items count towards
  // ready_bytes.
  for (const auto& item : plan.items) {
    view.rows.push_back(park_row(item.source, item.relative_target, item.size_bytes, item.reason));
    view.rows.back().target = QDir::toNativeSeparators(from(item.target.string()));
    if (item.status == corvane::file_output::READY) view.ready_bytes += item.size_bytes;
  }
  const auto blocked = plan.blocked_items();
  // The free figure falls back to 0 when it is unknown; shared_verdict prints it only when the
  // space check answered false.
  const ParkFacts facts{.root_issue = plan.root_issue.has_value(),
                        .destination_issue = plan.destination_issue,
                        .enough_space = plan.enough_space(),
                        .required = plan.required_bytes(),
                        .free = static_cast<int64_t>(plan.free_bytes.value_or(0)),
                        .blocked = static_cast<int64_t>(blocked.size()),
                        .first_blocked = blocked.empty() ? QString() : fileops::describe(blocked.front().reason)};
  // This sentence is always present, so the list starts with a size of 1, and the check further
  // down relies on that.
  QStringList verdict{dx("For each move, both copies must still match the reviewed content hash. A missing, changed or "
                         "unreadable copy blocks that move.")};
  if (facts.root_issue) {
    verdict << dx("The destination is inside a folder CORVANE scans, so the copies would be read straight back in. "
                  "Choose one outside it.");
  }
  verdict << shared_verdict(facts);
  // Left out when nothing is ready, as there would be no move for the remark to refer to.
  if (!plan.frees_archive && view.ready > 0) {
    verdict << dx("The destination is on the same drive as the copies, so this tidies the archive but gives its volume "
                  "no space back.");
  }
  // A size of 1 means that no problem or remark was added. Four ready files on the same drive
  // already give two sentences, so the "Checked" text is not shown for them even though the move
  // can run. A further fixed sentence at the top would need this number raised.
  if (verdict.size() == 1) {
    verdict << (view.can_execute ? dx("Checked. The first copy of every file stays exactly where it is, nothing is "
                                      "deleted, and this move can be undone.")
                                 : dx("There is nothing to move to this destination."));
  }
  view.verdict = verdict.join(QLatin1Char(' '));
  return view;
}

// Copies the plan into the job, so the worker does not depend on plan_ being kept. plan_ must be
// set, which start_move ensures by checking view_. Progress passes on the file name alone, not the
// full path.
ParkMoveWorker::Job DuplicatesTask::move_job() const {
  return [plan = *plan_](db::Session& session, const ParkMoveWorker::Progress& progress) {
    return duplicates::execute(session, plan, [&progress](int64_t at, int64_t total, const duplicates::DuplicateItem& item) {
      progress(at, total, from(item.source.filename().string()));
    });
  };
}

// Works from the view alone and so needs no access to plan_; the figures describe ready items,
// except for the group count, which covers the whole plan.
std::vector<std::pair<QString, QString>> DuplicatesTask::plan_figures(const ParkPlanView& view) const {
  return {{dx("Files"), number(view.ready)},
          // What the surplus copies hold: a move within one drive copies nothing, and still moves them all.
          {dx("Total size"), bytes(view.ready_bytes)},
          {dx("Groups"), number(view.groups)},
          {dx("Frees the archive"), view.frees_archive ? dx("yes") : dx("no")}};
}

}  // namespace corvane::ui::assistant
