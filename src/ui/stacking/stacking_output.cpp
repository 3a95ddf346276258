// The file output and the removal of recorded outputs: the lower half of the stacking tab.

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <set>

#include "db/session.hpp"
#include "domain/stacking/output_run.hpp"
#include "domain/text/quantities.hpp"
#include "platform/settings.hpp"
#include "domain/fileops/reconcile.hpp"
#include "ui/fileops/destination_text.hpp"
#include "ui/fileops/file_operation_text.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/kit/text.hpp"
#include "ui/stacking/panel_texts.hpp"
#include "ui/stacking/stacking_plan_panel.hpp"
#include "util/json.hpp"

namespace corvane::ui::stacking {

namespace op = output_plan;
namespace orm = output_removal;
namespace fs = std::filesystem;
using kit::Column;
using kit::Value;

namespace {

const QString SEPARATOR = QStringLiteral(" · ");
// Zero-based position of "Target" in output_columns(): File is 0, Content 1, Night 2, Target 3.
// fit_output_columns() widens the column at this index, so adding or moving a column before
// "Target" means changing this number too.
constexpr int TARGET_COLUMN = 3;
// The reason of an item this panel's own run wrote.
constexpr const char* CREATED_HERE = QT_TRANSLATE_NOOP("StackingPlanPanel", "created and verified in this run");

// One row of the output table.
struct OutputRow {
  // Name of the source file without its folder; the target's own path is in `target` and
  // `full_target`.
  QString file;
  QString content;
  QString night;
  // Path below the output root, short enough for the cell. The absolute path is kept apart in
  // `full_target` and shown as the cell's tooltip.
  QString target;
  QString full_target;
  // Kept as a plain byte count, so the cell can show a formatted text while the column's sort
  // value stays a number.
  int64_t size = 0;
  QString status;
  bool operator==(const OutputRow&) const = default;
};

QString bytes(int64_t count) { return q(quantities::format_bytes(count)); }

// The order of the entries is the order of the table's columns, on which TARGET_COLUMN depends.
// The headings are translated when this runs, so the set is built once per panel rather than held
// in a static.
std::vector<Column> output_columns() {
  const auto right = Qt::AlignRight | Qt::AlignVCenter;
  return {
      {tx("File"), kit::on<OutputRow>([](const OutputRow& r) { return Value(r.file); })},
      {tx("Content"), kit::on<OutputRow>([](const OutputRow& r) { return Value(r.content); })},
      {tx("Night"), kit::on<OutputRow>([](const OutputRow& r) { return Value(r.night); })},
      {.heading = tx("Target"),
       .value = kit::on<OutputRow>([](const OutputRow& r) { return Value(r.target); }),
       .tooltip = kit::on<OutputRow>([](const OutputRow& r) { return kit::plain_tooltip(r.full_target); })},
      {.heading = tx("Size"),
       .value = kit::on<OutputRow>([](const OutputRow& r) { return Value(bytes(r.size)); }),
       .align = right,
       .sort_value = kit::on<OutputRow>([](const OutputRow& r) { return Value(r.size); })},
      {tx("Status"), kit::on<OutputRow>([](const OutputRow& r) { return Value(r.status); })},
  };
}

// Light frames are told apart by their signal line, so they show it instead of a type name. The
// four known calibration types get a translated name; a type not listed here falls through and is
// shown exactly as the plan holds it.
QString content_of(const op::OutputItem& item) {
  if (item.frame_type == "light") return q(item.line);
  if (item.frame_type == "dark") return tx("Dark");
  if (item.frame_type == "bias") return tx("Bias");
  if (item.frame_type == "flat") return tx("Flat");
  if (item.frame_type == "dark_flat") return tx("Dark flat");
  return q(item.frame_type);
}

// Turns a plan status into the wording of the Status column. A missing source is the one status
// whose text also depends on the frame type, since a light comes from a raw file and the rest from
// calibration files. A status not handled here is shown by its code, so a new one stays visible
// until it gets a label.
QString status_label(const op::OutputItem& item) {
  const std::string& s = item.status;
  if (s == op::READY) return tx("Ready to create");
  if (s == op::ALREADY_PRESENT) return tx("Already present · verified");
  if (s == op::TARGET_CONFLICT) return tx("Target conflict");
  if (s == op::LINK_UNAVAILABLE) return tx("Different volume");
  if (s == op::TARGET_INVALID) return tx("Target not allowed");
  if (s == op::SOURCE_MISSING)
    return item.frame_type == "light" ? tx("Raw file unreachable") : tx("Calibration file unreachable");
  return q(s);
}

// The plain reasons of a dry run, translated; an issue worded by its code; any other text as it is.
QString reason_text(const destination::Reason& reason) {
  // Reasons with an issue are worded by the shared file operation texts; the table below handles
  // those that are bare text. It matches the whole text exactly and holds untranslated source
  // strings, so the translation happens at each call and the static map is not tied to the
  // language in use when it was first built.
  if (reason.issue() != nullptr) return fileops::describe(reason);
  static const std::map<std::string, const char*> known = {
      {std::string(op::FRAME_GONE), QT_TRANSLATE_NOOP("StackingPlanPanel", "the catalogue frame no longer exists")},
      {std::string(op::RAW_UNREACHABLE),
       QT_TRANSLATE_NOOP("StackingPlanPanel", "the raw file is not currently reachable")},
      {std::string(op::CALIBRATION_UNREACHABLE),
       QT_TRANSLATE_NOOP("StackingPlanPanel", "the calibration file is not currently reachable")},
      {std::string(op::RECORD_CLASH),
       QT_TRANSLATE_NOOP("StackingPlanPanel", "two selected records resolve to the same target")},
      {std::string(op::CROSSES_VOLUMES),
       QT_TRANSLATE_NOOP("StackingPlanPanel", "a hard link cannot cross storage volumes")},
      {std::string(op::IDENTICAL_PRESENT),
       QT_TRANSLATE_NOOP("StackingPlanPanel", "an identical verified file is already present")},
      {std::string(op::DIFFERENT_PRESENT),
       QT_TRANSLATE_NOOP("StackingPlanPanel", "a different file already exists at the target")},
      {CREATED_HERE, CREATED_HERE},
  };
  const auto found = known.find(reason.text());
  return found != known.end() ? tx(found->second) : q(reason.text());
}

// Builds one table row from a plan item. The status and its reason share a cell, for example
// "Target conflict · a different file already exists at the target". An item without a night shows
// "-" rather than an empty cell.
OutputRow row_of(const op::OutputItem& item) {
  QString status = status_label(item);
  if (item.reason) status += SEPARATOR + reason_text(*item.reason);
  return {q(item.source.filename().string()),
          content_of(item),
          item.night ? q(*item.night) : QStringLiteral("-"),
          q(item.relative_target.string()),
          q(item.target.string()),
          item.size_bytes,
          status};
}

// Counted in place: the plan's own lists copy every item, and a reviewed plan holds thousands.
int64_t ready_count(const op::OutputPlan& plan) {
  return std::count_if(plan.items.begin(), plan.items.end(),
                       [](const op::OutputItem& i) { return i.status == op::READY; });
}

// Replaces each "{key}" in `text`. Nested calls fill from the inside out, and a value already put
// in is searched again by the calls around it; this is why the progress texts insert the file name
// last, where braces in a name can no longer match a placeholder.
QString fill(QString text, const QString& key, const QString& value) {
  return text.replace(QLatin1Char('{') + key + QLatin1Char('}'), value);
}

// "{name} · {started} · {location}" of a recorded output.
QString history_entry(const manifest::Manifest& recorded) {
  const Json& header = recorded.run();
  const std::optional<std::string> name = record_json::text_of(header, "stacking_plan_name");
  // Cuts the time stamp after the minutes: "2024-05-01T21:30:15" becomes "2024-05-01T21:30", and
  // the next line turns the T into a space. A manifest without a start time gives an empty part
  // here.
  QString started = q(record_json::text_of(header, "started_at").value_or("")).left(16);
  started.replace(QLatin1Char('T'), QLatin1Char(' '));
  const std::string root = record_json::text_of(header, "root").value_or("");
  // The last folder name stands for the whole root. With a trailing separator, as in "/data/out/",
  // filename() is empty and the parent path supplies "out"; for a bare "/" both are empty, so the
  // root itself is shown.
  std::string location = fs::path(root).filename().string();
  if (location.empty()) location = fs::path(root).parent_path().filename().string();
  if (location.empty()) location = root;
  const std::string state = output_run::output_state(recorded);
  // "written" is the default: it covers the states not tested below, so a new state would be shown
  // as written until it gets its own branch.
  QString worded = tx("written");
  if (state == output_run::STATE_FAILED) {
    worded = tx("failed");
  } else if (state == output_run::STATE_INTERRUPTED) {
    worded = tx("interrupted");
  } else if (state == output_run::STATE_STOPPED) {
    worded = tx("stopped");
  } else if (state == output_run::STATE_REMOVED) {
    worded = tx("removed");
  }
  return (name && !name->empty() ? q(*name) : tx("Stacking output")) + SEPARATOR + started + SEPARATOR + q(location) +
         SEPARATOR + worded;
}

// Returns the button it was given, so the call can be wrapped around the creation of the widget.
QPushButton* primary(QPushButton* button) {
  button->setProperty("component", "primary-action");
  return button;
}

// Used for both output_status and history_status, which therefore carry the same object name; a
// search by that name alone can find either. The label is plain text because the messages contain
// file names, paths and error texts that must not be read as markup.
QLabel* status_line(QWidget* parent) {
  auto* label = new kit::WrappingLabel({}, parent);
  label->setObjectName(QStringLiteral("stackingOutputStatus"));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

QLabel* hint(const QString& text, QWidget* parent) {
  auto* label = new kit::WrappingLabel(text, parent);
  label->setProperty("role", "muted");
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

// Asks before a run that creates or deletes files. "No" is the default button, so pressing Enter
// by habit declines, and any result other than "Yes" counts as a refusal. The text is plain
// because it contains the root path. The box runs its own event loop, so callers check their state
// again afterwards.
bool ask(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::No);
  return kit::exec_message_box(box) == box.button(QMessageBox::Yes);
}

}  // namespace

// A blocked removal says which file to look at without growing with the output.
QString named_files(const std::vector<fs::path>& files, const fs::path& root) {
  constexpr std::size_t SHOWN = 3;
  QStringList names;
  for (std::size_t i = 0; i < files.size() && i < SHOWN; ++i) {
    // A purely textual comparison that does not touch the disk, so it also works for files that
    // are gone. With root "/out", "/out/Ha/a.fits" becomes "Ha/a.fits", while "/other/b.fits"
    // becomes "../other/b.fits"; the leading ".." marks it as outside, and it is then shown as
    // given. An empty result means that no relative path exists and is treated the same way.
    const fs::path relative = files[i].lexically_relative(root);
    const bool below = !relative.empty() && *relative.begin() != "..";
    names << q((below ? relative : files[i]).generic_string());
  }
  const QString shown = names.join(QStringLiteral(", "));
  if (files.size() <= SHOWN) return shown;
  // %n counts the files left unnamed: with five files, three are named and the text ends with two
  // more. The number goes in through tx_n so that the translation can choose its plural form, and
  // the names are filled in afterwards.
  return fill(tx_n("{names} and %n more files", static_cast<int64_t>(files.size() - SHOWN)), "names", shown);
}

// Creates the widgets, restores the remembered choices, then connects the signals and sets the
// first state. `host` must already have a QVBoxLayout, because the result of the cast further down
// is used directly to append the card.
void StackingPlanPanel::build_output_panel(QWidget* host) {
  auto* card = new kit::Card(QString(), host, 12, 8);
  output_panel = card;
  output_panel->setObjectName(QStringLiteral("stackingOutputPanel"));
  QVBoxLayout* layout = card->body;
  layout->addWidget(new kit::SectionHeader(tx("File output"), output_panel));
  layout->addWidget(hint(tx("A file output always uses the exact saved snapshot. Copy and verify is the safest "
                            "default; hard links use no second copy but require the same storage volume. Matching "
                            "calibration data can be included as a separate, fully reviewed part of the output."),
                         output_panel));

  auto* destination = new QHBoxLayout();
  destination->addWidget(new QLabel(tx("Destination"), output_panel));
  root_edit = new QLineEdit(output_panel);
  root_edit->setObjectName(QStringLiteral("stackingOutputRoot"));
  root_edit->setPlaceholderText(tx("Folder outside the scanned capture folders"));
  destination->addWidget(root_edit, 1);
  browse_button = new QPushButton(tx("Browse…"), output_panel);
  destination->addWidget(browse_button);
  layout->addLayout(destination);

  auto* options = new QHBoxLayout();
  options->addWidget(new QLabel(tx("Structure"), output_panel));
  layout_combo = new QComboBox(output_panel);
  layout_combo->addItem(tx("Signal line → night"), q(std::string(op::LAYOUT_SIGNAL_NIGHT)));
  layout_combo->addItem(tx("Night → signal line"), q(std::string(op::LAYOUT_NIGHT_SIGNAL)));
  options->addWidget(layout_combo);
  options->addSpacing(12);
  options->addWidget(new QLabel(tx("Method"), output_panel));
  mode_combo = new QComboBox(output_panel);
  mode_combo->addItem(tx("Copy and verify (recommended)"), q(std::string(op::MODE_COPY)));
  mode_combo->addItem(tx("Hard links (same volume only)"), q(std::string(op::MODE_HARDLINK)));
  options->addWidget(mode_combo);
  options->addStretch(1);
  layout->addLayout(options);

  auto* actions = new QHBoxLayout();
  calibration_box = new QCheckBox(tx("Include matching calibration data"), output_panel);
  actions->addWidget(calibration_box);
  actions->addStretch(1);
  check_button = new QPushButton(tx("Check output"), output_panel);
  actions->addWidget(check_button);
  create_button = primary(new QPushButton(tx("Create file output"), output_panel));
  actions->addWidget(create_button);
  stop_output_button = new QPushButton(tx("Stop"), output_panel);
  stop_output_button->setObjectName(QStringLiteral("stackingOutputStop"));
  stop_output_button->setEnabled(false);
  actions->addWidget(stop_output_button);
  layout->addLayout(actions);

  output_status = status_line(output_panel);
  layout->addWidget(output_status);
  output_metrics = new kit::MetricStrip(output_panel);
  output_metrics->setObjectName(QStringLiteral("stackingOutputMetrics"));
  layout->addWidget(output_metrics);
  output_model = new kit::RecordTableModel(output_columns(), {}, {}, {}, this);
  output_table = kit::make_table(output_model, {.selection_mode = QAbstractItemView::SingleSelection,
                                                .empty_text = tx("Save a plan and check its file output first."),
                                                .sortable = false});
  output_table->setMinimumHeight(220);
  layout->addWidget(output_table);

  layout->addWidget(new kit::SectionHeader(tx("Created outputs"), output_panel));
  layout->addWidget(hint(tx("CORVANE can remove a recorded working output later. Every generated file is verified "
                            "again first, and so is the raw file it came from: a changed file or a raw file that "
                            "cannot be confirmed blocks the entire removal, and raw sources are never touched."),
                         output_panel));
  auto* history_row = new QHBoxLayout();
  history_row->addWidget(new QLabel(tx("Output history"), output_panel));
  history_combo = new QComboBox(output_panel);
  history_combo->setMinimumWidth(310);
  // Keeps a long history entry from widening the panel: the size hint follows the minimum contents
  // length instead of the longest item, and the stretch in the row supplies the remaining width.
  history_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  history_row->addWidget(history_combo, 1);
  layout->addLayout(history_row);
  // The buttons get a row of their own so the list keeps its width in the dossier.
  history_row = new QHBoxLayout();
  history_row->addStretch(1);
  check_removal_button = new QPushButton(tx("Check removal"), output_panel);
  history_row->addWidget(check_removal_button);
  remove_button = new QPushButton(tx("Remove verified output…"), output_panel);
  history_row->addWidget(remove_button);
  layout->addLayout(history_row);
  history_status = status_line(output_panel);
  layout->addWidget(history_status);

  auto* host_layout = qobject_cast<QVBoxLayout*>(host->layout());
  host_layout->addWidget(output_panel);
  host_layout->addStretch(1);

  // Read before the connections below are made, so that restoring the stored values does not fire
  // drop_output() once per widget while the panel is still being set up. The call to
  // reset_output_state() at the end then applies the restored folder to the buttons.
  read_settings();
  // textEdited reports typing by the user but not setText(), so a change made by code must call
  // drop_output() itself, as browse() does.
  connect(root_edit, &QLineEdit::textEdited, this, &StackingPlanPanel::drop_output);
  // textChanged also fires for setText(). Without a plan the state is refreshed here, because
  // "Check output" depends on whether the folder field is blank; with a plan on show nothing is
  // reset, so its table and message stay.
  connect(root_edit, &QLineEdit::textChanged, this, [this] {
    if (!output_plan_) reset_output_state();
  });
  // Structure, method and calibration are inputs of build_plan(), as the folder is. Changing one
  // of them makes a reviewed plan describe a different output, so the plan is dropped and has to
  // be checked again.
  connect(layout_combo, &QComboBox::currentIndexChanged, this, &StackingPlanPanel::drop_output);
  connect(mode_combo, &QComboBox::currentIndexChanged, this, &StackingPlanPanel::drop_output);
  connect(calibration_box, &QCheckBox::toggled, this, &StackingPlanPanel::drop_output);
  connect(browse_button, &QPushButton::clicked, this, &StackingPlanPanel::browse);
  connect(check_button, &QPushButton::clicked, this, &StackingPlanPanel::check_output);
  connect(create_button, &QPushButton::clicked, this, &StackingPlanPanel::create_output);
  connect(stop_output_button, &QPushButton::clicked, this, &StackingPlanPanel::stop_output);
  connect(history_combo, &QComboBox::currentIndexChanged, this, &StackingPlanPanel::history_changed);
  connect(check_removal_button, &QPushButton::clicked, this, &StackingPlanPanel::check_removal);
  connect(remove_button, &QPushButton::clicked, this, &StackingPlanPanel::remove_output);

  // Both calls are needed to reach a consistent start: the first sets texts and buttons of the
  // output half, the second fills the history list and, through history_changed(), sets those of
  // the removal half.
  reset_output_state();
  read_history();
}

// ----- Remembered choices -----

void StackingPlanPanel::read_settings() {
  const auto settings = platform::settings_store();
  root_edit->setText(settings->value(ROOT_SETTING, QString()).toString());
  // findData() returns -1 for a stored value that no entry carries; the list then falls back to
  // entry 0, which is also the default passed in below: signal line first for the structure,
  // copying for the method.
  const auto select = [](QComboBox* list, const QString& value) {
    const int index = list->findData(value);
    list->setCurrentIndex(index >= 0 ? index : 0);
  };
  select(layout_combo, settings->value(LAYOUT_SETTING, q(std::string(op::LAYOUT_SIGNAL_NIGHT))).toString());
  select(mode_combo, settings->value(MODE_SETTING, q(std::string(op::MODE_COPY))).toString());
  // Compared as text because a settings store may hand a boolean back as a string. Case is
  // ignored, so "True" counts as on; any other text, including an empty one, counts as off.
  calibration_box->setChecked(
      settings->value(CALIBRATION_SETTING, QStringLiteral("false")).toString().toCaseFolded() == QLatin1String("true"));
}

// Called by check_output() once a folder is given, so choices are remembered when they are used
// for a check and not while they are being changed. The lists store their data codes instead of
// their labels, which keeps the values valid after a change of language.
void StackingPlanPanel::write_settings() {
  const auto settings = platform::settings_store();
  settings->setValue(ROOT_SETTING, root_edit->text().trimmed());
  settings->setValue(LAYOUT_SETTING, layout_combo->currentData().toString());
  settings->setValue(MODE_SETTING, mode_combo->currentData().toString());
  settings->setValue(CALIBRATION_SETTING, calibration_box->isChecked());
  settings->sync();
}

void StackingPlanPanel::browse() {
  // Setting the text by code does not emit textEdited, so the old plan is dropped explicitly. A
  // cancelled dialog returns no folder and leaves both the field and the plan as they were.
  if (const std::optional<QString> folder = choose_folder(root_edit->text())) {
    root_edit->setText(*folder);
    drop_output();
  }
}

std::optional<QString> StackingPlanPanel::choose_folder(const QString& start) {
  const QString folder = QFileDialog::getExistingDirectory(this, tx("Stacking output destination"), start);
  // The dialog returns an empty string when it is cancelled; this becomes nullopt so that callers
  // cannot take it for a path.
  if (folder.isEmpty()) return std::nullopt;
  return folder;
}

// ----- The output -----

void StackingPlanPanel::drop_output() {
  output_plan_.reset();
  output_model->set_records({});
  reset_output_state();
}

// The state of the panel without a plan: zero metrics, a prompt that depends on whether a stacking
// plan is loaded, and "Create" switched off. Callers with a message of their own set it after this
// call, because the status text is overwritten here.
void StackingPlanPanel::reset_output_state() {
  output_metrics_ = {{tx("Outputs"), QStringLiteral("0")},
                     {tx("New"), QStringLiteral("0")},
                     {tx("Already there"), QStringLiteral("0")},
                     {tx("Calibration"), QStringLiteral("0")},
                     {tx("Required space"), QStringLiteral("-")}};
  output_metrics->set_metrics(output_metrics_);
  output_status->setText(loaded_plan() == nullptr
                             ? tx("Save a stacking plan before preparing its file output.")
                             : tx("Choose a destination and check the output before creating files."));
  const bool idle = !busy();
  for (QWidget* w : std::initializer_list<QWidget*>{root_edit, browse_button, layout_combo, mode_combo, calibration_box})
    w->setEnabled(idle);
  // A check needs an idle panel, a saved stacking plan and a folder that is not just blanks, the
  // same conditions under which check_output() gets as far as building a plan.
  check_button->setEnabled(idle && loaded_plan() != nullptr && !root_edit->text().trimmed().isEmpty());
  create_button->setEnabled(false);
  // The cast yields null both when nothing is running and when the worker is a RemovalWorker, so
  // "Stop" is offered during an output run and not during a removal.
  stop_output_button->setEnabled(qobject_cast<OutputWorker*>(worker_.data()) != nullptr);
}

// Draws the table, metrics and buttons from output_plan_ and falls back to the empty state when
// there is none. `message` replaces the text derived from the plan; a run uses it for its start,
// its result and its failure, while check_output() passes nothing and gets review_message().
void StackingPlanPanel::show_output_plan(const std::optional<QString>& message) {
  if (!output_plan_) {
    reset_output_state();
    return;
  }
  const op::OutputPlan& plan = *output_plan_;
  std::vector<kit::Record> rows;
  rows.reserve(plan.items.size());
  for (const op::OutputItem& item : plan.items) rows.emplace_back(row_of(item));
  output_model->set_records(std::move(rows));
  fit_output_columns();
  output_metrics_ = {{tx("Outputs"), QString::number(plan.items.size())},
                     {tx("New"), QString::number(ready_count(plan))},
                     {tx("Already there"), QString::number(plan.already_present())},
                     {tx("Calibration"), QString::number(plan.calibration_items())},
                     {tx("Required space"), bytes(plan.required_bytes)}};
  output_metrics->set_metrics(output_metrics_);
  output_status->setText(message ? *message : review_message());
  const bool idle = !busy();
  for (QWidget* w : std::initializer_list<QWidget*>{root_edit, browse_button, layout_combo, mode_combo,
                                                    calibration_box, check_button})
    w->setEnabled(idle);
  // Being idle is not enough: the plan itself must be executable, which keeps a blocked one from
  // being started. create_output() repeats the test before it acts.
  create_button->setEnabled(idle && plan.can_execute());
  stop_output_button->setEnabled(qobject_cast<OutputWorker*>(worker_.data()) != nullptr);
}

// Every column fitted to its contents and the spare width given to "Target"; a status too long
// for the table scrolls sideways instead of squeezing the target away.
void StackingPlanPanel::fit_output_columns() {
  QHeaderView* header = output_table->horizontalHeader();
  // In interactive mode the header keeps the sizes set by the code below, and the user can still
  // drag a column afterwards.
  header->setSectionResizeMode(QHeaderView::Interactive);
  output_table->resizeColumnsToContents();
  int used = 0;
  for (int column = 0; column < header->count(); ++column) used += header->sectionSize(column);
  // With a viewport of 900 pixels and columns adding up to 700, "Target" grows by 200. With
  // columns adding up to 1000 the result is -100, nothing is resized and the table scrolls.
  const int spare = output_table->viewport()->width() - used;
  if (spare > 0) header->resizeSection(TARGET_COLUMN, header->sectionSize(TARGET_COLUMN) + spare);
}

// Words the outcome of a check; output_plan_ must be set. The tests run from the broadest obstacle
// to the narrowest and the first match returns: destination folder, write access, single items,
// then free space. The texts for a plan without these obstacles come after them, so a blocked plan
// is not described as ready.
QString StackingPlanPanel::review_message() const {
  const op::OutputPlan& plan = *output_plan_;
  if (plan.root_issue) {
    return tx("Blocked: the destination is inside a scanned capture folder. Choose a separate processing destination "
              "so copied raw files are not imported again.");
  }
  if (plan.destination_issue) return fill(tx("Blocked: {reason}."), "reason", fileops::describe(*plan.destination_issue));
  if (plan.write_issue) {
    return fill(fill(tx("Blocked: files cannot be written in the folder {folder} ({reason}). Choose a folder you may "
                        "write to."),
                     "folder", q(destination::path_text(plan.write_issue->folder))),
                "reason", q(plan.write_issue->reason));
  }
  // Gathers the blocking items by status so that the message gives totals instead of listing
  // files, however large the plan is.
  std::map<std::string, int64_t> counts;
  for (const op::OutputItem& item : plan.items) {
    if (op::is_blocking(item.status)) ++counts[item.status];
  }
  if (!counts.empty()) {
    QStringList issues;
    // Looking up an absent status gives zero and adds nothing. The order of the calls below, not
    // that of the map, fixes the order in the text: two conflicts and one missing source give the
    // conflicts first, then the source.
    const auto add = [&](std::string_view status, const char* text) {
      const int64_t n = counts[std::string(status)];
      if (n > 0) issues << tx_n(text, n);
    };
    add(op::TARGET_INVALID, "%n targets not allowed");
    add(op::TARGET_CONFLICT, "%n target conflicts");
    add(op::SOURCE_MISSING, "%n unreachable source files");
    add(op::LINK_UNAVAILABLE, "%n links across volumes");
    return fill(tx("Blocked: {issues}."), "issues", issues.join(QStringLiteral(", ")));
  }
  if (plan.enough_space() == false) return tx("Blocked: the destination does not have enough free space.");
  const int64_t ready = ready_count(plan);
  if (ready == 0 && plan.already_present() > 0) return tx("All planned outputs are already present and verified.");
  // Reached when no item blocks and there is still something to report about the files to write.
  // Without a reading of the free space the usual sentence cannot be filled in, so this text takes
  // its place and the calibration notes below are left out.
  if (!plan.free_bytes) {
    return tx("The target paths are clear, but free space could not be read. CORVANE will still verify every copy.");
  }
  QString text = tx_n("Dry run complete: %n new outputs, {size} required, {free} free.", static_cast<int64_t>(ready));
  text = fill(fill(text, "size", bytes(plan.required_bytes)), "free", bytes(static_cast<int64_t>(*plan.free_bytes)));
  // One calibration note at most is added, the most serious first: missing sets hide the note on
  // short ones, and the reassuring sentence appears when neither applies and calibration files are
  // part of the plan.
  if (plan.missing_calibration_sets() > 0) {
    text += QLatin1Char(' ') + tx_n("Calibration warning: %n required sets are missing; CORVANE does not substitute them.",
                                    plan.missing_calibration_sets());
  } else if (plan.short_calibration_sets() > 0) {
    text += QLatin1Char(' ') + tx_n("Calibration warning: %n included sets contain fewer frames than recommended.",
                                    plan.short_calibration_sets());
  } else if (plan.calibration_items() > 0) {
    text += QLatin1Char(' ') + tx("All matching calibration sets are present.");
  }
  return text;
}

// Performs the dry run on the interface thread and keeps its result for create_output(). The
// inputs are read from the widgets here and become part of the plan, which is why later changes to
// those widgets drop it.
void StackingPlanPanel::check_output() {
  const stacking_plans::StoredPlan* stored = loaded_plan();
  if (!project_id_ || stored == nullptr) {
    kit::show_message(this, QMessageBox::Information, tx("File output"), tx("Save or open a stacking plan first."));
    return;
  }
  const QString root = root_edit->text().trimmed();
  if (root.isEmpty()) return;
  write_settings();
  // Copied, so the build works on a value of its own and not through the pointer returned by
  // loaded_plan().
  const stacking_plans::StoredPlan plan = *stored;
  const std::string layout = layout_combo->currentData().toString().toStdString();
  const std::string mode = mode_combo->currentData().toString().toStdString();
  const bool calibration = calibration_box->isChecked();
  std::optional<op::OutputPlan> built;
  try {
    // Lives inside the try block, so the normal cursor is back before the handler opens its
    // message box. The result goes into the local `built` first; when the build is refused, the
    // function returns without touching output_plan_ or the table.
    const WaitCursor cursor;
    built = in_session([&](db::Session& s) {
      return op::build_plan(s, plan, fs::path(root.toStdString()), layout, mode, calibration);
    });
  } catch (const op::OutputError& error) {
    kit::show_message(this, QMessageBox::Warning, tx("Cannot check output"), q(error.message()));
    return;
  }
  output_plan_ = std::move(built);
  show_output_plan();
}

// Starts the reviewed plan after a confirmation. The run uses the plan as it was checked, not the
// current contents of the widgets, and the counts in the question come from that same plan.
void StackingPlanPanel::create_output() {
  if (!output_plan_ || !output_plan_->can_execute() || busy()) return;
  const op::OutputPlan& plan = *output_plan_;
  const int64_t ready = ready_count(plan);
  // Selects the wording of the question. The method is taken from the plan, so it names what the
  // run will do.
  const bool copy = plan.mode == op::MODE_COPY;
  QString text = (copy ? tx_n("Create %n verified copies below", ready) : tx_n("Create %n hard links below", ready)) +
                 QLatin1Char('\n') + q(plan.root.string()) + QStringLiteral("\n\n") +
                 tx("Existing files are never overwritten. The astronomical raw files remain unchanged.");
  if (plan.calibration_items() > 0) {
    text += QStringLiteral("\n\n") +
            tx_n("The reviewed output includes %n matching calibration files.", plan.calibration_items());
    if (plan.missing_calibration_sets() > 0) {
      text += QLatin1Char('\n') + tx_n("Warning: %n required calibration sets are missing and will not be substituted.",
                                       plan.missing_calibration_sets());
    } else if (plan.short_calibration_sets() > 0) {
      text += QLatin1Char('\n') + tx_n("Warning: %n calibration sets contain fewer frames than recommended.",
                                       plan.short_calibration_sets());
    }
  }
  if (!ask(this, tx("Create stacking output?"), text)) return;
  // The question ran an event loop, during which the plan can have been dropped or another run
  // started. Both are tested again, and `plan`, a reference into output_plan_, must not be used
  // from here on.
  if (!output_plan_ || busy()) return;

  // The worker receives its own copy of the plan, so output_plan_ can be replaced or dropped while
  // it writes. The signals are connected before the thread starts, so none is missed, and are
  // queued so that the slots run on the panel's thread.
  QThread* thread = workers::create_thread(this, QStringLiteral("stacking-output"));
  auto* worker = new OutputWorker(engine(), *output_plan_);
  connect(worker, &OutputWorker::progress, this, &StackingPlanPanel::output_progress, Qt::QueuedConnection);
  connect(worker, &OutputWorker::finished, this, &StackingPlanPanel::output_finished, Qt::QueuedConnection);
  connect(worker, &OutputWorker::failed, this, &StackingPlanPanel::output_failed, Qt::QueuedConnection);
  // Stored before the redraw below, which reads worker_ to decide on the stop button, and before
  // the start, because the slots accept signals from the stored worker alone.
  thread_ = thread;
  worker_ = worker;
  show_output_plan(tx("Creating and verifying stacking output…"));
  stop_output_button->setEnabled(true);
  update_history_controls();
  workers::start_worker(thread, worker, &OutputWorker::run);
}

void StackingPlanPanel::output_progress(qint64 current, qint64 total, const QString& name) {
  // A queued signal can arrive after forget_worker() has cleared worker_ or a newer run has
  // replaced it. Comparing the sender drops such late signals; the other run slots begin with the
  // same test.
  if (sender() != worker_) return;
  output_status->setText(fill(fill(fill(tx("Creating {current} of {total}: {name}"), "current",
                                        QString::number(current)),
                                   "total", QString::number(total)),
                              "name", name));
}

// Sets the flag the run reads through its stop callback and returns at once. The worker stays
// registered, and the panel leaves its running state when `finished` or `failed` arrives. The cast
// makes this do nothing while a removal is running.
void StackingPlanPanel::stop_output() {
  auto* worker = qobject_cast<OutputWorker*>(worker_.data());
  if (!worker) return;
  worker->request_stop();
  stop_output_button->setEnabled(false);
  output_status->setText(tx("Stopping after the file being written…"));
}

// Ends the current run from the panel's side: the thread is stopped first, and only then scheduled
// for deletion and forgotten. The end slots call this before they redraw, because the button
// states are derived from worker_; clearing it also makes signals still in the queue fail the
// sender test.
void StackingPlanPanel::forget_worker() {
  workers::stop_thread(thread_);
  if (QThread* thread = thread_.get()) thread->deleteLater();
  thread_.reset();
  worker_.clear();
}

// Carries the result of a run over into the plan on show: written files become present, failed
// ones become conflicts, and files the stop came before keep their status. With 10 ready items, 7
// written, 1 failed and 2 not attempted, the table ends with 7 present, 1 conflict and 2 still
// marked ready.
void StackingPlanPanel::output_finished(const ManifestPtr& manifest) {
  if (sender() != worker_) return;
  forget_worker();
  // Without a plan there are no rows to mark, so the controls are brought back and the end of the
  // run is announced.
  if (!output_plan_) {
    reset_output_state();
    update_history_controls();
    emit run_ended();
    return;
  }
  std::set<std::string> moved;
  std::map<std::string, std::string> failed;
  int64_t not_attempted = 0;
  // Records and plan items are matched by the target path as a string, so both sides must spell it
  // the same way.
  for (const manifest::MoveRecord& move : manifest->moves()) moved.insert(move.target);
  for (const manifest::FailureRecord& failure : manifest->failures()) {
    // A file the stop came before keeps its status: it is written after a new check.
    if (failure.state == manifest::FAILED_NOT_ATTEMPTED) {
      ++not_attempted;
    } else {
      failed[failure.target] = failure.error;
    }
  }
  // The marks are made on a copy that replaces output_plan_ when it is complete.
  op::OutputPlan marked = *output_plan_;
  for (op::OutputItem& item : marked.items) {
    const std::string target = item.target.string();
    if (moved.contains(target)) {
      item.status = std::string(op::ALREADY_PRESENT);
      item.reason = destination::Reason(CREATED_HERE);
    } else if (const auto found = failed.find(target); found != failed.end()) {
      // A failed file is given the conflict status because that one blocks, and the error from the
      // manifest becomes the reason shown in its row.
      item.status = std::string(op::TARGET_CONFLICT);
      item.reason = destination::Reason(found->second);
    }
  }
  // The run is over, so "Required space" no longer counts the bytes the dry run asked for.
  marked.required_bytes = 0;
  // A stopped run's plan was checked for the run that ended: the rest is written after a new check.
  if (not_attempted > 0) marked.area.reset();
  // Nothing of the marked plan may be written again: its ready items are gone by the marks above,
  // and the failed ones block.
  output_plan_ = std::move(marked);
  // The manifest with its folder, so it can be found; the first failure's cause where it is read.
  const QString name = q(destination::path_text(manifest->path()));
  QString message;
  // Failures take precedence over a stop, and a stop over completion. If a run had both failures
  // and files not attempted, the failure text is chosen here and the count of unwritten files is
  // appended further down.
  if (!failed.empty()) {
    message = fill(tx_n("Output finished with %n failures. The manifest {manifest} records every completed and "
                        "failed file.",
                        static_cast<int64_t>(failed.size())),
                   "manifest", name);
    const std::vector<manifest::FailureRecord> failures = manifest->failures();
    message += QLatin1Char(' ') + fill(tx("First failure: {cause}"), "cause", q(failures.front().error));
  } else if (not_attempted > 0) {
    message = fill(tx_n("Output stopped: %n files were created and verified; {manifest} records them.",
                        static_cast<int64_t>(moved.size())),
                   "manifest", name);
  } else {
    message = fill(tx_n("Output complete. %n files were created and verified; {manifest} records the run.",
                        static_cast<int64_t>(moved.size())),
                   "manifest", name);
  }
  if (not_attempted > 0) {
    message += QLatin1Char(' ') + tx_n("%n files were not written; check the output again to write them.",
                                       not_attempted);
  }
  // What the run settled of earlier interrupted runs before it began is said first.
  if (manifest->settled_before) {
    if (const std::optional<QString> settled = fileops::settled_message(*manifest->settled_before)) {
      message = *settled + QLatin1Char(' ') + message;
    }
  }
  show_output_plan(message);
  // Lists the new manifest and selects it, so its removal can be checked right away. This also
  // refreshes the history buttons through history_changed(), which is why
  // update_history_controls() is not called here. run_ended follows last, when the panel has its
  // final state.
  read_history(manifest->path());
  emit run_ended();
}

// The reviewed plan is left unmarked and shown again with the error, so it can be started once
// more if it is still executable. Without a plan the message is set after reset_output_state(),
// which would otherwise overwrite it.
void StackingPlanPanel::output_failed(const QString& text) {
  if (sender() != worker_) return;
  forget_worker();
  const QString message = fill(tx("The file output could not start: {detail}"), "detail", text);
  if (output_plan_) {
    show_output_plan(message);
  } else {
    reset_output_state();
    output_status->setText(message);
  }
  update_history_controls();
  emit run_ended();
}

// Lets the owner end a run before the panel goes away. It does nothing when no thread is held, so
// calling it twice is harmless, and results still in the queue are ignored afterwards because
// worker_ is cleared.
void StackingPlanPanel::shutdown() {
  if (!thread_) return;
  forget_worker();
}

// ----- Recorded outputs and their removal -----

void StackingPlanPanel::read_history(const std::optional<fs::path>& select) {
  // Taken before the list and history_ are cleared, since selected_history() reads both. A path
  // passed in, such as that of a run just finished, wins over the current selection.
  const std::optional<fs::path> remembered = select ? select : selected_history();
  std::vector<manifest::Manifest> recorded;
  if (project_id_) recorded = output_run::output_manifests(*project_id_);
  history_.clear();
  {
    // Clearing and refilling the list would emit index changes while history_ and the entries do
    // not match yet. The signals are held back for this block, and history_changed() is called
    // once after it.
    const QSignalBlocker blocker(history_combo);
    history_combo->clear();
    history_combo->addItem(tx("Choose a recorded output"));
    // Entry 0 is the prompt, so the manifest history_[i] sits at list index i + 1. If the
    // remembered output is no longer recorded, the index stays 0 and nothing is selected.
    int index = 0;
    for (const manifest::Manifest& m : recorded) {
      history_.push_back(m.path());
      history_combo->addItem(history_entry(m));
      if (remembered == m.path()) index = history_combo->count() - 1;
    }
    history_combo->setCurrentIndex(index);
  }
  history_changed();
}

std::optional<fs::path> StackingPlanPanel::selected_history() const {
  const int index = history_combo->currentIndex();
  // Index 0 is the prompt and -1 an empty list; both mean no selection. List index 2 refers to
  // history_[1]. The upper bound guards against a list that is longer than history_.
  if (index <= 0 || index > static_cast<int>(history_.size())) return std::nullopt;
  return history_[static_cast<size_t>(index - 1)];
}

void StackingPlanPanel::history_changed() {
  // A removal plan belongs to the manifest it was built from, so a new selection discards it and
  // "Remove" stays off until the next check. Rereading the history has the same effect, even when
  // the same output remains selected.
  removal_plan_.reset();
  if (selected_history()) {
    history_status->setText(tx("Check this output before removal."));
  } else if (history_combo->count() <= 1) {
    history_status->setText(tx("No recorded output exists for this project yet."));
  } else {
    history_status->setText(tx("Choose an output and check it before removal."));
  }
  update_history_controls();
}

// Derives the three history controls from the current state and changes nothing else, so it can be
// called after any step. Removal needs more than a selection: a checked plan that can be executed.
void StackingPlanPanel::update_history_controls() {
  const bool idle = !busy();
  history_combo->setEnabled(idle);
  check_removal_button->setEnabled(idle && selected_history().has_value());
  remove_button->setEnabled(idle && removal_plan_ && removal_plan_->can_execute());
}

// Reviews the selected output without deleting anything. The plan is built into a local and stored
// on success; the three expected kinds of error are shown in a warning and leave removal_plan_
// untouched. The wait cursor ends with the try block, before a warning opens.
void StackingPlanPanel::check_removal() {
  const std::optional<fs::path> path = selected_history();
  if (!path || busy()) return;
  std::optional<orm::RemovalPlan> review;
  try {
    const WaitCursor cursor;
    review = in_session([&](db::Session& s) { return orm::build_removal_plan(*path, &s); });
  } catch (const op::OutputError& error) {
    kit::show_message(this, QMessageBox::Warning, tx("Cannot check removal"), q(error.message()));
    return;
  } catch (const OSError& error) {
    kit::show_message(this, QMessageBox::Warning, tx("Cannot check removal"), q(error.message()));
    return;
  } catch (const fs::filesystem_error& error) {
    kit::show_message(this, QMessageBox::Warning, tx("Cannot check removal"), QString::fromLocal8Bit(error.what()));
    return;
  }
  removal_plan_ = std::move(review);
  show_removal_plan();
}

// `message` is used when a plan is present, in place of the text derived from it; without a plan
// the prompts of history_changed() apply.
void StackingPlanPanel::show_removal_plan(const std::optional<QString>& message) {
  if (!removal_plan_) {
    history_changed();
    return;
  }
  history_status->setText(message ? *message : removal_message());
  update_history_controls();
}

// Needs removal_plan_ to be set. A single blocked item decides the text, because it blocks the
// removal as a whole; then come files that can be removed, files that now belong elsewhere, and
// last the case where nothing is left. The superseded files are also mentioned beside removable
// ones, so that the user knows why some stay.
QString StackingPlanPanel::removal_message() const {
  const orm::RemovalPlan& plan = *removal_plan_;
  if (!plan.blocked_items().empty()) return blocked_message();
  const auto removable = static_cast<int64_t>(plan.removable_items().size());
  if (removable > 0) {
    QString text = fill(fill(tx_n("Removal check complete: %n unchanged output files ({size}) can be removed; {absent} "
                                  "are already absent.",
                                  removable),
                             "size", bytes(plan.removable_bytes())),
                        "absent", QString::number(plan.absent_items().size()));
    if (const auto later = static_cast<int64_t>(plan.superseded_items().size()); later > 0) {
      text += QLatin1Char(' ') + tx_n("%n files are no longer this output's: a later output counts them as its own "
                                      "or another file took their place. They stay.",
                                      later);
    }
    return text;
  }
  if (!plan.superseded_items().empty()) {
    return tx_n("Nothing to remove: %n files are no longer this output's and stay; the others are already absent.",
                static_cast<int64_t>(plan.superseded_items().size()));
  }
  return tx("Every file recorded by this output is already absent.");
}

// Sorts the blocked items by cause and builds one sentence from the totals, followed by advice for
// the causes the user can put right. Changed files are named, up to three of them; for raw files
// and redirected folders the first affected path is given with the advice.
QString StackingPlanPanel::blocked_message() const {
  int64_t changed = 0, missing = 0, different = 0, unchecked = 0, redirected = 0, unverifiable = 0;
  std::optional<fs::path> first_raw, first_redirected;
  std::vector<fs::path> changed_files;
  for (const orm::RemovalItem& item : removal_plan_->blocked_items()) {
    if (item.status == orm::CHANGED) {
      ++changed;
      changed_files.push_back(item.target);
    } else if (item.status == orm::RAW_UNCONFIRMED) {
      const std::optional<std::string> issue = item.raw_issue();
      if (issue == orm::RAW_MISSING) {
        ++missing;
      } else if (issue == orm::RAW_DIFFERENT) {
        ++different;
      } else {
        // Takes the remaining causes, including an item that carries no specific issue.
        ++unchecked;
      }
      if (!first_raw) first_raw = item.target;
    } else if (item.status == orm::REDIRECTED) {
      ++redirected;
      if (!first_redirected) first_redirected = item.target;
    } else {
      // Catches blocked statuses without a branch of their own, so that no blocked item is missing
      // from the totals.
      ++unverifiable;
    }
  }
  QStringList details;
  const auto add = [&](int64_t n, const char* text) {
    if (n > 0) details << tx_n(text, n);
  };
  if (changed > 0) {
    details << fill(fill(tx("{files} ({names})"), "files", tx_n("%n changed files", changed)), "names",
                    named_files(changed_files, removal_plan_->root));
  }
  add(missing, "%n files whose raw file is missing");
  add(different, "%n files whose raw file now holds different data");
  add(unchecked, "%n files whose raw file could not be checked");
  add(redirected, "%n files whose folder now points to another location");
  add(unverifiable, "%n unverifiable paths");
  QString text = fill(tx("Removal blocked: {details}. CORVANE removes nothing until every recorded output is safe."),
                      "details", details.join(QStringLiteral(", ")));
  // Applies to missing, different and unchecked raw files alike: in each case the generated file
  // may be the last good copy, so the advice is the same.
  if (first_raw) {
    text += QLatin1Char(' ') +
            fill(tx("Removing these files could delete the last copy of the images. Restore the raw files, for example "
                    "from the trash or a backup, or reconnect their drive, then check again. To keep a file as your "
                    "copy instead, move it out of the output folder; the rest can then be removed. First affected "
                    "file: {path}"),
                 "path", q(first_raw->string()));
  }
  if (first_redirected) {
    text += QLatin1Char(' ') +
            fill(tx("CORVANE does not remove files through links or junctions. Restore the original folder and check "
                    "again; if you moved the output on purpose, remove it there yourself. First affected file: {path}"),
                 "path", q(first_redirected->string()));
  }
  return text;
}

// Follows the same course as create_output(): test, ask, test again because the question ran an
// event loop, then hand a copy of the reviewed plan to a worker. The progress appears in
// history_status, leaving the output's own status line alone.
void StackingPlanPanel::remove_output() {
  if (!removal_plan_ || !removal_plan_->can_execute() || busy()) return;
  const orm::RemovalPlan& plan = *removal_plan_;
  const QString text =
      tx_n("Remove %n verified generated files below", static_cast<int64_t>(plan.removable_items().size())) +
      QLatin1Char('\n') + q(plan.root.string()) + QStringLiteral("\n\n") +
      tx("Only files recorded by this output are removed, and only while their raw files are still confirmed intact. "
         "Changed files block the operation, and the astronomical raw sources remain unchanged.");
  if (!ask(this, tx("Remove generated output?"), text)) return;
  if (!removal_plan_ || busy()) return;

  QThread* thread = workers::create_thread(this, QStringLiteral("stacking-removal"));
  auto* worker = new RemovalWorker(engine(), *removal_plan_);
  connect(worker, &RemovalWorker::progress, this, &StackingPlanPanel::removal_progress, Qt::QueuedConnection);
  connect(worker, &RemovalWorker::finished, this, &StackingPlanPanel::removal_finished, Qt::QueuedConnection);
  connect(worker, &RemovalWorker::failed, this, &StackingPlanPanel::removal_failed, Qt::QueuedConnection);
  thread_ = thread;
  // Set before update_history_controls() and before the thread starts, so the controls are
  // refreshed with the run registered and its signals are accepted.
  worker_ = worker;
  history_status->setText(tx("Verifying and removing generated output…"));
  update_history_controls();
  workers::start_worker(thread, worker, &RemovalWorker::run);
}

void StackingPlanPanel::removal_progress(qint64 current, qint64 total, const QString& name) {
  if (sender() != worker_) return;
  history_status->setText(fill(fill(fill(tx("Removing {current} of {total}: {name}"), "current",
                                         QString::number(current)),
                                    "total", QString::number(total)),
                               "name", name));
}

// Repeats the check of check_removal() after a run, but without a message box: the caller already
// has a result to report, so a check that fails simply yields no plan.
std::optional<orm::RemovalPlan> StackingPlanPanel::review_again(const fs::path& path) {
  try {
    const WaitCursor cursor;
    return in_session([&](db::Session& s) { return orm::build_removal_plan(path, &s); });
  } catch (const Error&) {
    return std::nullopt;
  } catch (const fs::filesystem_error&) {
    return std::nullopt;
  }
}

// Reports what was deleted and checks the same output again, so that the history controls reflect
// what is left on the disk and not the plan the run started with.
void StackingPlanPanel::removal_finished(const ManifestPtr& manifest) {
  if (sender() != worker_) return;
  forget_worker();
  const auto removed = static_cast<int64_t>(manifest->moves().size());
  const auto failed = static_cast<int64_t>(manifest->failures().size());
  // Copied before removal_plan_ is replaced below, since the new check needs the path of the
  // manifest that was reviewed. An empty path stands for no plan.
  const fs::path reviewed = removal_plan_ ? removal_plan_->manifest_path : fs::path();
  // An output plan on show may count files as present that have just been deleted, so it has to be
  // checked again.
  drop_output();
  removal_plan_ = reviewed.empty() ? std::nullopt : review_again(reviewed);
  QString message;
  if (failed > 0) {
    message = fill(fill(tx("Removal finished: {removed} and {kept}, because they no longer passed the check right "
                           "before deletion or could not be deleted. The removal report lists both."),
                        "removed", tx_n("%n verified files were removed", removed)),
                   "kept", tx_n("%n were kept", failed));
    // The fresh check can tell why files were kept, so its explanation is added to the counts.
    if (removal_plan_ && !removal_plan_->blocked_items().empty()) message += QLatin1Char(' ') + blocked_message();
  } else {
    message = tx_n("Output removed: %n generated files were deleted. Raw sources remain unchanged, and the removal "
                   "manifest records the operation.",
                   removed);
  }
  const std::optional<Json> ended = manifest->ended();
  // Reads the number of files left in place from the manifest's closing record. A manifest without
  // that record, or a record without the entry, counts as zero and adds no sentence.
  if (const int64_t kept = ended ? record_json::id_of(record_json::member(*ended, "kept")).value_or(0) : 0; kept > 0) {
    message += QLatin1Char(' ') + tx_n("%n files that are no longer this output's were left in place; the removal "
                                       "manifest names them.",
                                       kept);
  }
  show_removal_plan(message);
  emit run_ended();
}

// Checks the output again to find out whether it has changed since the review. If the new plan can
// no longer be executed, its reasons explain the failure better than the error text and are shown
// instead; otherwise the error itself is reported. When the new check fails too, the earlier plan
// is kept.
void StackingPlanPanel::removal_failed(const QString& text) {
  if (sender() != worker_) return;
  forget_worker();
  const fs::path reviewed = removal_plan_ ? removal_plan_->manifest_path : fs::path();
  std::optional<orm::RemovalPlan> again = reviewed.empty() ? std::nullopt : review_again(reviewed);
  if (again) {
    removal_plan_ = std::move(again);
    if (!removal_plan_->can_execute()) {
      show_removal_plan(tx("Nothing was removed: the output no longer passed the check when the removal started.") +
                        QLatin1Char(' ') + removal_message());
      emit run_ended();
      return;
    }
  }
  history_status->setText(fill(tx("The output removal could not start: {detail}"), "detail", text));
  update_history_controls();
  emit run_ended();
}

}  // namespace corvane::ui::stacking
