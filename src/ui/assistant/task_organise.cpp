/*
 * Guides the user through filing archive frames into a folder tree: choose a root, shape the
 * rules, check the plan, move the files. start_planning copies the inputs into a worker that fills
 * a shared outcome; on_planned joins the thread, adopts the plan and shows it, and start_move
 * passes that plan to a second worker. Both workers report back through signals, and each handler
 * joins its thread before it does anything else. plan_ decides whether the user may go on from the
 * check, and editing the root or a rule drops it. A set of frames handed over from elsewhere
 * limits the next plan.
 */
#include "ui/assistant/task_organise.hpp"

#include <QCoreApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "db/session.hpp"
#include "domain/fileops/durable_run.hpp"
#include "domain/fileops/organizer.hpp"
#include "domain/fileops/organizer_plan.hpp"
#include "domain/fileops/organizer_rules.hpp"
#include "domain/fileops/run_summary.hpp"
#include "domain/text/plurals.hpp"
#include "domain/text/quantities.hpp"
#include "platform/settings.hpp"
#include "ui/assistant/organise_settings.hpp"
#include "ui/fileops/destination_text.hpp"
#include "ui/fileops/file_operation_text.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/kit/states.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/theme/palette.hpp"

namespace corvane::ui::assistant {
namespace {

namespace fs = std::filesystem;

QString tx(const char* text) { return QCoreApplication::translate("OrganiseTask", text); }
// The plural variant: Qt replaces %n with the count, so "%n files" with 3 reads "3 files" when no
// translation is loaded. Qt takes an int here, hence the cast.
QString tx(const char* text, int64_t count) {
  return QCoreApplication::translate("OrganiseTask", text, nullptr, static_cast<int>(count));
}
QString from(const std::string& text) { return QString::fromStdString(text); }
QString bytes(int64_t count) { return from(quantities::format_bytes(count)); }
QString number(int64_t value) { return QString::number(value); }

// These indexes must follow the order of the step titles given to the base class and of the
// add_page calls in the constructor.
constexpr int STEP_ARCHIVE = 0;
constexpr int STEP_RULES = 1;
constexpr int STEP_CHECK = 2;
constexpr int STEP_MOVE = 3;
constexpr int SKIPPED_MIN_HEIGHT = 132;
constexpr int SKIPPED_MAX_HEIGHT = 220;

// One row of the skipped table, worded once.
struct SkippedRow {
  QString file;
  QString reason;
  bool operator==(const SkippedRow&) const = default;
};

std::vector<kit::Column> skipped_columns() {
  using kit::on;
  using kit::Value;
  return {
      {.heading = tx("File"), .value = on<SkippedRow>([](const SkippedRow& s) { return Value(s.file); })},
      {.heading = tx("Left where it is, because"),
       .value = on<SkippedRow>([](const SkippedRow& s) { return Value(s.reason); })},
  };
}

// The plan's folder as shown: below the root relative to it, elsewhere in full.
QString folder_text(const fs::path& folder, const fs::path& root) {
  // Works on the text of the paths alone and never looks at the disk. With root /a, /a/b/c becomes
  // b/c, while /x/y becomes ../x/y and is therefore shown in full. The result is empty when no
  // relative path exists, and that has to be tested before begin() is dereferenced.
  const fs::path relative = folder.lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..") return from(folder.string());
  return from(relative.string());
}

}  // namespace

// Made-up values for one frame, used only for the preview. The pool variant turns it into a dark
// and leaves filter known but without a value, which shows how a rule reads when a placeholder has
// nothing behind it.
organizer::TemplateValues example_values(bool pool) {
  organizer::TemplateValues values{
      {"target", "NGC 7000"},   {"night", "2026-08-07"},       {"setup", "Askar 107PHQ"}, {"frame_type", "LIGHT"},
      {"filter", "Ha"},         {"camera", "ToupTek 2600C"},   {"telescope", "Askar 107PHQ"},
      {"gain", "100"},          {"offset", "30"},              {"set_temp", "m10C"},      {"exposure", "300s"},
      {"binning", "1x1"},
  };
  if (pool) {
    values["frame_type"] = "DARK";
    values["filter"] = std::nullopt;
  }
  return values;
}

// Trims the field and falls back to the default when nothing is left: " a/b " gives a/b, and three
// spaces give the default. The preview and start_planning both go through here, so they read a
// field the same way.
std::string rule_in_use(const QString& text, bool pool) {
  const QString rule = text.trimmed();
  if (rule.isEmpty()) {
    return std::string(pool ? organizer::DEFAULT_POOL_TEMPLATE : organizer::DEFAULT_PROJECT_TEMPLATE);
  }
  return rule.toStdString();
}

// Fills the rule with the sample values through organizer::render_template. A rule that raises
// PlanError yields its explanation in place of a path, so half-typed input can be shown on every
// keystroke. A rule that renders to nothing is shown as having no folder.
QString example_line(const QString& rule, bool pool) {
  QString path;
  try {
    const std::string filled = organizer::render_template(rule_in_use(rule, pool), example_values(pool));
    path = filled.empty() ? tx("(no folder)") : from(filled) + QStringLiteral("/frame_0001.fits");
  } catch (const organizer::PlanError& error) {
    path = tx("The rule cannot be read: %1").arg(fileops::describe(error));
  }
  return (pool ? tx("Calibration pool: %1") : tx("Lights: %1")).arg(path);
}

// Takes its inputs by value, so run() reads no widget and no member of the task from the other
// thread. Only the outcome is shared with the owner.
PlanWorker::PlanWorker(std::shared_ptr<PlanOutcome> outcome, fs::path root, std::string project_rule,
                       std::string pool_rule, std::optional<std::set<int64_t>> scope)
    : outcome_(std::move(outcome)),
      root_(std::move(root)),
      project_rule_(std::move(project_rule)),
      pool_rule_(std::move(pool_rule)),
      scope_(std::move(scope)) {}

// Builds the plan on the worker thread. Every exception is caught, since one escaping there would
// end the program, and it is stored so that on_plan_failed can rethrow it on the GUI thread and
// choose the wording.
void PlanWorker::run() {
  try {
    outcome_->plan = db::session_scope([&](db::Session& session) {
      return organizer::build_plan(session, root_, project_rule_, pool_rule_, true, scope_);
    });
  } catch (...) {
    outcome_->plan.reset();
    outcome_->error = std::current_exception();
  }
  // The outcome is complete before the owner hears of it.
  if (outcome_->plan) {
    emit finished();
  } else {
    emit failed();
  }
}

void MoveWorker::run() {
  // Doubles as the success flag: it holds a value only if the run and the closing of its session
  // both went through.
  std::optional<QString> record;
  QString settled;
  QString error;
  try {
    db::session_scope([&](db::Session& session) {
      const manifest::Manifest run =
          durable_run::execute_plan(session, plan_, [this](int64_t current, int64_t total, const organizer::PlannedMove& move) {
            // Emitted on the worker thread. A receiver living in another thread gets it through
            // its event loop.
            emit progress(static_cast<int>(current), static_cast<int>(total), from(move.target.filename().string()));
          });
      // Copied out as text because the manifest exists only inside this lambda.
      record = from(run.path().string());
      if (run.settled_before) settled = fileops::settled_message(*run.settled_before).value_or(QString());
    });
  } catch (const std::exception& e) {
    // The session scope can still throw after the record was set, and such a run must be reported
    // as failed.
    record.reset();
    error = fileops::describe_error(e);
  }
  if (record) {
    emit finished(*record, settled);
  } else {
    emit failed(error);
  }
}

OrganiseTask::OrganiseTask(kit::WorkReporter* work, QWidget* parent)
    : AssistantTask(tx("Tidy the archive"),
                    tx("Move frames out of the folders they were captured into and file them by target, night and "
                       "filter."),
                    {{tx("Archive"), tx("Where the tidy archive lives")},
                     {tx("Folder rules"), tx("How the tree is shaped")},
                     {tx("Check"), tx("Every move, before any of them")},
                     {tx("Move"), tx("Carry it out and record it")}},
                    parent),
      work_(work) {
  const auto settings = platform::settings_store();

  // 1 Archive.
  QWidget* archive = step_page(theme::SPACE_MD);
  // Created without a parent. Adding the card to the page's layout further down gives it one, and
  // with that an owner; the cards on the later pages work the same way.
  auto* where = new kit::Card;
  where->add(new kit::SectionHeader(tx("Where should the tidy archive live?"), where,
                                    tx("Within one drive a move is a rename and takes no time. Across drives every "
                                       "file is copied, compared by hash and only then removed, so nothing can be "
                                       "lost halfway.")));
  auto* row_host = where->add(new QWidget(where));
  auto* row = new QHBoxLayout(row_host);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(theme::SPACE_SM);
  auto* root_label = new QLabel(tx("Archive root"), row_host);
  root_label->setProperty("role", QStringLiteral("label"));
  row->addWidget(root_label);
  root_ = new QLineEdit(settings->value(ORGANISE_ROOT_KEY, QString()).toString(), row_host);
  root_->setPlaceholderText(tx("Where the tidy archive should live"));
  row->addWidget(root_, 1);
  browse_ = new QPushButton(tx("Browse\u2026"), row_host);
  row->addWidget(browse_);
  scope_line_ = where->add(role_label(QString(), "caption", where));
  archive->layout()->addWidget(where);
  // The cast is unchecked, so step_page has to go on installing a QVBoxLayout. The stretch keeps
  // the card at the top of the page.
  static_cast<QVBoxLayout*>(archive->layout())->addStretch(1);
  add_page(archive);

  // 2 Folder rules.
  QWidget* rules = step_page(theme::SPACE_MD);
  auto* preview = new kit::Card;
  preview->add(new kit::SectionHeader(tx("What the folders will look like"), preview,
                                      tx("One real frame, filed by the current rules. Darks and bias belong to no "
                                         "project and go into a shared calibration pool instead.")));
  lights_example_ = preview->add(role_label(QString(), "strong", preview));
  lights_example_->setObjectName(QStringLiteral("lightsExample"));
  pool_example_ = preview->add(role_label(QString(), "strong", preview));
  pool_example_->setObjectName(QStringLiteral("poolExample"));
  rules->layout()->addWidget(preview);
  auto* rule_card = new kit::Card;
  rule_card->add(new kit::SectionHeader(tx("Folder rules"), rule_card,
                                        tx("Only change these if the shape above is not what you want.")));
  auto* form_host = rule_card->add(new QWidget(rule_card));
  auto* form = new kit::FormLayout(form_host);
  form->setContentsMargins(0, 0, 0, 0);
  form->setRowWrapPolicy(QFormLayout::WrapAllRows);
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  // The default applies only when the setting is absent. start_planning stores the rule after
  // rule_in_use, so a field left blank comes back with the default next time.
  project_rule_ = new QLineEdit(
      settings->value(ORGANISE_PROJECT_TEMPLATE_KEY, from(std::string(organizer::DEFAULT_PROJECT_TEMPLATE))).toString(),
      form_host);
  pool_rule_ = new QLineEdit(
      settings->value(ORGANISE_POOL_TEMPLATE_KEY, from(std::string(organizer::DEFAULT_POOL_TEMPLATE))).toString(),
      form_host);
  // A line edit starts with its cursor at the end of the text, which would scroll the beginning of
  // a long rule out of view.
  project_rule_->setCursorPosition(0);
  pool_rule_->setCursorPosition(0);
  form->addRow(tx("Projects"), project_rule_);
  form->addRow(tx("Calibration pool"), pool_rule_);
  form->addRow(role_label(tx("Placeholders: target, night, setup, frame_type, filter, camera, telescope, gain, offset, "
                           "set_temp, exposure, binning. A placeholder with nothing behind it drops out of the path "
                           "instead of writing the word unknown."),
                        "caption", form_host));
  rule_card->add(role_label(tx("Camera and telescope names come from Equipment. Confirmed names are used here, so a "
                             "typo in one header does not name a folder for good."),
                          "caption", rule_card));
  rules->layout()->addWidget(rule_card);
  static_cast<QVBoxLayout*>(rules->layout())->addStretch(1);
  add_page(rules);

  // 3 Check.
  QWidget* check = step_page(theme::SPACE_SM);
  auto* check_column = static_cast<QVBoxLayout*>(check->layout());
  metrics_ = new kit::MetricStrip(check);
  // Placeholders until the first plan. show_plan sets the same labels in the same order.
  metrics_->set_metrics({{tx("Files"), QStringLiteral("0")},
                         {tx("Folders"), QStringLiteral("0")},
                         {tx("Volume"), bytes(0)},
                         {tx("Left in place"), QStringLiteral("0")}});
  check_column->addWidget(metrics_);
  space_line_ = role_label(QString(), "caption", check);
  space_line_->setObjectName(QStringLiteral("organiseSpace"));
  space_line_->hide();
  check_column->addWidget(space_line_);
  // Holds the folder tree and an empty state that also carries the planning, failure and
  // nothing-to-move messages. Only one of them is visible at a time.
  plan_area_ = new QStackedWidget(check);
  plan_tree_ = new QTreeWidget(plan_area_);
  plan_tree_->setProperty("component", QStringLiteral("organise-plan"));
  plan_tree_->setHeaderLabels({tx("Target folder"), tx("Frames")});
  // Lets the tree measure one row instead of all of them, which matters with many file names. It
  // holds only while every row has the same height.
  plan_tree_->setUniformRowHeights(true);
  // Without this the last column would stretch too, and the count column could not shrink to its
  // contents.
  plan_tree_->header()->setStretchLastSection(false);
  plan_tree_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  plan_tree_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  plan_empty_ = new kit::EmptyState(tx("No move plan yet"), tx("Planning reads the archive and changes nothing."),
                                    plan_area_, QStringLiteral("\u21b3"));
  plan_area_->addWidget(plan_tree_);
  plan_area_->addWidget(plan_empty_);
  plan_area_->setCurrentWidget(plan_empty_);
  check_column->addWidget(plan_area_, 1);
  check_column->addWidget(new kit::SectionHeader(tx("Files left in place"), check, {}, QStringLiteral("subsection")));
  skipped_model_ = new kit::RecordTableModel(skipped_columns(), {}, {}, {}, this);
  skipped_table_ = kit::make_table(skipped_model_, {.selection_mode = QAbstractItemView::NoSelection,
                                                    .sortable = true,
                                                    .flex_column = 1,
                                                    .accessible_name = tx("Files left in place")});
  skipped_table_->setProperty("component", QStringLiteral("organise-skipped"));
  skipped_stack_ = new kit::TableStack(
      skipped_table_, new kit::EmptyState(tx("No files are skipped"), tx("Every frame in this plan has a destination.")),
      check);
  // The height limits keep the skipped list small, so the plan area above, which has the stretch
  // factor, takes the remaining room.
  skipped_stack_->setMinimumHeight(SKIPPED_MIN_HEIGHT);
  skipped_stack_->setMaximumHeight(SKIPPED_MAX_HEIGHT);
  check_column->addWidget(skipped_stack_);
  add_page(check);

  // 4 Move.
  QWidget* move = step_page(theme::SPACE_MD);
  auto* carry = new kit::Card;
  carry->add(new kit::SectionHeader(tx("Carry out the move"), carry));
  move_summary_ = carry->add(role_label(QString(), "strong", carry));
  move_summary_->setObjectName(QStringLiteral("moveSummary"));
  carry->add(role_label(tx("Every completed move is written to a record as it happens, so a run interrupted by a crash "
                         "or a pulled cable can still be undone \u2014 and so can a finished one."),
                      "caption", carry));
  move->layout()->addWidget(carry);
  static_cast<QVBoxLayout*>(move->layout())->addStretch(1);
  add_page(move);

  // The plan is dropped before the refresh, so the buttons are worked out without it.
  const auto edited = [this] {
    drop_plan();
    render_examples();
    refresh();
  };
  // textChanged also fires when code sets the text, so a folder picked in choose_root goes through
  // the same handler. Connecting this late means that loading the stored values above triggers
  // nothing.
  connect(root_, &QLineEdit::textChanged, this, edited);
  connect(project_rule_, &QLineEdit::textChanged, this, edited);
  connect(pool_rule_, &QLineEdit::textChanged, this, edited);
  connect(browse_, &QPushButton::clicked, this, &OrganiseTask::choose_root);

  render_examples();
  renew_scope_line();
  go_to(STEP_ARCHIVE);
}

// Joins the worker threads while the members are still alive. Destroying a QThread that is still
// running would abort the program.
OrganiseTask::~OrganiseTask() { shutdown(); }

void OrganiseTask::render_examples() {
  lights_example_->setText(example_line(project_rule_->text(), false));
  pool_example_->setText(example_line(pool_rule_->text(), true));
}

// An empty set still counts as a scope and reads as 0 frames; only a missing scope means the whole
// catalogue.
void OrganiseTask::renew_scope_line() {
  scope_line_->setText(scope_ ? tx("Limited to the %n frames handed over from the file browser.",
                                   static_cast<int64_t>(scope_->size()))
                              : tx("Every catalogued frame that can be placed is considered."));
}

// Renews the texts and leaves an existing plan as it is.
void OrganiseTask::reload() {
  render_examples();
  renew_scope_line();
  refresh();
}

void OrganiseTask::choose_root() {
  QFileDialog chooser(this, tx("Archive root"), root_->text());
  chooser.setFileMode(QFileDialog::Directory);
  chooser.setOption(QFileDialog::ShowDirsOnly, true);
  if (kit::exec_dialog(chooser) != QDialog::Accepted) return;
  // value(0) gives an empty string when the list is empty, so the root is then left unchanged.
  const QString folder = chooser.selectedFiles().value(0);
  if (!folder.isEmpty()) root_->setText(folder);
}

void OrganiseTask::drop_plan() { plan_.reset(); }

void OrganiseTask::enter_step(int index) {
  if (index == STEP_ARCHIVE) renew_scope_line();
  if (index == STEP_RULES) render_examples();
  // Without a plan the label keeps its text, so the result that on_moved wrote there survives
  // coming back to this step.
  if (index == STEP_MOVE && plan_) {
    move_summary_->setText(tx("%1 (%2) into %3.")
                               .arg(from(plurals::files(static_cast<int64_t>(plan_->moves.size()))),
                                    bytes(plan_->total_bytes()), from(plan_->root.string())));
  }
}

// Gives the forward button its label and whether it is enabled. Leaving the check and starting the
// move both need a plan that can be executed, so both close as soon as drop_plan runs.
AssistantTask::ForwardState OrganiseTask::forward_state(int index) {
  const bool ready = plan_ && plan_->can_execute();
  switch (index) {
    case STEP_ARCHIVE:
      return {tx("Next"), !root_->text().trimmed().isEmpty(), true};
    case STEP_RULES:
      return {tx("Create the plan"), !planning(), true};
    case STEP_CHECK:
      return {tx("Next"), ready, true};
    default:
      return {moving() ? tx("Moving\u2026") : tx("Move the files"), !moving() && ready, true};
  }
}

// Explains a disabled forward button. It stays empty while work is running or when there is no
// plan yet, as neither is a fault in the user's input.
QString OrganiseTask::forward_blocked(int index) {
  if (index == STEP_ARCHIVE) return tx("Choose the folder to tidy.");
  if (index == STEP_RULES || moving()) return {};
  return plan_ ? tx("There is nothing to move, or the check found problems. See above.") : QString();
}

bool OrganiseTask::back_allowed(int /*index*/) { return !planning() && !moving(); }

// The rules step does not move on by itself: on_planned opens the check once a plan exists, and a
// failed attempt stays where it is.
void OrganiseTask::advance() {
  if (step() == STEP_RULES) {
    start_planning();
  } else if (step() == STEP_MOVE) {
    start_move();
  } else {
    go_to(step() + 1);
  }
}

void OrganiseTask::start_planning() {
  if (planning() || root_->text().trimmed().isEmpty()) return;
  const QString root = root_->text().trimmed();
  const std::string project_rule = rule_in_use(project_rule_->text(), false);
  const std::string pool_rule = rule_in_use(pool_rule_->text(), true);
  {
    // Saved before planning starts, so the choices are remembered even if the plan fails. A blank
    // rule is stored as the default it stands for.
    const auto settings = platform::settings_store();
    settings->setValue(ORGANISE_ROOT_KEY, root);
    settings->setValue(ORGANISE_PROJECT_TEMPLATE_KEY, from(project_rule));
    settings->setValue(ORGANISE_POOL_TEMPLATE_KEY, from(pool_rule));
  }
  drop_plan();
  // The run about to start reads the current scope_, so an earlier hand-over no longer makes it
  // outdated.
  stale_plan_ = false;
  plan_empty_->set_text(tx("Creating the move plan\u2026"), tx("The archive is being checked. No file is changed by this."));
  plan_area_->setCurrentWidget(plan_empty_);
  status->setText(tx("Creating the move plan\u2026"));
  emit work_->started(tx("Creating the move plan\u2026"), 0);

  // A new holder for each run, shared with the worker. This side leaves its contents alone until
  // the thread has been joined.
  outcome_ = std::make_shared<PlanOutcome>();
  QThread* thread = workers::create_thread(this, QStringLiteral("organise-plan"));
  plan_thread_ = thread;
  // The worker gets its own copy of the scope, so a later hand-over cannot change a run that is
  // under way.
  auto* worker = new PlanWorker(outcome_, destination::text_path(root.toStdString()), project_rule, pool_rule, scope_);
  // Connected before the thread starts, or a worker that finishes quickly could signal with nobody
  // listening.
  connect(worker, &PlanWorker::finished, this, &OrganiseTask::on_planned);
  connect(worker, &PlanWorker::failed, this, &OrganiseTask::on_plan_failed);
  workers::start_worker(thread, worker, &PlanWorker::run);
  refresh();
}

// shutdown calls both joins whether or not a thread was ever started, so end_thread must accept
// that case.
void OrganiseTask::join_plan() { end_thread(plan_thread_); }

void OrganiseTask::join_move() { end_thread(move_thread_); }

void OrganiseTask::on_planned() {
  // The join has to come first, because start_planning below returns at once while planning() is
  // true.
  join_plan();
  const std::shared_ptr<PlanOutcome> outcome = std::move(outcome_);
  if (stale_plan_) {
    // Made before a hand-over: showing it would offer more than the frames handed over.
    stale_plan_ = false;
    if (!root_->text().trimmed().isEmpty()) {
      go_to(STEP_RULES);
      start_planning();
    } else {
      // With no root there is nothing to plan yet. scope_ is kept and applies to the next plan.
      refresh();
    }
    return;
  }
  plan_ = std::move(outcome->plan);
  // A scope serves one successful plan; the next one covers the whole catalogue again.
  // on_plan_failed leaves it set, so a retry still covers the same frames.
  scope_.reset();
  // Has to run before the report below, which passes on the status text written here.
  show_plan(*plan_);
  go_to(STEP_CHECK);
  emit work_->finished(status->text());
}

void OrganiseTask::on_plan_failed() {
  join_plan();
  const std::shared_ptr<PlanOutcome> outcome = std::move(outcome_);
  // The failure of an outdated plan goes unreported if a root is set, since a new run replaces it
  // at once. With a blank root the failure is shown as usual.
  if (stale_plan_) {
    stale_plan_ = false;
    if (!root_->text().trimmed().isEmpty()) {
      go_to(STEP_RULES);
      start_planning();
      return;
    }
  }
  plan_empty_->set_text(tx("The plan could not be created"),
                        tx("Check the archive root and the folder rules, then try again."));
  plan_area_->setCurrentWidget(plan_empty_);
  status->setText(tx("The move plan could not be created."));
  refresh();
  // Rethrows the worker's stored exception so that its type can choose the message. Handlers are
  // tried in order, so the specific one must stay ahead of std::exception.
  try {
    std::rethrow_exception(outcome->error);
  } catch (const organizer::ArchiveUnavailableError& error) {
    emit work_->failed(tx("Archive unavailable"),
                       tx("The archive volume %1 is not available. Connect it or choose another archive root.")
                           .arg(from(error.root().string())));
  } catch (const std::exception& error) {
    emit work_->failed(tx("Planning failed"), fileops::describe(error));
  } catch (...) {
    emit work_->failed(tx("Planning failed"), tx("The move plan could not be created."));
  }
}

void OrganiseTask::show_plan(const organizer::OrganisePlan& plan) {
  plan_tree_->clear();
  int64_t companions = 0;
  const auto groups = plan.by_target_directory();
  QList<QTreeWidgetItem*> folders;
  folders.reserve(static_cast<qsizetype>(groups.size()));
  for (const auto& [folder, moves] : groups) {
    auto* item = new QTreeWidgetItem({folder_text(folder, plan.root), number(static_cast<int64_t>(moves.size()))});
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    // Caps the names listed under a folder, while the count column still gives the full number. If
    // the limit were 5, a folder with 8 moves would list 5 names and then a line for 3 more.
    const auto listed = std::min<size_t>(moves.size(), PLAN_NAMES_PER_FOLDER);
    for (size_t i = 0; i < listed; ++i) item->addChild(new QTreeWidgetItem({from(moves[i].target.filename().string())}));
    if (moves.size() > PLAN_NAMES_PER_FOLDER) {
      item->addChild(new QTreeWidgetItem(
          {tx("\u2026 and %1 more").arg(number(static_cast<int64_t>(moves.size()) - PLAN_NAMES_PER_FOLDER))}));
    }
    folders.append(item);
  }
  // Companions are counted apart from the moves, so the Files figure does not include them; they
  // appear only in the status text.
  for (const auto& move : plan.moves) companions += static_cast<int64_t>(move.companions.size());
  // The items are built detached and added in one call, which spares the tree an update for each
  // folder and makes it their owner.
  plan_tree_->addTopLevelItems(folders);
  std::vector<SkippedRow> skipped_rows;
  skipped_rows.reserve(plan.skipped.size());
  for (const auto& frame : plan.skipped) {
    skipped_rows.push_back({from(frame.source.filename().string()), fileops::describe(frame.reason)});
  }
  skipped_model_->set_records(kit::records(skipped_rows));
  skipped_stack_->sync();
  // A plan without moves can still have skipped files, so the table below is filled either way.
  if (plan.moves.empty()) {
    plan_empty_->set_text(tx("Nothing needs moving"), tx("Everything is already in place or is listed below."));
    plan_area_->setCurrentWidget(plan_empty_);
  } else {
    plan_area_->setCurrentWidget(plan_tree_);
  }
  const int64_t total = plan.total_bytes();
  const auto moves = static_cast<int64_t>(plan.moves.size());
  const auto skipped = static_cast<int64_t>(plan.skipped.size());
  metrics_->set_metrics({{tx("Files"), number(moves)},
                         {tx("Folders"), number(static_cast<int64_t>(groups.size()))},
                         {tx("Volume"), bytes(total)},
                         {tx("Left in place"), number(skipped)}});

  QString space;
  // Three answers are possible: enough, too little, or unknown. The comparison with false matches
  // only a known "too little"; an empty optional falls through to the next branch. If nothing has
  // to be copied and space is not known to be short, no line is shown.
  const std::optional<bool> fits = plan.enough_space();
  if (fits == false) {
    space = tx("Blocked: %1 have to be copied to another drive and only %2 are free there.")
                .arg(bytes(plan.required_bytes), bytes(plan.free_bytes.value_or(0)));
  } else if (!fits && plan.required_bytes > 0) {
    space = tx("The free space at the archive root could not be read. Every copy is still verified, and a full disk "
               "stops a copy without losing its original.");
  } else if (plan.required_bytes > 0) {
    space = tx("%1 will be copied to another drive; %2 are free there.")
                .arg(bytes(plan.required_bytes), bytes(plan.free_bytes.value_or(0)));
  }
  space_line_->setText(space);
  space_line_->setVisible(!space.isEmpty());

  // Passing all five texts in one arg() call fills them in a single pass, so a percent sign inside
  // one of them is not taken for a placeholder.
  status->setText(QStringLiteral("%1 %2, %3 %4 %5")
                      .arg(tx("%n files (%1)", moves).arg(bytes(total)),
                           tx("into %n folders", static_cast<int64_t>(groups.size())),
                           tx("%n companion files alongside.", companions), tx("%n left where they are.", skipped),
                           tx("%1 already in place.").arg(number(plan.already_in_place))));
}

// Limits the next plan to the given frames and, if a root is already set, starts planning straight
// away. Otherwise the task waits on the archive step with the frames remembered.
void OrganiseTask::plan_frame_scope(const std::set<int64_t>& frame_ids, const QString& label) {
  scope_ = frame_ids;
  drop_plan();
  // A plan in flight was asked for without this scope.
  if (planning()) stale_plan_ = true;
  go_to(STEP_ARCHIVE);
  renew_scope_line();
  status->setText(tx("%n frames from %1 are waiting for an archive root.", static_cast<int64_t>(frame_ids.size()))
                      .arg(label));
  if (!root_->text().trimmed().isEmpty()) {
    go_to(STEP_RULES);
    start_planning();
    // Still marked as outdated means start_planning turned back because a run was in progress. The
    // new plan then begins in on_planned or on_plan_failed, and until then the status has to be
    // set here.
    if (stale_plan_) status->setText(tx("Creating the move plan\u2026"));
  }
}

// Repeats the check behind the button, because plan_ is dereferenced right below and a second move
// must not start beside a running one.
void OrganiseTask::start_move() {
  if (!plan_ || !plan_->can_execute() || moving()) return;
  emit work_->started(tx("Moving files\u2026"), static_cast<int>(plan_->moves.size()));
  QThread* thread = workers::create_thread(this, QStringLiteral("organise-apply"));
  move_thread_ = thread;
  auto* worker = new MoveWorker(*plan_);
  connect(worker, &MoveWorker::progress, work_, &kit::WorkReporter::progress);
  connect(worker, &MoveWorker::finished, this, &OrganiseTask::on_moved);
  connect(worker, &MoveWorker::failed, this, &OrganiseTask::on_move_failed);
  workers::start_worker(thread, worker, &MoveWorker::run);
  refresh();
}

void OrganiseTask::on_moved(const QString& record, const QString& settled) {
  join_move();
  const RunOutcome outcome = read_outcome(record, settled);
  // A plan that has been carried out must not run again; without it forward_state disables the
  // button. The outcome text replaces the summary.
  drop_plan();
  move_summary_->setText(outcome.message);
  status->setText(outcome.message);
  outcome.report(*work_, tx("Tidy the archive"));
  refresh();
  // Comes last, so listeners find the thread ended and the plan already gone.
  emit changed();
}

// Unlike on_moved, this keeps plan_, so the check page and the summary still describe the
// attempted move.
void OrganiseTask::on_move_failed(const QString& text) {
  join_move();
  status->setText(text);
  refresh();
  emit work_->failed(tx("Tidy the archive"), text);
}

// Ends both threads and can be called when neither is running. The destructor relies on it.
void OrganiseTask::shutdown() {
  join_plan();
  join_move();
}

}  // namespace corvane::ui::assistant
