/*
 * Walks the person through four steps to a verified file copy of project raw data: scope,
 * projects, shape and destination, preview. The choices are turned into a plan on one worker
 * thread, shown in the preview, and carried out on a second worker thread. A stop flag shared with
 * the write worker ends a run early, and it also makes a finished plan count as stopped. Changing
 * a choice on the pages of scope, projects or shape leads to the plan being dropped, so the
 * preview has to be worked out again before files can be written. Results reach the page through
 * the workers' finished and failed signals, whose slots join the thread first.
 */
#include "ui/assistant/task_backup.hpp"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

#include "db/session.hpp"
#include "domain/text/plurals.hpp"
#include "domain/text/quantities.hpp"
#include "platform/paths.hpp"
#include "platform/settings.hpp"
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
using archive_backup::BackupCandidate;
using archive_backup::BackupPlan;
using archive_backup::CalibrationNeed;

// The helpers outside the class have no translation context of their own, so the context is named
// here. It has to stay "BackupTask", or the texts are no longer found in the translations.
QString tx(const char* text) { return QCoreApplication::translate("BackupTask", text); }
// The count chooses the plural form and takes the place of %n. Qt takes it as an int, so a count
// passed here has to fit one.
QString tx(const char* text, int64_t count) {
  return QCoreApplication::translate("BackupTask", text, nullptr, static_cast<int>(count));
}
QString from(const std::string& text) { return QString::fromStdString(text); }
QString bytes(int64_t count) { return from(quantities::format_bytes(count)); }
QString number(int64_t value) { return QString::number(value); }

// The step numbers are places: they follow the order in which the constructor lists the step
// titles and calls add_page. Moving a page means moving its title and its number too, since
// enter_step, forward_state and advance decide by these numbers.
constexpr int STEP_SCOPE = 0;
constexpr int STEP_PROJECTS = 1;
constexpr int STEP_SHAPE = 2;
constexpr int STEP_PREVIEW = 3;
constexpr int NAMES_PER_FOLDER = 200;
constexpr int NEEDS_MIN_HEIGHT = 120;
constexpr int NEEDS_MAX_HEIGHT = 200;
constexpr int EXAMPLE_INDENT = 24;

// An empty list gives "-", so the cell is not blank; two entries give "A, B".
QString joined_or_dash(const std::vector<std::string>& parts) {
  if (parts.empty()) return QStringLiteral("-");
  QStringList out;
  for (const auto& part : parts) out << from(part);
  return out.join(QStringLiteral(", "));
}

constexpr auto RIGHT = Qt::AlignRight | Qt::AlignVCenter;

// The tick in the first column is read through the pointer whenever the model asks for it, so the
// set must outlive the use of these columns and a changed set shows after a repaint. Files and
// Size carry a separate sort value because their shown texts, such as "1 234", would not sort as
// numbers.
std::vector<kit::Column> candidate_columns(const std::set<int64_t>* selection) {
  using kit::on;
  using kit::Value;
  return {
      {.heading = tx("Project"),
       .value = on<BackupCandidate>([](const BackupCandidate& c) { return Value(c.name); }),
       .checked = on<BackupCandidate>([selection](const BackupCandidate& c) { return selection->contains(c.project_id); })},
      {.heading = tx("Redundancy"),
       .value = on<BackupCandidate>([](const BackupCandidate&) { return Value(tx("Copy evidence not checked")); }),
       .tone = [](const kit::Record&) { return QStringLiteral("neutral"); }},
      {.heading = tx("Volumes"),
       .value = on<BackupCandidate>([](const BackupCandidate& c) { return Value(joined_or_dash(c.volumes)); })},
      {.heading = tx("Files"),
       .value = on<BackupCandidate>([](const BackupCandidate& c) { return Value(spaced_count(c.files)); }),
       .align = RIGHT,
       .sort_value = on<BackupCandidate>([](const BackupCandidate& c) { return Value(c.files); })},
      {.heading = tx("Size"),
       .value = on<BackupCandidate>([](const BackupCandidate& c) { return Value(bytes(c.bytes)); }),
       .align = RIGHT,
       .sort_value = on<BackupCandidate>([](const BackupCandidate& c) { return Value(c.bytes); })},
  };
}

// Missing is asked before short, so a set for which both tests hold reads as not in the archive.
// need_tone asks in the same order; the two must stay in step, or the chip's colour contradicts
// its words.
QString need_verdict(const CalibrationNeed& need) {
  if (need.missing()) return tx("Not in the archive");
  if (need.is_short()) return tx("Fewer than recommended");
  return tx("Complete");
}
QString need_tone(const CalibrationNeed& need) {
  if (need.missing()) return QStringLiteral("danger");
  if (need.is_short()) return QStringLiteral("warning");
  return QStringLiteral("good");
}

// Needs keep the plan's order: the row's place rides along for equality.
struct NeedRow {
  // Tells apart two needs with the same contents: at places 0 and 1 they are different rows, and a
  // need that moved to another place is a changed row.
  int index = 0;
  CalibrationNeed need;
  bool operator==(const NeedRow& other) const {
    // The tuple holds references into the row, not copies. That works because both rows outlive
    // the comparison.
    const auto key = [](const NeedRow& r) {
      return std::tie(r.index, r.need.kind, r.need.status, r.need.detail, r.need.instrument, r.need.filter,
                      r.need.night, r.need.exposure_seconds, r.need.frames, r.need.bytes, r.need.projects);
    };
    return key(*this) == key(other);
  }
};

// The constructor addresses these columns by number: the chip delegate sits on column 1, the
// verdict, and the flexible width on column 4, the projects. Inserting a column here shifts both.
std::vector<kit::Column> need_columns() {
  using kit::on;
  using kit::Value;
  return {
      {.heading = tx("Set"), .value = on<NeedRow>([](const NeedRow& r) { return Value(set_title(r.need)); })},
      {.heading = tx("Verdict"),
       .value = on<NeedRow>([](const NeedRow& r) { return Value(need_verdict(r.need)); }),
       .tone = on<NeedRow>([](const NeedRow& r) { return need_tone(r.need); })},
      {.heading = tx("Frames"),
       .value = on<NeedRow>([](const NeedRow& r) { return Value(r.need.frames); }),
       .align = RIGHT},
      {.heading = tx("Size"),
       .value = on<NeedRow>([](const NeedRow& r) { return Value(bytes(r.need.bytes)); }),
       .align = RIGHT,
       .sort_value = on<NeedRow>([](const NeedRow& r) { return Value(r.need.bytes); })},
      {.heading = tx("Needed by"),
       .value = on<NeedRow>([](const NeedRow& r) { return Value(joined_or_dash(r.need.projects)); })},
  };
}

}  // namespace

// Groups digits in threes with blanks, working from the right so that an insertion does not move
// the places still to come. For 1234567 the blanks go in at 4 and then at 1, giving "1 234 567";
// 999 stays as it is. The sign is put on afterwards, so it is not counted as a digit: -1234
// becomes "-1 234".
QString spaced_count(int64_t count) {
  QString digits = QString::number(count < 0 ? -count : count);
  for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QLatin1Char(' '));
  return count < 0 ? QLatin1Char('-') + digits : digits;
}

// Names a calibration set from what is known of it. A dark with an instrument, no filter, no night
// and 300 seconds becomes "Darks", the instrument and "300 s", joined by middle dots. The preview
// table and the warning after a copy both use it, so a set has the same name in both places.
QString set_title(const CalibrationNeed& need) {
  QStringList parts;
  if (need.kind == "dark") {
    parts << tx("Darks");
  } else if (need.kind == "bias") {
    parts << tx("Bias");
  } else if (need.kind == "flat") {
    parts << tx("Flats");
  } else if (need.kind == "dark_flat") {
    parts << tx("Dark flats");
  } else {
    // A kind without a wording of its own is shown by its raw key, so the set still has a title.
    parts << from(need.kind);
  }
  // Absent and empty parts are both skipped; otherwise the title would hold two separators in a
  // row.
  for (const auto& part : {need.instrument, need.filter, need.night}) {
    if (part && !part->empty()) parts << from(*part);
  }
  // An exposure of exactly zero is treated like an unknown one and left out. Six significant
  // digits without trailing zeros make 300.0 read "300" and 0.5 read "0.5".
  if (need.exposure_seconds && *need.exposure_seconds != 0.0) {
    parts << QString::number(*need.exposure_seconds, 'g', 6) + QStringLiteral(" s");
  }
  return parts.join(QStringLiteral(" \u00b7 "));
}

// Narrows a remembered text to one of the two known layouts. Whatever is not exactly the project
// layout, including an empty or unknown setting, becomes the archive layout.
QString stored_layout(const QString& value) {
  return value == QLatin1String(archive_backup::LAYOUT_PROJECT.data()) ? value
                                                                        : QString::fromLatin1(archive_backup::LAYOUT_ARCHIVE.data());
}

// Calibration is on unless the setting reads "false" in upper or lower case. A setting not yet
// written arrives as an empty text and therefore means on.
bool stored_with_calibration(const QString& value) { return value.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0; }

BackupPlanWorker::BackupPlanWorker(std::shared_ptr<BackupPlanOutcome> outcome, std::optional<std::set<int64_t>> projects,
                                   fs::path root, std::string layout, bool with_calibration)
    : outcome_(std::move(outcome)),
      projects_(std::move(projects)),
      root_(std::move(root)),
      layout_(std::move(layout)),
      with_calibration_(with_calibration) {}

// Runs on the planning thread in a database session opened there. The result goes into the shared
// outcome before a signal is emitted, so the page finds it complete: a plan for finished, an
// exception for failed.
void BackupPlanWorker::run() {
  try {
    outcome_->plan = db::session_scope([&](db::Session& session) {
      return archive_backup::build_plan(session, projects_, root_, layout_, with_calibration_);
    });
  } catch (...) {
    // An exception must not leave the thread function, so it is kept as a pointer and put into
    // words later by on_plan_failed. Clearing the plan makes the test below choose the failed
    // signal.
    outcome_->plan.reset();
    outcome_->error = std::current_exception();
  }
  if (outcome_->plan) {
    emit finished();
  } else {
    emit failed();
  }
}

// Carries out the plan and reports back by signals. The result is gathered inside the try block
// and emitted after it, so one run ends with either finished or failed, not with both.
void BackupWriteWorker::run() {
  std::optional<std::tuple<int, int, QString>> done;
  QString error;
  try {
    const manifest::Manifest journal = archive_backup::execute(
        plan_,
        [this](int64_t at, int64_t total, const archive_backup::BackupItem& item) {
          // Called back from the copy on the worker thread. It emits a signal and touches no
          // widget, since widgets belong to the GUI thread.
          emit progress(static_cast<int>(at), static_cast<int>(total), from(item.source.filename().string()));
        },
        [stop = stop_] { return stop->load(); });
    // The journal's moves count as the files written and its failures as the files that could not
    // be. Just the file name of the journal is passed on; on_written joins it to the manifest
    // folder again.
    done.emplace(static_cast<int>(journal.moves().size()), static_cast<int>(journal.failures().size()),
                 from(journal.path().filename().string()));
  } catch (const std::exception& e) {
    error = fileops::describe_error(e);
  }
  if (done) {
    emit finished(std::get<0>(*done), std::get<1>(*done), std::get<2>(*done));
  } else {
    emit failed(error);
  }
}

// Builds the four pages in step order, then the stop button, and makes the connections last.
// Layout, calibration choice and destination start from the settings that start_planning wrote.
BackupTask::BackupTask(kit::WorkReporter* work, QWidget* parent)
    : AssistantTask(tx("Copy project data"),
                    tx("Write an ordinary, verified file copy of your raw data. This does not create a versioned Backup "
                       "Manager backup or a database copy. Nothing in the archive is moved or changed."),
                    {{tx("Scope"), tx("Everything or a selection")},
                     {tx("Projects"), tx("What goes into the copy")},
                     {tx("Shape and destination"), tx("Folders, calibration, target")},
                     {tx("Copy preview"), tx("Review, then copy")}},
                    parent),
      work_(work) {
  const auto settings = platform::settings_store();
  const QString remembered_layout = stored_layout(settings->value(BACKUP_LAYOUT_KEY, QString()).toString());
  const bool with_calibration = stored_with_calibration(settings->value(BACKUP_CALIBRATION_KEY, QString()).toString());

  // 1 Scope.
  QWidget* scope = step_page(theme::SPACE_MD);
  // The cast is unchecked: it relies on step_page giving the page a vertical box layout. The same
  // holds for the three other pages below.
  auto* scope_column = static_cast<QVBoxLayout*>(scope->layout());
  manager_ = new QPushButton(tx("Open backup manager"), scope);
  manager_->setToolTip(tx("Create versioned backups, recover files and set up backup schedules."));
  scope_column->addWidget(manager_, 0, Qt::AlignLeft);
  auto* how_much = new kit::Card;
  how_much->add(new kit::SectionHeader(tx("How much should be copied?"), how_much,
                                       tx("Copy all projects, or choose individual projects to take to another "
                                          "computer or process elsewhere. Required calibration files can be "
                                          "included.")));
  every_ = how_much->add(new QRadioButton(tx("Copy every project"), how_much));
  choose_ = how_much->add(new QRadioButton(tx("Choose projects"), how_much));
  auto* scope_group = new QButtonGroup(this);
  scope_group->addButton(every_);
  scope_group->addButton(choose_);
  every_->setChecked(true);
  caption_ = how_much->add(role_label(QString(), "caption", how_much));
  caption_->setObjectName(QStringLiteral("backupCaption"));
  scope_column->addWidget(how_much);
  archive_metrics_ = new kit::MetricStrip(scope);
  scope_column->addWidget(archive_metrics_);
  scope_column->addStretch(1);
  add_page(scope);

  // 2 Projects.
  QWidget* projects = step_page(theme::SPACE_SM);
  auto* projects_column = static_cast<QVBoxLayout*>(projects->layout());
  auto* heading = new QHBoxLayout;
  heading->setSpacing(theme::SPACE_SM);
  heading->addWidget(new kit::SectionHeader(tx("Which projects?"), projects,
                                            tx("The size shown is the project's own raw frames. The calibration they "
                                               "need is added on the next step and counted there.")),
                     1);
  auto* all = new QPushButton(tx("All"), projects);
  auto* none = new QPushButton(tx("None"), projects);
  for (QPushButton* button : {all, none}) {
    button->setProperty("component", QStringLiteral("quiet-action"));
    heading->addWidget(button, 0, Qt::AlignTop);
  }
  projects_column->addLayout(heading);
  // The model is given the address of selection_ for its ticks, and the second function reads the
  // same set. A change made by code therefore needs the repaint that set_selection asks for.
  candidate_model_ = new kit::RecordTableModel(candidate_columns(&selection_), {}, {},
                                               [this](const kit::Record& r) {
                                                 return selection_.contains(r.as<BackupCandidate>().project_id);
                                               },
                                               this);
  candidate_table_ = kit::make_table(candidate_model_, {.selection_mode = QAbstractItemView::NoSelection,
                                                        .empty_text = tx("No project holds raw frames yet."),
                                                        .sortable = true,
                                                        .flex_column = 2,
                                                        .accessible_name = tx("Which projects?")});
  // Column 1 is the Redundancy column of candidate_columns, whose tone the chip shows. The
  // flexible column 2 above is Volumes.
  candidate_table_->setItemDelegateForColumn(1, new kit::ChipDelegate(candidate_table_));
  projects_column->addWidget(candidate_table_, 1);
  total_ = role_label(QString(), "caption", projects);
  total_->setObjectName(QStringLiteral("backupTotal"));
  projects_column->addWidget(total_);
  add_page(projects);

  // 3 Shape and destination.
  QWidget* shape = step_page(theme::SPACE_MD);
  auto* shape_column = static_cast<QVBoxLayout*>(shape->layout());
  auto* arrangement = new kit::Card;
  arrangement->add(new kit::SectionHeader(tx("How should the copy be arranged?"), arrangement,
                                          tx("Both hold the same files. Only the folders differ.")));
  // Folder examples are shown as written and not translated, since they stand for paths. The
  // indent sets them under the radio button they belong to.
  const auto example = [arrangement](const char* text) {
    auto* line = role_label(QString::fromUtf8(text), "caption", arrangement);
    line->setContentsMargins(EXAMPLE_INDENT, 0, 0, 0);
    return line;
  };
  mirror_ = arrangement->add(new QRadioButton(tx("Mirror the archive"), arrangement));
  arrangement->add(example("Projects/NGC 7000/2026-08-07/Askar 107PHQ/LIGHT/Ha/"));
  grouped_ = arrangement->add(new QRadioButton(tx("Group by project"), arrangement));
  arrangement->add(example("NGC 7000/LIGHT/Ha/2026-08-07/"));
  auto* layout_group = new QButtonGroup(this);
  layout_group->addButton(mirror_);
  layout_group->addButton(grouped_);
  (remembered_layout == QLatin1String(archive_backup::LAYOUT_PROJECT.data()) ? grouped_ : mirror_)->setChecked(true);
  shape_column->addWidget(arrangement);
  auto* calibration = new kit::Card;
  calibration->add(new kit::SectionHeader(tx("Calibration frames"), calibration));
  calibration_ = calibration->add(new QCheckBox(tx("Add the calibration frames these projects need"), calibration));
  calibration_->setChecked(with_calibration);
  calibration->add(role_label(tx("Darks and bias belong to no single project, so they are written once into a shared "
                               "Calibration folder however many projects need them. Which sets those are is worked "
                               "out from the selected frames, not guessed \u2014 a set the archive does not hold is "
                               "named in the summary rather than silently left out."),
                            "caption", calibration));
  shape_column->addWidget(calibration);
  auto* where = new kit::Card;
  where->add(new kit::SectionHeader(tx("Where should the copy go?"), where,
                                    tx("Another disk, ideally one that is not always connected. A folder inside a "
                                       "scanned capture folder is refused.")));
  auto* row_host = where->add(new QWidget(where));
  auto* row = new QHBoxLayout(row_host);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(theme::SPACE_SM);
  auto* root_label = new QLabel(tx("Destination"), row_host);
  root_label->setProperty("role", QStringLiteral("label"));
  row->addWidget(root_label);
  root_ = new QLineEdit(settings->value(BACKUP_ROOT_KEY, QString()).toString(), row_host);
  root_->setPlaceholderText(tx("Where the copy should live"));
  row->addWidget(root_, 1);
  auto* browse = new QPushButton(tx("Browse\u2026"), row_host);
  row->addWidget(browse);
  space_ = where->add(role_label(QString(), "caption", where));
  space_->setObjectName(QStringLiteral("backupSpace"));
  shape_column->addWidget(where);
  shape_column->addStretch(1);
  add_page(shape);

  // 4 Copy preview.
  QWidget* preview = step_page(theme::SPACE_SM);
  auto* preview_column = static_cast<QVBoxLayout*>(preview->layout());
  plan_metrics_ = new kit::MetricStrip(preview);
  plan_metrics_->set_metrics({{tx("Files"), number(0)},
                              {tx("Volume"), bytes(0)},
                              {tx("Calibration"), number(0)},
                              {tx("Already there"), number(0)}});
  preview_column->addWidget(plan_metrics_);
  verdict_ = role_label(QString(), "strong", preview);
  verdict_->setObjectName(QStringLiteral("backupVerdict"));
  preview_column->addWidget(verdict_);
  record_button_ = new QPushButton(tx("Open the record"), preview);
  record_button_->setObjectName(QStringLiteral("backupRecord"));
  record_button_->setProperty("component", QStringLiteral("quiet-action"));
  record_button_->setToolTip(tx("Opens the record of the last copy, which names every file copied, failed or left out."));
  // Hidden until on_written has a record to open; discard_plan hides it again when no copy is
  // running.
  record_button_->hide();
  preview_column->addWidget(record_button_, 0, Qt::AlignLeft);
  connect(record_button_, &QPushButton::clicked, this, &BackupTask::open_record);
  plan_area_ = new QStackedWidget(preview);
  tree_ = new QTreeWidget(plan_area_);
  tree_->setProperty("component", QStringLiteral("backup-plan"));
  tree_->setHeaderLabels({tx("Folder in the copy"), tx("Files")});
  tree_->setUniformRowHeights(true);
  tree_->header()->setStretchLastSection(false);
  tree_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  tree_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  plan_empty_ = new kit::EmptyState(tx("Nothing planned yet"), tx("Go back a step and choose a destination."),
                                    plan_area_, QStringLiteral("\u21b3"));
  plan_area_->addWidget(tree_);
  plan_area_->addWidget(plan_empty_);
  // The empty state is shown until show_plan receives a plan with items.
  plan_area_->setCurrentWidget(plan_empty_);
  preview_column->addWidget(plan_area_, 1);
  needs_heading_ =
      new kit::SectionHeader(tx("Calibration sets in this copy"), preview, {}, QStringLiteral("subsection"));
  preview_column->addWidget(needs_heading_);
  needs_model_ = new kit::RecordTableModel(need_columns(), {}, {}, {}, this);
  auto* needs_table = kit::make_table(needs_model_, {.selection_mode = QAbstractItemView::NoSelection,
                                                     .sortable = false,
                                                     .flex_column = 4,
                                                     .accessible_name = tx("Calibration sets in this copy")});
  // Column 1 is the verdict, shown as a chip coloured by need_tone.
  needs_table->setItemDelegateForColumn(1, new kit::ChipDelegate(needs_table));
  needs_stack_ = new kit::TableStack(needs_table, new kit::EmptyState(tx("No calibration set is part of this copy.")),
                                     preview);
  needs_stack_->setMinimumHeight(NEEDS_MIN_HEIGHT);
  needs_stack_->setMaximumHeight(NEEDS_MAX_HEIGHT);
  preview_column->addWidget(needs_stack_);
  // Heading and table stay hidden together until a plan names calibration needs, so no empty table
  // takes room in the preview.
  needs_heading_->hide();
  needs_stack_->hide();
  add_page(preview);

  // Below the chrome's footer.
  stop_ = new QPushButton(tx("Stop safely"), this);
  stop_->setToolTip(tx("Waits for the current operation. A file being copied is finished and verified; remaining "
                       "files are not started. Originals stay unchanged."));
  stop_->hide();
  // The button belongs to the task's own layout and not to a page. refresh disables the pages
  // during a run, and a button inside them would be disabled with them just when it is needed.
  static_cast<QVBoxLayout*>(layout())->addWidget(stop_, 0, Qt::AlignRight);

  // The connections follow after the widgets have their starting values. Had they been made
  // earlier, setting the remembered layout would already call refresh while later widgets do not
  // exist yet.
  connect(manager_, &QPushButton::clicked, this, &BackupTask::backup_manager_requested);
  // Switching the scope makes both radio buttons emit toggled. The one going off returns at once,
  // so a switch is handled a single time, by the button going on.
  connect(every_, &QRadioButton::toggled, this, [this](bool on) {
    if (!on) return;
    scope_ = SCOPE_ALL;
    discard_plan();
    refresh();
  });
  connect(choose_, &QRadioButton::toggled, this, [this](bool on) {
    if (!on) return;
    scope_ = SCOPE_SOME;
    discard_plan();
    refresh();
  });
  connect(candidate_model_, &kit::RecordTableModel::check_toggled, this,
          [this](int, const kit::Record& record, bool checked) {
            // The tick is stored by project id and not by row, so sorting the table does not move
            // it to another project. The plan was made for the former selection and is dropped.
            const int64_t id = record.as<BackupCandidate>().project_id;
            if (checked) {
              selection_.insert(id);
            } else {
              selection_.erase(id);
            }
            discard_plan();
            renew_total();
            refresh();
          });
  connect(all, &QPushButton::clicked, this, [this] {
    std::set<int64_t> every;
    for (const auto& c : candidates_) every.insert(c.project_id);
    set_selection(std::move(every));
  });
  connect(none, &QPushButton::clicked, this, [this] { set_selection({}); });
  // Shared by the layout, the calibration box and the destination: each of them changes what a
  // plan would contain, so the present one no longer holds.
  const auto shape_changed = [this] {
    discard_plan();
    renew_space();
    refresh();
  };
  // One connection covers both layouts. The two radio buttons share an exclusive group, so
  // choosing grouped_ also toggles mirror_; connecting both would do the work twice.
  connect(mirror_, &QRadioButton::toggled, this, shape_changed);
  connect(calibration_, &QCheckBox::toggled, this, shape_changed);
  connect(root_, &QLineEdit::textChanged, this, shape_changed);
  connect(browse, &QPushButton::clicked, this, &BackupTask::choose_root);
  connect(stop_, &QPushButton::clicked, this, &BackupTask::stop);

  // Both captions were created empty and get their first text here, before the first step is
  // shown.
  renew_space();
  renew_total();
  go_to(STEP_SCOPE);
}

// Ends the threads while the members that the slots and workers use still exist.
BackupTask::~BackupTask() { shutdown(); }

// Follows the order of candidates_, not that of the ids, and passes over selected ids for which
// there is no candidate.
std::vector<BackupCandidate> BackupTask::ticked() const {
  std::vector<BackupCandidate> out;
  for (const auto& c : candidates_) {
    if (selection_.contains(c.project_id)) out.push_back(c);
  }
  return out;
}

// Reads the candidates afresh and carries the ticks over by project id. With 1, 2 and 5 ticked and
// a new list of 1, 2 and 3, the ticks on 1 and 2 remain and 5 is dropped. The selection is set
// last, because its total is counted over the new candidates.
void BackupTask::reload() {
  candidates_ = db::session_scope([](db::Session& session) { return archive_backup::candidates(session, false); });
  std::set<int64_t> kept;
  for (const auto& c : candidates_) {
    if (selection_.contains(c.project_id)) kept.insert(c.project_id);
  }
  candidate_model_->set_records(kit::records(candidates_));
  int64_t files = 0;
  int64_t size = 0;
  for (const auto& c : candidates_) {
    files += c.files;
    size += c.bytes;
  }
  const auto count = static_cast<int64_t>(candidates_.size());
  // The last figure repeats the number of projects on purpose of the same count: no copy evidence
  // is looked up here, so it stands unchecked for the whole list.
  archive_metrics_->set_metrics({{tx("Projects"), number(count)},
                                 {tx("Raw frames"), spaced_count(files)},
                                 {tx("Volume"), bytes(size)},
                                 {tx("Copy evidence not checked"), number(count)}});
  caption_->setText(count > 0 ? tx("Copy evidence has not been checked here. Planning checks current sources and "
                                   "copies in the background.")
                              : tx("Read in a capture folder first \u2014 there is nothing to copy yet."));
  set_selection(std::move(kept));
}

// Replaces the ticks in one go and brings the table, the total and the buttons into line. It
// leaves the plan alone; enter_step drops that on arrival at the shape step.
void BackupTask::set_selection(std::set<int64_t> ids) {
  selection_ = std::move(ids);
  if (candidate_model_->rowCount() > 0) {
    // The records are unchanged, just their ticks, so a repaint of column 0 is enough. The check
    // on the row count matters because an empty model has no valid last index.
    emit candidate_model_->dataChanged(candidate_model_->index(0, 0),
                                       candidate_model_->index(candidate_model_->rowCount() - 1, 0));
  }
  renew_total();
  refresh();
}

// Sums frames and bytes over the ticked projects. The plural form is made with the plain number
// first, and its digits are then exchanged for the spaced ones: "12345 raw frames" becomes "12 345
// raw frames". Below 1000 both are alike and the exchange changes nothing.
void BackupTask::renew_total() {
  const auto chosen = ticked();
  if (chosen.empty()) {
    total_->setText(tx("Nothing selected yet."));
    return;
  }
  int64_t files = 0;
  int64_t size = 0;
  for (const auto& c : chosen) {
    files += c.files;
    size += c.bytes;
  }
  // The frame count keeps its spaced digits inside its counted form.
  const QString frames = tx("%n raw frames", files).replace(QString::number(files), spaced_count(files));
  total_->setText(tx("%1 of %2 selected: %3, %4.")
                      .arg(number(static_cast<int64_t>(chosen.size())),
                           from(plurals::projects_after_preposition(static_cast<int64_t>(candidates_.size()))), frames,
                           bytes(size)));
}

void BackupTask::renew_space() {
  space_->setText(root_->text().trimmed().isEmpty() ? tx("No destination chosen yet.")
                                                    : tx("The exact size is worked out on the next step."));
}

// Forgets the plan on show, which disables the copy button through forward_state. written_plan_ is
// left alone, so a running copy can still be accounted for when it ends. The record button belongs
// to the last run and goes too, unless a copy is being written.
void BackupTask::discard_plan() {
  plan_.reset();
  if (!writing()) record_button_->hide();
}

void BackupTask::choose_root() {
  QFileDialog chooser(this, tx("Copy destination"), root_->text());
  chooser.setFileMode(QFileDialog::Directory);
  chooser.setOption(QFileDialog::ShowDirsOnly, true);
  if (kit::exec_dialog(chooser) != QDialog::Accepted) return;
  const QString folder = chooser.selectedFiles().value(0);
  // A changed text emits textChanged, whose handler drops the plan and updates the caption and
  // buttons; nothing more has to be done here. A cancelled dialog leaves the field as it was.
  if (!folder.isEmpty()) root_->setText(folder);
}

void BackupTask::enter_step(int index) {
  // advance and retreat step over this page while the scope is all projects. If it is reached in
  // another way, the whole list is ticked, so the table agrees with the scope.
  if (index == STEP_PROJECTS && scope_ == SCOPE_ALL) {
    std::set<int64_t> every;
    for (const auto& c : candidates_) every.insert(c.project_id);
    set_selection(std::move(every));
  }
  if (index == STEP_SHAPE) {
    discard_plan();
    // A new copy is being set up: the last run's outcome no longer describes what is on show.
    if (!writing()) status->setText(QString());
    renew_space();
  }
}

// Gives the wording of the forward button and whether it may be pressed. On the preview it needs a
// plan that can be executed; with no plan, or during a copy, it stays disabled.
AssistantTask::ForwardState BackupTask::forward_state(int index) {
  switch (index) {
    case STEP_SCOPE:
      return {tx("Next"), !candidates_.empty(), true};
    case STEP_PROJECTS:
      return {tx("Next"), !ticked().empty(), true};
    case STEP_SHAPE:
      return {tx("Check the plan"), !root_->text().trimmed().isEmpty() && !planning(), true};
    default:
      if (writing()) return {tx("Writing\u2026"), false, true};
      return {tx("Copy files"), plan_ && plan_->can_execute(), true};
  }
}

// Gives the reason that goes with a disabled forward button, so its cases mirror those of
// forward_state. On the preview a reason is given when there is a plan and no copy is running;
// otherwise the text is empty.
QString BackupTask::forward_blocked(int index) {
  switch (index) {
    case STEP_SCOPE:
      return tx("Nothing has been read in yet. Import a capture folder first.");
    case STEP_PROJECTS:
      return tx("Select at least one project.");
    case STEP_SHAPE:
      return planning() ? tx("The plan is being worked out\u2026") : tx("Choose a destination folder for the copy.");
    default:
      return !writing() && plan_ ? tx("Resolve the problems named in the summary before copying.") : QString();
  }
}

// Going back would lead to the choices a running job was started with, so it waits until planning
// and writing have ended.
bool BackupTask::back_allowed(int /*index*/) { return !planning() && !writing(); }

// On the shape and preview steps, going forward starts a job in place of turning the page;
// on_planned turns it to the preview once the plan is there. With the scope set to all projects
// the first step ticks the whole list and goes from 0 straight to 2.
void BackupTask::advance() {
  if (step() == STEP_SCOPE && scope_ == SCOPE_ALL) {
    std::set<int64_t> every;
    for (const auto& c : candidates_) every.insert(c.project_id);
    set_selection(std::move(every));
    go_to(STEP_SHAPE);
  } else if (step() == STEP_SHAPE) {
    start_planning();
  } else if (step() == STEP_PREVIEW) {
    start_write();
  } else {
    go_to(step() + 1);
  }
}

// Mirrors the jump in advance: from the shape step it leads to 0 when all projects are copied and
// to 1 when some were chosen.
void BackupTask::retreat() { go_to(step() == STEP_SHAPE && scope_ == SCOPE_ALL ? STEP_SCOPE : step() - 1); }

// Brings the controls into line with the state of the jobs, so it has to be called after a job
// starts, ends or is asked to stop. Once a stop was asked for, the button stays visible but
// disabled until the job ends, which shows that the request was taken.
void BackupTask::refresh() {
  AssistantTask::refresh();
  const bool busy = planning() || writing();
  all_tasks->setEnabled(!busy);
  pages->setEnabled(!busy);
  stop_->setVisible(busy);
  stop_->setEnabled(busy && !stop_flag_->load());
}

void BackupTask::start_planning() {
  const QString root = root_->text().trimmed();
  // Guards against a second planning run, which would replace outcome_ and the thread reference of
  // the first.
  if (planning() || root.isEmpty()) return;
  const QString layout = grouped_->isChecked() ? QString::fromLatin1(archive_backup::LAYOUT_PROJECT.data())
                                               : QString::fromLatin1(archive_backup::LAYOUT_ARCHIVE.data());
  const bool with_calibration = calibration_->isChecked();
  {
    // Remembers the choices when a plan is asked for, whatever becomes of it. The texts "true" and
    // "false" are what stored_with_calibration reads back. The block gives up the settings store
    // before the thread is started.
    const auto settings = platform::settings_store();
    settings->setValue(BACKUP_ROOT_KEY, root);
    settings->setValue(BACKUP_LAYOUT_KEY, layout);
    settings->setValue(BACKUP_CALIBRATION_KEY, with_calibration ? QStringLiteral("true") : QStringLiteral("false"));
  }
  discard_plan();
  // The flag may still be set from an earlier stop. If it stayed set, on_planned would discard the
  // new plan as stopped.
  stop_flag_->store(false);
  std::optional<std::set<int64_t>> projects;
  // With the scope set to all projects no set is passed at all, instead of one that lists the ids
  // on show.
  if (scope_ == SCOPE_SOME) projects = selection_;
  // Page and worker share the outcome, so it stays alive whichever lets go first. A new one for
  // each run keeps results apart.
  outcome_ = std::make_shared<BackupPlanOutcome>();
  QThread* thread = workers::create_thread(this, QStringLiteral("backup-plan"));
  plan_thread_ = thread;
  status->setText(tx("Working out what has to be copied\u2026"));
  emit work_->started(tx("Planning the file copy\u2026"), 0);
  auto* worker = new BackupPlanWorker(outcome_, std::move(projects), destination::text_path(root.toStdString()),
                                      layout.toStdString(), with_calibration);
  // Connected before the worker starts, so that even a plan that fails at once is reported.
  connect(worker, &BackupPlanWorker::finished, this, &BackupTask::on_planned);
  connect(worker, &BackupPlanWorker::failed, this, &BackupTask::on_plan_failed);
  workers::start_worker(thread, worker, &BackupPlanWorker::run);
  refresh();
}

void BackupTask::join_plan() { end_thread(plan_thread_); }

void BackupTask::join_write() { end_thread(write_thread_); }

// Common ending of a stopped planning run, whether it had produced a plan or an error. It is
// reported as finished and not as failed, since stopping was the person's wish.
void BackupTask::planning_stopped() {
  status->setText(tx("Planning stopped. No files were written."));
  refresh();
  emit work_->finished(status->text());
}

// Joins the thread first, then takes the outcome out of the member, which leaves outcome_ empty
// for the next run. The planning worker is not given the stop flag, so a stop takes effect here:
// planning runs to its end and its plan is dropped.
void BackupTask::on_planned() {
  join_plan();
  const std::shared_ptr<BackupPlanOutcome> outcome = std::move(outcome_);
  if (stop_flag_->load()) {
    planning_stopped();
    return;
  }
  plan_ = std::move(outcome->plan);
  show_plan(*plan_);
  go_to(STEP_PREVIEW);
  // Comes after show_plan because that sets the status text reported here: the number of files,
  // their size and the destination.
  emit work_->finished(status->text());
}

void BackupTask::on_plan_failed() {
  join_plan();
  const std::shared_ptr<BackupPlanOutcome> outcome = std::move(outcome_);
  // An error that arrives after a stop is not shown; the person had already given the plan up.
  if (stop_flag_->load()) {
    planning_stopped();
    return;
  }
  status->setText(tx("The file copy could not be planned."));
  refresh();
  emit work_->failed(tx("File copy"), fileops::describe(outcome->error));
}

// Fills the preview from the plan: the folder tree, the calibration table, the figures and the
// verdict. It changes neither the plan nor the archive, and it clears the tree first because it
// runs again for each new plan.
void BackupTask::show_plan(const BackupPlan& plan) {
  tree_->clear();
  QList<QTreeWidgetItem*> folders;
  for (const auto& [folder, items] : plan.by_target_directory()) {
    auto* top = new QTreeWidgetItem({from(folder), number(static_cast<int64_t>(items.size()))});
    top->setTextAlignment(1, RIGHT);
    // Limits the names so that a folder with thousands of files does not fill the tree. With 250
    // files, 200 names are listed, followed by "… and 50 more"; the folder's own count still says
    // 250.
    const auto listed = std::min<size_t>(items.size(), NAMES_PER_FOLDER);
    for (size_t i = 0; i < listed; ++i) top->addChild(new QTreeWidgetItem({from(items[i].target.filename().string())}));
    if (items.size() > NAMES_PER_FOLDER) {
      top->addChild(new QTreeWidgetItem(
          {tx("\u2026 and %1 more").arg(number(static_cast<int64_t>(items.size()) - NAMES_PER_FOLDER))}));
    }
    folders.append(top);
  }
  tree_->addTopLevelItems(folders);
  // The cast gives both branches of the choice a common type, which the two widget classes lack.
  plan_area_->setCurrentWidget(plan.items.empty() ? static_cast<QWidget*>(plan_empty_) : tree_);

  std::vector<NeedRow> needs;
  // The place in the plan goes along as the index, by which NeedRow tells equal needs apart.
  for (size_t i = 0; i < plan.needs.size(); ++i) needs.push_back({static_cast<int>(i), plan.needs[i]});
  needs_model_->set_records(kit::records(needs));
  needs_stack_->sync();
  needs_heading_->setVisible(!needs.empty());
  needs_stack_->setVisible(!needs.empty());

  const auto ready = static_cast<int64_t>(plan.ready_items().size());
  plan_metrics_->set_metrics({{tx("Files"), number(ready)},
                              {tx("Volume"), bytes(plan.required_bytes())},
                              {tx("Calibration"), number(plan.calibration_items())},
                              {tx("Already there"), number(plan.already_present())}});
  status->setText(tx("%1 (%2) into %3.")
                      .arg(from(plurals::files(ready)), bytes(plan.required_bytes()), from(plan.root.string())));

  // Gathers the remarks that apply, in a fixed order, and joins them into one text. Several can
  // stand side by side, for instance too little space and blocked files.
  QStringList verdict;
  if (plan.root_issue) {
    verdict << tx("The destination is inside a folder CORVANE scans. Choose one outside it, or the copies would be "
                  "read back in as new frames.");
  }
  if (plan.destination_issue) verdict << fileops::describe(*plan.destination_issue);
  // Three answers are possible: enough, not enough and unknown. Comparing an empty optional with
  // false gives no match, so the first branch means a known shortage, and the second one catches
  // the unreadable free space. Enough space adds no remark.
  const std::optional<bool> fits = plan.enough_space();
  if (fits == false) {
    verdict << tx("%1 are needed and %2 are free at the destination.")
                   .arg(bytes(plan.required_bytes()), bytes(static_cast<int64_t>(plan.free_bytes.value_or(0))));
  } else if (!fits) {
    verdict << tx("The free space at the destination could not be read. Every copy is still verified, and a full "
                  "disk stops a copy without losing its original.");
  }
  // The count covers the blocked files, but the reason given is that of the first one. The frames
  // without a place below are treated alike.
  if (const auto blocked = plan.blocked_items(); !blocked.empty()) {
    verdict << tx("%n files cannot be written: %1.", static_cast<int64_t>(blocked.size()))
                   .arg(fileops::describe(blocked.front().reason));
  }
  if (const auto unplaceable = plan.unplaceable_items(); !unplaceable.empty()) {
    verdict << tx("%n frames have no place in the copy and stay where they are: %1.",
                  static_cast<int64_t>(unplaceable.size()))
                   .arg(fileops::describe(unplaceable.front().reason));
  }
  if (const auto missing = plan.missing_sets(); !missing.empty()) {
    verdict << tx("%n calibration sets are not in the archive at all. The lights are copied regardless; the sets are "
                  "listed below.",
                  static_cast<int64_t>(missing.size()));
  }
  // Reached when no remark was made. A plan without problems may still have nothing to write, for
  // instance when the files are already there, so can_execute decides between the two texts.
  if (verdict.isEmpty()) {
    verdict << (plan.can_execute() ? tx("Everything checked. Nothing in the archive is changed by this.")
                                   : tx("There is nothing left to write to this destination."));
  }
  verdict_->setText(verdict.join(QLatin1Char(' ')));
}

// Starts the copy of the plan on show. Without a plan, or with a copy already running, the call
// does nothing.
void BackupTask::start_write() {
  if (!plan_ || writing()) return;
  // Cleared before the worker exists; a flag left over from an earlier stop would end the copy at
  // its start.
  stop_flag_->store(false);
  QThread* thread = workers::create_thread(this, QStringLiteral("backup-write"));
  write_thread_ = thread;
  emit work_->started(tx("Copying project data\u2026"), static_cast<int>(plan_->ready_items().size()));
  // A copy of its own, because discard_plan may empty plan_ while the files are being written, and
  // on_written still needs the plan to count what was left out.
  written_plan_ = *plan_;
  auto* worker = new BackupWriteWorker(*written_plan_, stop_flag_);
  connect(worker, &BackupWriteWorker::progress, work_, &kit::WorkReporter::progress);
  connect(worker, &BackupWriteWorker::finished, this, &BackupTask::on_written);
  connect(worker, &BackupWriteWorker::failed, this, &BackupTask::on_write_failed);
  workers::start_worker(thread, worker, &BackupWriteWorker::run);
  refresh();
}

// Settles the account of a copy by comparing the plan with the counts from the journal. With 12
// files ready, 9 written and 1 failed, 2 were not attempted. From these come the status line, the
// report to the window, the verdict and the link to the record.
void BackupTask::on_written(int written, int failures, const QString& journal) {
  join_write();
  // The plan this run was given, whatever happened to the one on show meanwhile.
  const BackupPlan plan = std::move(*written_plan_);
  // Both plans are used up. The one on show no longer matches the destination, and without it the
  // copy button stays disabled until a new plan is made.
  written_plan_.reset();
  plan_.reset();
  const auto omitted = static_cast<int64_t>(plan.blocked_items().size() + plan.unplaceable_items().size());
  // Files neither written nor failed were not reached. The lower bound of 0 keeps a negative
  // number out of the message should the journal hold more entries than the plan had ready.
  const int64_t remaining = std::max<int64_t>(0, static_cast<int64_t>(plan.ready_items().size()) - written - failures);
  const std::vector<archive_backup::CalibrationNeed> missing_sets = plan.missing_sets();
  const auto missing = static_cast<int64_t>(missing_sets.size());
  // Only files that were meant to be copied and are not make a copy incomplete; calibration that
  // the archive never held was said in the preview and is a warning about the lights, not a
  // failure of the copy.
  const bool incomplete = failures > 0 || omitted > 0 || remaining > 0;
  // A stop pressed too late to leave a file out does not count as stopped; with nothing remaining,
  // the copy is reported like one that ran through.
  const bool stopped = stop_flag_->load() && remaining > 0;
  QStringList message{tx("%1 copied and verified. Recorded in %2.").arg(from(plurals::files(written)), journal)};
  if (failures > 0) {
    message << tx("%n could not be written; that file names each one and why.", failures);
  }
  message << tx("%1 already present; %2 omitted; %3 not attempted.")
                 .arg(number(plan.already_present()), number(omitted), number(remaining));
  if (stopped) message.prepend(tx("Copy stopped safely."));
  QString warning;
  if (missing > 0) {
    QStringList names;
    for (const archive_backup::CalibrationNeed& need : missing_sets) names << set_title(need);
    // Both wordings name the missing sets by set_title, but the one saying that every file was
    // copied is kept for a copy that was complete.
    warning = (incomplete ? tx("The lights lack %n calibration sets that are not in the archive: %1.", missing)
                          : tx("Every file was copied and verified, but the lights lack %n calibration sets that are "
                               "not in the archive: %1.",
                               missing))
                  .arg(names.join(QStringLiteral("; ")));
  }
  const QString text = message.join(QLatin1Char(' ')) + (warning.isEmpty() ? QString() : QLatin1Char(' ') + warning);
  status->setText(text);
  // A stop that left files over and had no failures or omissions is reported as finished, since it
  // did what was asked. With 9 of 12 written, 1 failed and 2 remaining after a stop, the failure
  // weighs more and the run is reported as incomplete.
  if (incomplete && !(stopped && failures == 0 && omitted == 0)) {
    emit work_->failed(tx("Copy incomplete"), text);
  } else {
    emit work_->finished(text);
  }
  QString verdict = stopped      ? tx("Copy stopped safely. Preview again to copy the remaining files.")
                    : incomplete ? tx("The copy is incomplete. Review the recorded failures and omitted files, then "
                                      "plan the remaining work again.")
                                 : tx("The file copy is complete. Nothing in the archive was changed.");
  if (!warning.isEmpty()) verdict += QLatin1Char(' ') + warning;
  verdict_->setText(verdict);
  // The worker sent just the file name, so the path is put together again here. An empty name
  // clears the path of an earlier run and hides the button, so it cannot open an outdated record.
  record_ = journal.isEmpty() ? fs::path() : paths::manifest_dir() / destination::text_path(journal.toStdString());
  record_button_->setVisible(!journal.isEmpty());
  refresh();
  // Sent last, when the texts, the record and the buttons already show the outcome, so a listener
  // that looks at the task finds it settled.
  emit changed();
}

// Does nothing while there is no record. An opener that has been set takes the place of the
// system's viewer and receives the same path.
void BackupTask::open_record() {
  if (record_.empty()) return;
  const QString file = from(record_.string());
  if (opener_) {
    opener_(file);
  } else {
    QDesktopServices::openUrl(QUrl::fromLocalFile(file));
  }
}

// The copy ended in an exception and handed back no journal, so there are no counts and no record
// to show; the error text goes to the status line and to the window.
void BackupTask::on_write_failed(const QString& text) {
  join_write();
  status->setText(text);
  refresh();
  emit work_->failed(tx("File copy"), text);
}

// Asks for the end and returns at once; it does not wait for the thread. The outcome still arrives
// through the slots for planning and writing, which read the flag to tell a stop from an ordinary
// end. refresh then disables the stop button.
void BackupTask::stop() {
  stop_flag_->store(true);
  status->setText(tx("Stopping after the current operation\u2026"));
  refresh();
}

// Sets the flag before joining, so that a running copy sees the stop and the wait does not last
// for the rest of the plan. The destructor calls it again, so it has to bear a second call with no
// thread left.
void BackupTask::shutdown() {
  stop_flag_->store(true);
  join_plan();
  join_write();
}

}  // namespace corvane::ui::assistant
