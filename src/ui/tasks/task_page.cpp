/*
 * Builds the page where a user watches and controls the runtime's tasks, and the modeless window
 * that shows one task in detail. The page can exist without a runtime; bind() attaches one, and
 * from then on the runtime's signals feed the tables, messages and buttons. Live tasks reach the
 * upper table as snapshots, while the lower table is read page by page through numbered requests,
 * and an answer that does not carry the latest number is dropped. update_commands() recomputes the
 * buttons from the selection and the runtime's state, so handlers change state first and call it
 * afterwards. User commands go back to the runtime, and a wish to see another part of the program
 * leaves as the area_requested signal.
 */
#include "ui/tasks/task_page.hpp"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>
#include <string_view>
#include <utility>

#include "db/session.hpp"
#include "domain/backup/records/reports.hpp"
#include "domain/backup/schedule/tasks.hpp"
#include "domain/tasks/task_adapters.hpp"
#include "ui/backup/records/report_dialog.hpp"
#include "ui/theme/palette.hpp"
#include "util/error.hpp"

namespace corvane::ui::tasks {

using corvane::task_history::Settings;
using corvane::task_model::TaskModel;
using corvane::tasks::State;

namespace {

// The first argument is the translation context. A text moved between page_text and details_text
// is looked up under a different context and needs its own translation entry there.
QString page_text(const char* text) { return QCoreApplication::translate("TaskManagementPage", text); }
QString details_text(const char* text) { return QCoreApplication::translate("TaskDetails", text); }
QString q(const std::string& text) { return QString::fromStdString(text); }

// Import and run references are the program's own keys: the import's folder is already the
// affected area and a run opens its report, so only a written file's path is worth a line.
bool shown_reference(const std::string& reference) {
  // A reference such as "scan-root:x" is suppressed by its prefix, while a path such as
  // "/tmp/report.html" passes. An empty reference matches no prefix and is rejected by the final
  // test.
  for (const std::string_view key : {"scan-root:", "backup-run:", "recovery-run:"})
    if (reference.starts_with(key)) return false;
  return !reference.empty();
}

// A line whose one placeholder "{value}" takes outside text as it is.
QString line(const char* context, const char* pattern, const QString& value) {
  // The pattern is translated before the value goes in, so outside text is never part of the
  // lookup key. Inserted text is not searched again, so a value that itself contains "{value}"
  // stays as it is.
  return QCoreApplication::translate(context, pattern).replace(QLatin1String("{value}"), value);
}

// A plain-text, word-wrapped label that keeps the height of its lines.
kit::WrappingLabel* paragraph(const QString& text, const char* role = "body", const char* tone = nullptr) {
  // The label starts without a parent, so the caller must put it in a layout, or otherwise own it,
  // for it to be deleted with the page. The tone property stays unset when no tone is given.
  auto* result = new kit::WrappingLabel(text);
  result->setProperty("role", role);
  if (tone) result->setProperty("tone", tone);
  return result;
}

// One counter for every task page of the process, so an answer to another page's or an older
// request is never taken for the latest.
int64_t next_request() {
  // A plain static is enough as long as requests are made on the GUI thread, since the increment
  // is not atomic. The first number handed out is 1, so 0 never belongs to a request.
  static int64_t counter = 0;
  return ++counter;
}

// For a queued task the same button takes the task out of the queue, so its label depends on the
// state. update_commands() must therefore set the text again whenever the selected task changes
// state.
QString stop_text(const Snapshot& task) {
  return task.state == State::QUEUED ? page_text("Remove from queue") : page_text("Stop");
}

// The runtime explains only tasks that wait: a running task is no longer "saved before
// execution", although its start write took it out of the runtime's durable set.
bool waits(const Snapshot& task) { return task.state == State::QUEUED || task.state == State::FINISHING; }

constexpr int SCOPE_WIDTH = 240;
// This key is sent with the read request and compared in on_values_loaded(), which ignores answers
// under other keys. Both ends have to use this constant.
constexpr const char* BACKUP_POLICY_KEY = "task-backup-policy";

// Reserves the height of four default rows for the whole widget. With rows of 30 pixels that is
// 120 pixels, and a visible header takes its share of them.
void size_table(kit::RecordTableView* table) {
  table->setMinimumHeight(4 * table->verticalHeader()->defaultSectionSize());
}

}  // namespace

// Maps a task kind to the area that the open-area buttons lead to. The two exact kinds are tested
// first because their family "catalogue" would otherwise send them to "safety". After that the
// part before the first dot decides: "backup.report-export" gives "backup" and so "backups". A
// kind without a dot is used whole, because substr accepts npos as a length. An unknown family
// gives nullopt, which callers treat as having no area to open.
std::optional<QString> area_for(const std::string& kind) {
  if (kind == "catalogue.scan") return QStringLiteral("folders");
  if (kind == "catalogue.measure") return QStringLiteral("calibration");
  const std::string family = kind.substr(0, kind.find('.'));
  struct Area {
    const char* family;
    const char* area;
  };
  static constexpr Area AREAS[] = {
      {"backup", "backups"}, {"catalogue", "safety"}, {"scan", "nights"},
      {"import", "nights"},  {"hash", "safety"},      {"assessment", "projects"},
  };
  for (const Area& entry : AREAS) {
    if (family == entry.family) return QString::fromLatin1(entry.area);
  }
  return std::nullopt;
}

std::optional<QString> area_for(const Snapshot& task) { return area_for(task.spec.kind); }

// The two stages follow different rules. A queued task can be removed even if it is not
// cancellable, unless it is marked finish_on_shutdown; a running task needs cancellable. Every
// other state, FINISHING included, gives false.
bool can_stop(const Snapshot& task) {
  if (task.state == State::QUEUED) return !task.spec.finish_on_shutdown;
  return task.state == State::RUNNING && task.spec.cancellable;
}

// Besides enabling the report button, this is the guard that lets open_report() dereference
// task.result, so the test for a result must stay in front.
bool report_supported(const Snapshot& task) {
  return task.result && corvane::tasks::report_identity(task.result->reference).has_value();
}

// ---------------------------------------------------------------------------------------------

TaskDetails::TaskDetails(Snapshot task, TaskController* runtime, Action open_area_action, Action open_report_action,
                         QWidget* parent)
    : QDialog(parent),
      task_(std::move(task)),
      runtime_(runtime),
      area_action_(std::move(open_area_action)),
      report_action_(std::move(open_report_action)) {
  setWindowTitle(details_text("Task details"));
  // The window deletes itself when closed, so whoever keeps a pointer to it must expect the
  // pointer to go stale. show_task() on the page deals with this.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  resize(640, 520);

  auto* column = new QVBoxLayout(this);
  column->setSpacing(theme::SPACE_MD);
  description = new QPlainTextEdit(this);
  description->setReadOnly(true);
  description->setAccessibleName(details_text("Task details"));
  column->addWidget(description, 1);
  progress = new QProgressBar(this);
  progress->setTextVisible(false);
  column->addWidget(progress);

  auto* commands = new QHBoxLayout;
  commands->setSpacing(theme::SPACE_SM);
  stop = new QPushButton(this);
  connect(stop, &QPushButton::clicked, this, &TaskDetails::on_stop);
  commands->addWidget(stop);
  open_area = new QPushButton(details_text("Open affected area"), this);
  // The handler reads task_ when clicked, so the action gets the latest snapshot and not the one
  // the window was opened with.
  connect(open_area, &QPushButton::clicked, this, [this] {
    if (area_action_) area_action_(task_);
  });
  commands->addWidget(open_area);
  // The button is created just when there is an action to call, which is why its handler calls
  // report_action_ without a test and render() checks open_report first.
  if (report_action_) {
    open_report = new QPushButton(details_text("Open report"), this);
    connect(open_report, &QPushButton::clicked, this, [this] { report_action_(task_); });
    commands->addWidget(open_report);
  }
  commands->addStretch(1);
  column->addLayout(commands);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // Close has the reject role in a QDialogButtonBox, so its click arrives here as rejected.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  column->addWidget(buttons);

  // Without a runtime the window still shows the snapshot it was given, with the stop button
  // disabled.
  if (runtime) {
    connect(runtime, &TaskController::changed, this, &TaskDetails::on_changed);
    connect(runtime, &TaskController::persistence_changed, this, &TaskDetails::render);
  }
  // Elapsed time moves on without any signal from the runtime, so a timer redraws the text. The
  // direct render() call below fills the window before the first tick.
  clock_.setInterval(CLOCK_MS);
  connect(&clock_, &QTimer::timeout, this, &TaskDetails::render);
  clock_.start();
  render();
}

// The signal reports changes of any task, so snapshots with another id are skipped. The matching
// one replaces task_ as a whole, and render() and the button handlers then work from it.
void TaskDetails::on_changed(const Snapshot& snapshot) {
  if (snapshot.id != task_.id) return;
  task_ = snapshot;
  render();
}

// The test is repeated at click time, and nothing is changed locally. The window shows a new state
// once on_changed() has received a new snapshot.
void TaskDetails::on_stop() {
  if (runtime_ && can_stop(task_)) runtime_->cancel(task_.id);
}

void TaskDetails::render() {
  const char* C = "TaskDetails";
  QStringList lines = {
      line(C, "Task: {value}", q(text_.kind(task_.spec.kind))),
      line(C, "Affected area: {value}", q(task_.spec.scope)),
      line(C, "State: {value}", q(text_.state(task_.state))),
      line(C, "Trigger: {value}", q(text_.origin(task_.spec.origin))),
      line(C, "Elapsed: {value}", q(text_.elapsed(task_))),
      line(C, "Created: {value}", q(text_.stamp(task_.created_at))),
      line(C, "Started: {value}", q(text_.stamp(task_.started_at))),
      line(C, "Finished: {value}", q(text_.stamp(task_.finished_at))),
      q(text_.progress(task_)),
      line(C, "Task ID: {value}", q(task_.id)),
      line(C, "Owner: {value}", q(task_.spec.owner)),
  };
  // Waiting reasons are asked for just while the registry still knows the task and its state is
  // one that waits. A window opened from a row of past results may show a task that the registry
  // does not hold.
  if (runtime_ && runtime_->registry().find(task_.id) && waits(task_)) {
    for (const auto& reason : text_.blocks(runtime_->waiting_reasons(task_.id), runtime_->snapshots())) {
      lines.append(q(reason));
    }
  }
  if (task_.spec.external) lines.append(details_text("Externally owned; closing this window does not stop it."));
  if (task_.result) {
    if (task_.result->error && !task_.result->error->empty()) lines.append(q(text_.error(*task_.result->error)));
    if (task_.result->reference && shown_reference(*task_.result->reference)) lines.append(q(*task_.result->reference));
  }
  if (task_.state == State::INTERRUPTED) {
    lines.append(details_text("Start a new request in the affected area after reviewing it."));
  }
  const QString text = lines.join(QLatin1Char('\n'));
  // Setting the text resets the cursor, the selection and the scroll position. Skipping the call
  // when nothing changed keeps them for a reader, which matters because the timer calls render()
  // again and again.
  if (description->toPlainText() != text) description->setPlainText(text);

  const bool active = !task_.terminal();
  // The test for a total above zero also protects the division below.
  const bool measurable = task_.progress && task_.progress->total && *task_.progress->total > 0;
  if (measurable || !active) {
    progress->setRange(0, 100);
    int64_t value = 0;
    // Multiplying before dividing keeps the integer result useful: 3 of 8 gives 300 / 8 = 37,
    // whereas 3 / 8 first would give 0. The cap holds the bar at 100 if current runs past the
    // total, as 12 of 8 would give 150.
    if (measurable && active) value = std::min<int64_t>(task_.progress->current * 100 / *task_.progress->total, 100);
    progress->setValue(static_cast<int>(value));
  } else {
    // An empty range from 0 to 0 makes Qt show a moving busy bar, used for an active task with no
    // known total. A finished task takes the branch above, so its hidden bar is not left in that
    // mode.
    progress->setRange(0, 0);
  }
  progress->setVisible(active);

  stop->setText(task_.state == State::QUEUED ? details_text("Remove from queue") : details_text("Stop"));
  stop->setEnabled(runtime_ && can_stop(task_));
  open_area->setEnabled(area_for(task_).has_value());
  if (open_report) open_report->setEnabled(report_supported(task_));
}

// ---------------------------------------------------------------------------------------------

TaskManagementPage::TaskManagementPage(TaskController* runtime, QWidget* parent) : QWidget(parent) {
  // The order of this constructor matters: widgets and models come first, then the connections,
  // and update_commands() and bind() last, because both reach through the widget pointers without
  // testing most of them.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(theme::SPACE_MD);

  // 1. Message line.
  message = paragraph({}, "body", "danger");
  message->hide();
  column->addWidget(message);
  retry = new QPushButton(page_text("Retry saving"), this);
  retry->hide();
  connect(retry, &QPushButton::clicked, this, [this] {
    if (runtime_) runtime_->retry_persistence();
  });
  column->addWidget(retry, 0, Qt::AlignLeft);

  // Places two buttons side by side and an optional third below, spanning both columns. The
  // stretch after the grid keeps the group at the left at its natural width. The caller must add
  // the returned row to a layout, which then owns it.
  auto command_grid = [](QPushButton* left, QPushButton* right, QPushButton* across) {
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(theme::SPACE_SM);
    grid->setVerticalSpacing(theme::SPACE_SM);
    grid->addWidget(left, 0, 0);
    grid->addWidget(right, 0, 1);
    if (across) grid->addWidget(across, 1, 0, 1, 2);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addLayout(grid);
    row->addStretch(1);
    return row;
  };
  // selected() relies on both settings here: single selection lets it take the first selected row,
  // and unsorted tables let it use the view's row number as an index into the model's rows.
  const kit::TableOptions table_options{
      .selection_mode = QAbstractItemView::SingleSelection, .sortable = false, .flex_column = 1};

  // 2. Active and waiting.
  column->addWidget(new kit::SectionHeader(page_text("Active and waiting"), this));
  // The model begins with no runtime and no rows; bind() supplies both.
  upper_model = new TaskModel(nullptr, false, this);
  auto upper_options = table_options;
  upper_options.accessible_name = page_text("Active and waiting tasks");
  // The waiting reason takes the spare width; a long scope is shortened rather than pushing it
  // out of view.
  upper_options.flex_column = 6;
  upper_table = kit::make_table(upper_model, upper_options);
  // The mode has to be set before the width, because Qt does not let resizeSection change a
  // section that stretches or fits its contents.
  upper_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Interactive);
  upper_table->horizontalHeader()->resizeSection(1, SCOPE_WIDTH);
  size_table(upper_table);
  column->addWidget(upper_table);
  upper_empty = paragraph(page_text("No active or waiting tasks."), "muted");
  column->addWidget(upper_empty);
  wait_notice = new AvailabilityNotice(this);
  connect(wait_notice, &AvailabilityNotice::task_requested, this, &TaskManagementPage::focus_task);
  column->addWidget(wait_notice);
  upper_details = new QPushButton(page_text("Details…"), this);
  upper_area = new QPushButton(page_text("Open affected area"), this);
  stop = new QPushButton(page_text("Stop"), this);
  column->addLayout(command_grid(upper_details, upper_area, stop));
  stop_reason = paragraph({}, "blocker");
  stop_reason->hide();
  column->addWidget(stop_reason);

  // 3. Automation and execution.
  column->addWidget(new kit::SectionHeader(page_text("Automation and execution"), this));
  auto* card = new kit::Card(QStringLiteral("true"), this, theme::SPACE_MD);
  auto* limit_row = new QHBoxLayout;
  limit_row->setSpacing(theme::SPACE_SM);
  auto* limit_label = new QLabel(page_text("Maximum concurrent long tasks"), card);
  limit_label->setTextFormat(Qt::PlainText);
  limit_label->setProperty("role", "body");
  max_parallel = new QSpinBox(card);
  // The spin box clamps whatever it is given to this range, so a stored limit of 6 would appear as
  // 4. The value 2 below is a starting point that on_policy_changed() replaces.
  max_parallel->setRange(1, 4);
  max_parallel->setValue(2);
  max_parallel->setAccessibleName(page_text("Maximum concurrent long tasks"));
  limit_label->setBuddy(max_parallel);
  limit_row->addWidget(limit_label, 1);
  limit_row->addWidget(max_parallel);
  card->body->addLayout(limit_row);
  card->add(paragraph(page_text("Applies to the tasks listed here in this application session. Running tasks finish "
                                "when the limit is reduced. Windows-owned schedules keep their execution mode."),
                      "caption"));
  card->add(paragraph(page_text("Manage automatic backups, integrity checks and recovery tests in the existing backup "
                                "schedule editor."),
                      "caption"));
  open_schedules = new QPushButton(page_text("Open backup schedules…"), card);
  connect(open_schedules, &QPushButton::clicked, this, [this] { emit area_requested(QStringLiteral("backups")); });
  card->body->addWidget(open_schedules, 0, Qt::AlignLeft);
  backup_jobs = new QComboBox(card);
  backup_jobs->setAccessibleName(page_text("Backup job"));
  // The box is still empty here and gets its items in on_values_loaded(), so this slot cannot run
  // before startup_line and edit_startup exist.
  connect(backup_jobs, &QComboBox::currentIndexChanged, this, [this] { update_startup(); });
  card->body->addWidget(backup_jobs);
  startup_line = paragraph({}, "caption");
  card->add(startup_line);
  card->add(paragraph(page_text("Startup checks use the latest complete version and do not enable automatic backups. "
                                "According to schedule adds no checks when regular checks are off."),
                      "caption"));
  edit_startup = new QPushButton(page_text("Edit startup checks and schedule…"), card);
  connect(edit_startup, &QPushButton::clicked, this, [this] {
    if (backup_jobs->currentIndex() < 0) return;
    // The job's id travels inside the area name: a job with id "j1" asks for "backup-schedule:j1".
    // The index test above keeps a request without an id from being sent.
    emit area_requested(QStringLiteral("backup-schedule:") + backup_jobs->currentData().toString());
  });
  card->body->addWidget(edit_startup, 0, Qt::AlignLeft);
  save = new QPushButton(page_text("Save execution settings"), card);
  connect(save, &QPushButton::clicked, this, &TaskManagementPage::on_save);
  card->body->addWidget(save, 0, Qt::AlignLeft);
  save_notice = new AvailabilityNotice(card);
  card->add(save_notice);
  // The text stays empty until on_save() writes to it. apply_saved_line() uses that to tell
  // whether a save was requested on this page.
  saved_line = paragraph({}, "caption");
  saved_line->hide();
  card->add(saved_line);
  column->addWidget(card);

  // 4. Recent results.
  column->addWidget(new kit::SectionHeader(page_text("Recent results"), this));
  retention = paragraph({}, "caption");
  column->addWidget(retention);
  lower_model = new TaskModel(nullptr, true, this);
  auto lower_options = table_options;
  lower_options.accessible_name = page_text("Recent task results");
  lower_table = kit::make_table(lower_model, lower_options);
  size_table(lower_table);
  column->addWidget(lower_table);
  lower_empty = paragraph(page_text("No recent task results."), "muted");
  column->addWidget(lower_empty);
  lower_details = new QPushButton(page_text("Details…"), this);
  lower_area = new QPushButton(page_text("Open affected area"), this);
  column->addLayout(command_grid(lower_details, lower_area, nullptr));
  previous_results = new QPushButton(page_text("Previous results"), this);
  next_results = new QPushButton(page_text("Next results"), this);
  refresh_results = new QPushButton(page_text("Refresh results"), this);
  column->addLayout(command_grid(previous_results, next_results, refresh_results));
  column->addStretch(1);

  // Default settings fill the limit and the retention sentence, so the page is complete before a
  // runtime is bound. bind() repeats the call with the real settings.
  on_policy_changed(Settings());

  for (auto* table : {upper_table, lower_table}) {
    auto* model = table == upper_table ? upper_model : lower_model;
    // The connection belongs to the selection model the table has now. Giving the table another
    // model later would bring a new selection model, and this connection would have to be made
    // again.
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TaskManagementPage::update_commands);
    // Qt clears the selection on a model reset without emitting selectionChanged, so the reset
    // must be followed separately or the buttons would keep serving a task no longer selected.
    // Inserted and removed rows also decide whether the empty-table texts show.
    connect(model, &QAbstractItemModel::modelReset, this, &TaskManagementPage::update_commands);
    connect(model, &QAbstractItemModel::rowsInserted, this, &TaskManagementPage::update_commands);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TaskManagementPage::update_commands);
    connect(table, &QAbstractItemView::doubleClicked, this, [this, table, model] {
      if (auto task = selected(table, model)) show_task(*task);
    });
  }
  connect(upper_details, &QPushButton::clicked, this, [this] {
    if (auto task = selected(upper_table, upper_model); task && bound_) show_task(*task);
  });
  connect(lower_details, &QPushButton::clicked, this, [this] {
    if (auto task = selected(lower_table, lower_model); task && bound_) show_task(*task);
  });
  connect(upper_area, &QPushButton::clicked, this, [this] { open_area_of(selected(upper_table, upper_model)); });
  connect(lower_area, &QPushButton::clicked, this, [this] { open_area_of(selected(lower_table, lower_model)); });
  connect(stop, &QPushButton::clicked, this, &TaskManagementPage::on_stop);
  connect(previous_results, &QPushButton::clicked, this, [this] { move_history(-PAGE_SIZE); });
  connect(next_results, &QPushButton::clicked, this, [this] { move_history(PAGE_SIZE); });
  connect(refresh_results, &QPushButton::clicked, this, &TaskManagementPage::refresh_history);

  clock_.setInterval(CLOCK_MS);
  // Just the upper model gets the tick, as it holds the tasks that are still going on.
  connect(&clock_, &QTimer::timeout, upper_model, &TaskModel::tick);
  clock_.start();
  // Being single-shot, the timer can be restarted by each finished task, so several that end close
  // together lead to one reload after the last of them.
  history_timer_.setSingleShot(true);
  history_timer_.setInterval(HISTORY_DELAY_MS);
  connect(&history_timer_, &QTimer::timeout, this, &TaskManagementPage::refresh_history);

  update_commands();
  if (runtime) bind(runtime);
}

// The base class deletes the children after this class's members are gone. The handlers that
// show_task() connects use details_, so they must be cut off here. Searching direct children is
// enough because both kinds of window are created with the page as parent.
TaskManagementPage::~TaskManagementPage() {
  // The details windows are children and outlive the members: they must not report back.
  for (TaskDetails* window : findChildren<TaskDetails*>(Qt::FindDirectChildrenOnly))
    disconnect(window, nullptr, this, nullptr);
  for (auto* dialog : findChildren<backup::BackupReportDialog*>(Qt::FindDirectChildrenOnly))
    disconnect(dialog, nullptr, this, nullptr);
}

// A page accepts one runtime for its lifetime. Binding the same one again returns early, so no
// signal is connected twice; null or a different runtime throws.
void TaskManagementPage::bind(TaskController* runtime) {
  if (!runtime) throw ValueError("A task runtime is required");
  if (bound_) {
    if (runtime == runtime_) return;
    throw RuntimeError("Task page is already bound");
  }
  runtime_ = runtime;
  bound_ = true;

  upper_model->set_runtime(runtime);
  std::vector<Snapshot> live;
  for (const Snapshot& snapshot : runtime->snapshots()) {
    // Tasks already finished are left out here; past results come to the lower table through
    // load_history().
    if (!snapshot.terminal()) live.push_back(snapshot);
  }
  upper_model->replace(std::move(live));
  lower_model->set_runtime(runtime);

  // This connection must come before the next one. Qt calls slots in the order they were
  // connected, so the model already holds the new snapshot when on_task_changed() lets
  // update_commands() read the selected row.
  connect(runtime, &TaskController::changed, upper_model, &TaskModel::update_task);
  connect(runtime, &TaskController::changed, this, &TaskManagementPage::on_task_changed);
  connect(runtime, &TaskController::ready, this, &TaskManagementPage::refresh_history);
  connect(runtime, &TaskController::policy_changed, this, &TaskManagementPage::on_policy_changed);
  connect(runtime, &TaskController::persistence_changed, this, &TaskManagementPage::on_persistence_changed);
  connect(runtime, &TaskController::history_loaded, this, &TaskManagementPage::on_history_loaded);
  connect(runtime, &TaskController::report_loaded, this, &TaskManagementPage::on_report_loaded);
  connect(runtime, &TaskController::admission_changed, this, &TaskManagementPage::update_commands);

  // With bound_ set, update_commands() no longer touches the limit box and the save button. They
  // are handed to this binding together with save_conditions(), which supplies the reasons against
  // saving.
  save_binding_ = new TaskAvailability(
      runtime, nullptr, {max_parallel, save}, save_notice, [this] { return save_conditions(); }, this);
  connect(runtime, &TaskController::values_loaded, this, &TaskManagementPage::on_values_loaded);
  // Signals sent before the connections above were missed, so the current state is fetched once by
  // hand. If the runtime is not ready yet, its ready signal starts the first history load instead.
  on_policy_changed(runtime->settings());
  on_persistence_changed();
  if (runtime->is_ready()) refresh_history();
  load_backup_policies();
  update_startup();
}

void TaskManagementPage::load_backup_policies() {
  if (!runtime_) return;
  // The function captures the engine by value and not the page, so running it does not touch any
  // widget. Its result comes back through values_loaded under the same key.
  runtime_->read_values(BACKUP_POLICY_KEY, [engine = runtime_->engine()]() -> std::any {
    return db::session_scope(engine, [](db::Session& session) { return backup_tasks::policies(session); });
  });
}

void TaskManagementPage::on_values_loaded(const std::string& key, const std::any& value, const std::string& error) {
  if (key != BACKUP_POLICY_KEY) return;
  // The selected job is remembered by id, since its position may differ in the new list.
  const QString remembered = backup_jobs->currentData().toString();
  // Clearing and filling the box would otherwise call update_startup() for half-built states. With
  // its signals blocked, the explicit call at the end does the work once.
  const QSignalBlocker hold(backup_jobs);
  backup_jobs->clear();
  // The pointer form of any_cast returns null on a type mismatch and does not throw. The type must
  // equal what backup_tasks::policies() returns in load_backup_policies(), otherwise the list
  // stays empty.
  const auto* policies = std::any_cast<std::vector<std::pair<backup_jobs::Job, backup_schedule::Settings>>>(&value);
  if (error.empty() && policies) {
    for (const auto& [job, settings] : *policies) {
      backup_jobs->addItem(QString::fromStdString(job.name), QString::fromStdString(job.id));
      // addItem stored the job's id under Qt::UserRole, so the startup setting takes the next
      // role. update_startup() reads it from there.
      backup_jobs->setItemData(backup_jobs->count() - 1, QString::fromStdString(settings.startup_check),
                               Qt::UserRole + 1);
    }
  }
  const int again = backup_jobs->findData(remembered);
  // If the remembered job is gone, the first one is chosen: with b selected and a new list of a
  // and c, the box moves to a. An empty list gives -1, which update_startup() shows as having no
  // jobs.
  backup_jobs->setCurrentIndex(again >= 0 ? again : (backup_jobs->count() > 0 ? 0 : -1));
  update_startup();
}

// Describes the selected job's startup check. Any stored value other than "launch" is shown as
// following the schedule.
void TaskManagementPage::update_startup() {
  const int index = backup_jobs->currentIndex();
  if (index < 0) {
    startup_line->setText(page_text("No backup jobs"));
  } else if (backup_jobs->itemData(index, Qt::UserRole + 1).toString() == QStringLiteral("launch")) {
    startup_line->setText(page_text("On every CORVANE start"));
  } else {
    startup_line->setText(page_text("According to schedule"));
  }
  edit_startup->setEnabled(index >= 0 && runtime_ && runtime_->accepting());
}

// Returns the first reason that applies, and an empty list means that saving is allowed. Readiness
// is tested before accepting(), so a runtime that is still loading is reported as loading and not
// as closing.
QStringList TaskManagementPage::save_conditions() const {
  if (!runtime_) return {page_text("CORVANE is closing; settings cannot be changed.")};
  if (!runtime_->is_ready()) return {page_text("Loading execution settings…")};
  if (!runtime_->accepting()) return {page_text("CORVANE is closing; settings cannot be changed.")};
  if (runtime_->settings_pending()) return {page_text("Saving execution settings…")};
  return {};
}

// Returns a copy, so the caller may keep the task while the model changes. The row is checked
// against the model because this also runs from the model's own change signals.
std::optional<Snapshot> TaskManagementPage::selected(const kit::RecordTableView* table, const TaskModel* model) const {
  const QModelIndexList rows = table->selectionModel()->selectedRows();
  if (rows.isEmpty()) return std::nullopt;
  const int row = rows.front().row();
  if (row < 0 || row >= model->rowCount()) return std::nullopt;
  return model->rows()[static_cast<size_t>(row)];
}

// Works everything out afresh from the current selection and state, so it can be called from any
// handler, in any number. Call it after the state has changed, not before.
void TaskManagementPage::update_commands() {
  const auto upper = selected(upper_table, upper_model);
  const auto lower = selected(lower_table, lower_model);

  if (edit_startup) edit_startup->setEnabled(backup_jobs->currentIndex() >= 0 && runtime_ && runtime_->accepting());
  upper_details->setEnabled(upper && bound_);
  upper_area->setEnabled(upper && area_for(*upper));
  lower_details->setEnabled(lower && bound_);
  lower_area->setEnabled(lower && area_for(*lower));

  stop->setText(upper ? stop_text(*upper) : page_text("Stop"));
  stop->setEnabled(upper && can_stop(*upper));
  // The explanation needs a selected task. With nothing selected the button is disabled as well,
  // but there is nothing to explain.
  const bool unstoppable = upper && !can_stop(*upper);
  stop_reason->setText(unstoppable ? page_text("This task cannot be stopped at this stage.") : QString());
  stop_reason->setVisible(unstoppable);

  QStringList reasons;
  QStringList task_ids;
  if (upper && runtime_ && waits(*upper)) {
    const auto blocks = runtime_->waiting_reasons(upper->id);
    for (const auto& text : upper_model->text().blocks(blocks, runtime_->snapshots())) {
      if (!reasons.contains(q(text))) reasons.append(q(text));
    }
    // Several blocks may name the same task, and each id is kept once in order of first
    // appearance: t1, t2, t1 becomes t1, t2.
    for (const auto& block : blocks) {
      if (block.task_id && !task_ids.contains(q(*block.task_id))) task_ids.append(q(*block.task_id));
    }
  }
  // The call is made with empty lists too, so the notice also learns when the selection no longer
  // waits for anything.
  wait_notice->present(reasons, task_ids);

  upper_empty->setVisible(upper_model->rowCount() == 0);
  lower_empty->setVisible(lower_model->rowCount() == 0);

  // Paging is held back while an answer is on its way, because has_more_ still describes the page
  // shown before.
  previous_results->setEnabled(offset_ > 0 && !outstanding_);
  next_results->setEnabled(has_more_ && !outstanding_);
  refresh_results->setEnabled(bound_ && runtime_ && !outstanding_ && runtime_->accepting());

  if (!bound_) {
    max_parallel->setEnabled(false);
    save->setEnabled(false);
  }
}

void TaskManagementPage::on_task_changed(const Snapshot& snapshot) {
  update_commands();
  // A hidden page skips the reload because showEvent() fetches the history when the page is shown
  // again.
  if (snapshot.terminal() && isVisible()) history_timer_.start();
}

void TaskManagementPage::on_policy_changed(const Settings& settings) {
  max_parallel->setValue(static_cast<int>(settings.max_parallel));
  // Qt puts the number in place of %n and uses it to choose the plural form of the translation, so
  // a limit of 200 reads "The latest 200 task summaries".
  retention->setText(QCoreApplication::translate("TaskManagementPage",
                                                 "The latest %n task summaries are retained. Reports, manifests, "
                                                 "backup versions and files keep their existing retention rules.",
                                                 nullptr, static_cast<int>(settings.history_limit)));
}

void TaskManagementPage::on_persistence_changed() {
  if (!runtime_) return;
  QStringList errors;
  for (const std::string& error : runtime_->persistence_errors()) {
    if (!errors.contains(q(error))) errors.append(q(error));
  }
  // Protects a report message from being wiped by the next update that has no errors. The exchange
  // clears the flag as it reads it, so the message survives one such update and the one after
  // removes it. It must stay left of the && so that the flag is also used up when real errors
  // replace the message.
  if (std::exchange(keep_report_message_, false) && errors.isEmpty()) {
    retry->hide();
  } else if (errors.isEmpty()) {
    message->clear();
    message->hide();
    retry->hide();
  } else {
    message->setText(page_text("Task data could not be saved or loaded. {details}")
                         .replace(QLatin1String("{details}"), errors.join(QStringLiteral(" · "))));
    message->show();
    retry->show();
  }
  apply_saved_line();
  update_commands();
}

void TaskManagementPage::apply_saved_line() {
  // Leaves the line alone while a save is still pending, or when its text is empty because none
  // was requested here.
  if (!runtime_ || runtime_->settings_pending() || saved_line->text().isEmpty()) return;
  saved_line->setText(page_text("Execution settings saved."));
}

void TaskManagementPage::on_save() {
  if (!runtime_ || !save_binding_ || !save_binding_->refresh()) return;
  // The text is written before the update, so that a persistence_changed signal sent during the
  // call already finds a line to complete.
  saved_line->setText(page_text("Saving execution settings…"));
  saved_line->show();
  // The page edits just the limit on parallel tasks, so the history limit is passed on from the
  // current settings to keep it unchanged.
  runtime_->update_settings(Settings(max_parallel->value(), runtime_->settings().history_limit));
  save_binding_->refresh();
}

void TaskManagementPage::on_stop() {
  const auto task = selected(upper_table, upper_model);
  if (!runtime_ || !task || !can_stop(*task)) return;
  runtime_->cancel(task->id);
}

void TaskManagementPage::open_area_of(const std::optional<Snapshot>& task) {
  if (!task) return;
  if (const auto area = area_for(*task)) emit area_requested(*area);
}

void TaskManagementPage::refresh_history() {
  if (!runtime_ || !runtime_->is_ready() || !runtime_->accepting()) return;
  // Taking a new number makes answers to earlier requests obsolete. The number and the flag are
  // set before the call, so the state is right even if the answer arrives while load_history() is
  // still running.
  latest_history_ = next_request();
  outstanding_ = true;
  // One row more than a page is requested, to learn whether a further page exists without
  // counting. If PAGE_SIZE were 20, then 21 rows back would mean yes and 20 would mean no.
  runtime_->load_history(latest_history_, offset_, PAGE_SIZE + 1);
  update_commands();
}

void TaskManagementPage::on_history_loaded(int64_t request, const std::vector<Snapshot>& rows) {
  if (request != latest_history_) return;
  outstanding_ = false;
  has_more_ = rows.size() > static_cast<size_t>(PAGE_SIZE);
  // Drops the extra row that served as the sign of a next page. The minimum keeps the end iterator
  // valid when fewer rows came back than a page holds.
  std::vector<Snapshot> shown(rows.begin(), rows.begin() + std::min<ptrdiff_t>(PAGE_SIZE, std::ssize(rows)));
  lower_model->replace(std::move(shown));
  update_commands();
}

// Ignoring steps while a request is out keeps quick clicks from running past the last page. The
// offset stops at zero, so stepping back by 20 from 10 gives 0.
void TaskManagementPage::move_history(int64_t step) {
  if (outstanding_) return;
  offset_ = std::max<int64_t>(0, offset_ + step);
  refresh_history();
}

// Keeps one window per task id: an open one is brought to the front. The test of the stored
// pointer matters because a window deletes itself, which leaves an entry whose guarded pointer is
// null.
void TaskManagementPage::show_task(const Snapshot& task) {
  const QString id = q(task.id);
  if (auto found = details_.find(id); found != details_.end() && found->second) {
    found->second->show();
    found->second->raise();
    found->second->activateWindow();
    return;
  }
  auto* window = new TaskDetails(
      task, runtime_, [this](const Snapshot& target) { open_area_of(target); },
      [this](const Snapshot& target) { open_report(target); }, this);
  details_[id] = window;
  // Closing forgets the window at once, so a new request opens a fresh one even before the
  // closed window is deleted.
  connect(window, &QDialog::finished, this, [this, id, window] {
    // Comparing with window protects an entry that already refers to a newer window for the same
    // task.
    if (auto found = details_.find(id); found != details_.end() && found->second == window) details_.erase(found);
  });
  connect(window, &QObject::destroyed, this, [this, id] {
    // Qt clears guarded pointers before it emits destroyed, so a null entry belongs to a window
    // that is gone. A non-null entry is a newer window for the same id and stays.
    if (auto found = details_.find(id); found != details_.end() && !found->second) details_.erase(found);
  });
  window->show();
}

void TaskManagementPage::open_report(const Snapshot& task) {
  if (!runtime_ || !report_supported(task)) return;
  // A later request replaces this number, so if two reports are asked for in quick succession,
  // just the last one opens.
  latest_report_ = next_request();
  runtime_->load_report(latest_report_, task.result->reference);
}

void TaskManagementPage::on_report_loaded(int64_t request, const std::any& report, const std::string& error) {
  if (request != latest_report_) return;
  // The pointer form of any_cast gives null when the answer holds no Json, which the test below
  // treats like an error.
  const Json* loaded = std::any_cast<Json>(&report);
  if (!error.empty() || !loaded) {
    message->setText(page_text("The report could not be opened. {details}")
                         .replace(QLatin1String("{details}"), q(error)));
    message->show();
    // Tells on_persistence_changed() to leave this message standing at its next call without
    // errors.
    keep_report_message_ = true;
    return;
  }
  auto* dialog = new backup::BackupReportDialog(*loaded, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setModal(false);
  connect(dialog, &backup::BackupReportDialog::export_requested, this, &TaskManagementPage::export_report);
  dialog->show();
}

// Writes the report as a task of the runtime, not directly on the GUI thread, so the export
// appears among the other tasks and has its own details window.
void TaskManagementPage::export_report(const Json& report, const backup_reports::Labels& labels,
                                       const QString& filename) {
  if (!runtime_ || !runtime_->accepting()) return;
  const std::string destination = filename.toStdString();
  const Spec spec({.kind = "backup.report-export",
                   .scope = destination,
                   .claims = {corvane::tasks::storage_claim(std::nullopt)},
                   .cancellable = false});
  // The worker gets its own copies, made here on the GUI thread.
  auto write = [report, labels, destination](const task_adapters::Context& context) -> task_adapters::Outcome {
    // The checkpoint comes before the writing begins; after it the function goes straight through
    // to its result.
    context.checkpoint();
    backup_reports::export_report(report, destination, labels);
    // The destination is stored as the result's reference. A plain path has none of the prefixes
    // that shown_reference() hides, so the details window shows where the file went.
    return corvane::tasks::Result(State::SUCCEEDED, destination);
  };
  const std::string id = runtime_->submit(spec, new task_adapters::CallableAdapter(std::move(write)));
  focus_task(q(id));
}

// The registry is asked first because it has the runtime's current snapshot. The fallback covers
// the page of results now in the lower table, and an id found in neither place does nothing.
void TaskManagementPage::focus_task(const QString& task_id) {
  const std::string id = task_id.toStdString();
  if (runtime_) {
    if (const Snapshot* task = runtime_->registry().find(id)) {
      show_task(*task);
      return;
    }
  }
  const auto& rows = lower_model->rows();
  const auto found = std::ranges::find_if(rows, [&](const Snapshot& row) { return row.id == id; });
  if (found != rows.end()) show_task(*found);
}

// Gives null both for a task with no entry and for one whose window has already been deleted.
TaskDetails* TaskManagementPage::details(const QString& task_id) const {
  const auto found = details_.find(task_id);
  return found == details_.end() ? nullptr : found->second.data();
}

void TaskManagementPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous show events come from the window system, for example when a minimised window is
  // restored, and need no reload. The others mean the program showed the page, so it catches up on
  // results and backup jobs that may have changed meanwhile.
  if (!event->spontaneous()) {
    refresh_history();
    load_backup_policies();
  }
}

}  // namespace corvane::ui::tasks
