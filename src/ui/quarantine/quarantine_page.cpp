/*
 * Shows the assessed subframes as pots and working sets, and moves files into quarantine and back.
 * reload reads both tables in one catalogue session and derives the figures from them. A file
 * operation goes through plan, which keeps the plan and its direction, then carry_out, which hands
 * both to a MoveWorker on its own thread; the worker's signal leads to on_run_finished or
 * on_run_failed, and both call stop_move first. thread_ marks a move in flight and locks out
 * planning, a second move and the undo. Undo and export run directly on the GUI thread.
 */
#include "ui/quarantine/quarantine_page.hpp"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <vector>

#include "db/crud.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "domain/archive/raw_data.hpp"
#include "domain/fileops/file_operations.hpp"
#include "domain/fileops/manifest.hpp"
#include "domain/fileops/organizer_plan.hpp"
#include "domain/fileops/organizer_rules.hpp"
#include "domain/fileops/reconcile.hpp"
#include "domain/fileops/run_summary.hpp"
#include "domain/projects/quarantine_pots.hpp"
#include "domain/text/quantities.hpp"
#include "domain/volumes/storage_paths.hpp"
#include "platform/settings.hpp"
#include "ui/assistant/organise_settings.hpp"
#include "ui/fileops/destination_text.hpp"
#include "ui/fileops/file_operation_text.hpp"
#include "ui/kit/details_pane.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/theme/palette.hpp"

namespace corvane::ui::quarantine {
namespace {

namespace domain = corvane::quarantine;
using corvane::quarantine_pots::PotSummary;
using domain::WorkingSet;

// The context has to stay "QuarantinePage", the name under which the translations of these texts
// are looked up.
QString tx(const char* text) { return QCoreApplication::translate("QuarantinePage", text); }
// The count replaces %n and picks the plural form. It is narrowed because translate takes an int.
QString tx(const char* text, int64_t count) {
  return QCoreApplication::translate("QuarantinePage", text, nullptr, static_cast<int>(count));
}
QString from(const std::string& text) { return QString::fromStdString(text); }
QString duration(double seconds) { return from(quantities::format_duration(seconds)); }

// Pixels added to the header and the rows when reload fixes the height of the pots table.
constexpr int POTS_PADDING = 4;
constexpr int SIZING_ROWS = 300;

// Columns over PotSummary records. The exposure is shown as text, so it carries the raw seconds as
// its sort value; ordering by the text would not follow the length of time.
std::vector<kit::Column> pot_columns() {
  using kit::on;
  using kit::Value;
  const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
  return {
      {.heading = tx("Pot"), .value = on<PotSummary>([](const PotSummary& p) { return Value(pot_label(p.pot)); })},
      {.heading = tx("Subframes"),
       .value = on<PotSummary>([](const PotSummary& p) { return Value(p.frames); }),
       .align = right},
      {.heading = tx("Exposure"),
       .value = on<PotSummary>([](const PotSummary& p) { return Value(duration(p.seconds)); }),
       .align = right,
       .sort_value = on<PotSummary>([](const PotSummary& p) { return Value(p.seconds); })},
      {.heading = tx("In quarantine"),
       .value = on<PotSummary>([](const PotSummary& p) {
         // A zero is left blank so that the pots with quarantined files stand out; the sort value
         // still holds the number 0.
         return p.quarantined == 0 ? Value(QString()) : Value(p.quarantined);
       }),
       .align = right,
       .sort_value = on<PotSummary>([](const PotSummary& p) { return Value(p.quarantined); })},
  };
}

// The set's filter as shown: the missing header name in the interface language.
QString filter_text(const WorkingSet& set) {
  return set.filter_name.empty() ? tx("(no filter name in the header)") : from(set.filter_name);
}

// Columns over WorkingSet records. The subframe count is the number of source paths the set holds,
// and the exposure again sorts by its seconds.
std::vector<kit::Column> set_columns() {
  using kit::on;
  using kit::Value;
  const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
  return {
      {.heading = tx("Target"), .value = on<WorkingSet>([](const WorkingSet& s) { return Value(s.project); })},
      {.heading = tx("Filter"), .value = on<WorkingSet>([](const WorkingSet& s) { return Value(filter_text(s)); })},
      {.heading = tx("Line"), .value = on<WorkingSet>([](const WorkingSet& s) { return Value(s.line); })},
      {.heading = tx("Subframes"),
       .value = on<WorkingSet>([](const WorkingSet& s) { return Value(s.sources.size()); }),
       .align = right},
      {.heading = tx("Exposure"),
       .value = on<WorkingSet>([](const WorkingSet& s) { return Value(duration(s.seconds)); }),
       .align = right,
       .sort_value = on<WorkingSet>([](const WorkingSet& s) { return Value(s.seconds); })},
  };
}

QPushButton* button(const QString& text, QWidget* parent) { return new QPushButton(text, parent); }

// "Yes" only when the person pressed it; No is the default.
bool confirmed(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
  box.setDefaultButton(QMessageBox::No);
  // The question can contain a file name, which must appear literally and not be read as markup.
  box.setTextFormat(Qt::PlainText);
  return kit::exec_message_box(box) == box.button(QMessageBox::Yes);
}

}  // namespace

QString pot_label(const std::string& pot) {
  namespace pots = corvane::quarantine_pots;
  if (pot == pots::POT_KEEP) return tx("Every line usable");
  if (pot == pots::POT_PARTIAL) return tx("Some lines usable");
  if (pot == pots::POT_REJECT) return tx("No line usable");
  if (pot == pots::POT_UNASSESSED) return tx("Not assessed");
  // A key without wording of its own is shown as it is, so a new pot still gets a visible name.
  return from(pot);
}

// Puts a plan into words: what would move, what is left alone and why, then whether the
// destination has room. It changes nothing, so it can describe a plan that cannot be carried out.
QString plan_text(const organizer::OrganisePlan& plan, bool quarantining) {
  const auto count = static_cast<int64_t>(plan.moves.size());
  const QString size = from(quantities::format_bytes(plan.total_bytes()));
  QStringList parts;
  // tx fills in %n and leaves %1 for the size, whichever of the two sentences was chosen.
  parts << (quarantining ? tx("move out: %n subframes, %1.", count) : tx("bring back: %n subframes, %1.", count))
               .arg(size);
  if (!plan.skipped.empty()) {
    // Keyed by the worded reason, so reasons that read the same are counted together and the list
    // comes out ordered by text. Five skipped files, three for one reason and two for another,
    // give "3× …, 2× …" or the reverse, depending on the words.
    std::map<QString, int64_t> by_reason;
    for (const auto& skipped : plan.skipped) ++by_reason[fileops::describe(skipped.reason)];
    QStringList reasons;
    for (const auto& [reason, n] : by_reason) reasons << QStringLiteral("%1\u00d7 %2").arg(n).arg(reason);
    parts << tx("%n left alone (%1).", static_cast<int64_t>(plan.skipped.size())).arg(reasons.join(QStringLiteral(", ")));
  }
  // Three answers: enough, not enough, or unknown when the optional is empty. An empty optional
  // does not equal false, so `fits == false` catches just the known shortage, and `!fits` further
  // down tests for a missing value, not for a false one.
  const std::optional<bool> fits = plan.enough_space();
  // Tested first, so a plan without moves says nothing about free space.
  if (plan.moves.empty()) {
    parts << tx("Nothing to do.");
  } else if (fits == false) {
    parts << tx("Blocked: %1 have to be copied to another drive and only %2 are free there.")
                 .arg(from(quantities::format_bytes(plan.required_bytes)),
                      from(quantities::format_bytes(plan.free_bytes.value_or(0))));
  } else if (!fits) {
    parts << tx("The free space at the destination could not be read; every copy is still verified.");
  }
  return parts.join(QLatin1Char(' '));
}

// Words an export result. With 2 sets, 40 subframes and 38 links the text starts "2 working sets,
// 40 subframes, 38 hard linked."; the sentences on files merely listed and on files not found
// follow when there are such files.
QString export_text(const domain::ExportResult& result) {
  QString text = tx("%n working sets,", static_cast<int64_t>(result.sets.size())) + QLatin1Char(' ') +
                 tx("%n subframes,", result.frames()) + QLatin1Char(' ') + tx("%1 hard linked.").arg(result.linked);
  if (result.listed_only > 0) {
    text += QLatin1Char(' ') +
            tx("%n could not be linked and are listed only - a hard link needs the same volume.", result.listed_only);
  }
  if (!result.missing.empty()) {
    text += QLatin1Char(' ') + tx("%n files were not found on disk.", static_cast<int64_t>(result.missing.size()));
  }
  return text;
}

// Finds the run the undo button would put back. The walk relies on list_manifests giving the
// newest run first and takes the first one that still has moves to return. An empty result means
// either that nothing is left to undo or that a newer undo is unfinished.
std::optional<fs::path> run_to_undo() {
  const std::set<std::string> undone = run_summary::undone_names();
  for (const fs::path& path : manifest::list_manifests(manifest::QUARANTINE)) {
    // Undone runs are known by file name, so the name is compared and not the whole path.
    if (undone.contains(path.filename().string())) continue;
    try {
      const manifest::Manifest run = manifest::Manifest::open(path);
      // A newer run half put back comes first: an older one is not offered in its place.
      if (!run_summary::unfinished_undos(run).empty()) return std::nullopt;
      // A run that moved nothing would otherwise block every older undo.
      if (run_summary::remaining_moves(run).empty()) continue;
      return path;
    } catch (const Error&) {
      // An unreadable record offers nothing to undo.
    }
  }
  return std::nullopt;
}

// Executes on the worker thread, with a catalogue session opened there. Exactly one signal
// follows: finished with the path of the run's record, or failed with the worded error.
void MoveWorker::run() {
  std::optional<QString> record;
  QString settled;
  QString error;
  try {
    db::session_scope([&](db::Session& session) {
      const manifest::Manifest run = domain::execute(session, plan_, quarantining_);
      record = QString::fromStdString(run.path().string());
      // Stays empty when no earlier run was settled or there is nothing to tell about it;
      // on_run_finished then leaves it out of the message.
      if (run.settled_before) settled = fileops::settled_message(*run.settled_before).value_or(QString());
    });
  } catch (const std::exception& e) {
    // The path may already be set when a later step in the scope throws. Clearing it keeps a
    // failed run from being announced as finished.
    record.reset();
    error = fileops::describe_error(e);
  }
  // Emitted once the session has closed.
  if (record) {
    emit finished(*record, settled);
  } else {
    emit failed(error);
  }
}

// Builds the page without reading the catalogue; the tables stay empty until reload is called. The
// tab order matters, because show_frame opens the overview by its index 0.
QuarantinePage::QuarantinePage(QWidget* parent) : PageOf(parent) {
  namespace theme = corvane::ui::theme;
  work_ = new kit::WorkReporter(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(theme::SPACE_LG, theme::SPACE_LG, theme::SPACE_LG, theme::SPACE_LG);
  column->setSpacing(theme::SPACE_MD);

  header_ = new kit::PageHeader(tx("Quarantine"),
                                tx("Separate usable, partial and rejected subframes, then plan reversible file "
                                   "operations. Nothing is deleted."),
                                this, tx("Safe file operations"));
  column->addWidget(header_);
  metrics_ = new kit::MetricStrip(this);
  // Zeros hold the place until reload puts in the real figures.
  metrics_->set_metrics({{tx("Subframes"), QStringLiteral("0")},
                         {tx("Working sets"), QStringLiteral("0")},
                         {tx("Exposure"), duration(0)},
                         {tx("Quarantined"), QStringLiteral("0")}});
  column->addWidget(metrics_);

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("workspaceTabs"));
  column->addWidget(tabs_, 1);

  // Overview: the working sets above the pots.
  auto* overview = new QWidget(tabs_);
  auto* overview_column = new QVBoxLayout(overview);
  overview_column->setContentsMargins(0, theme::SPACE_MD, 0, 0);
  auto* splitter = new QSplitter(Qt::Vertical, overview);
  overview_column->addWidget(splitter);

  auto* upper = new QWidget(splitter);
  auto* upper_column = new QVBoxLayout(upper);
  upper_column->setContentsMargins(0, 0, 0, theme::SPACE_SM);
  auto* sets_heading = new QHBoxLayout();
  sets_heading->addWidget(new kit::SectionHeader(tx("Working sets, one per filter line"), upper), 1);
  upper_column->addLayout(sets_heading);
  sets_model_ = new kit::RecordTableModel(set_columns(), {}, {}, {}, this);
  sets_table_ = kit::make_table(sets_model_, {.selection_mode = QAbstractItemView::SingleSelection,
                                              .empty_text = tx("No working sets."),
                                              .sortable = true,
                                              .flex_column = 0,
                                              .accessible_name = tx("Working sets")});
  sets_table_->setParent(upper);
  // Columns follow their contents; a few hundred rows tell the widths well enough.
  sets_table_->horizontalHeader()->setResizeContentsPrecision(SIZING_ROWS);
  // Sits below the heading and wraps the sets table. The first callback supplies the details of a
  // record, the second names the table they come from.
  inspector_ = new kit::InspectorPane(
      sets_table_, tx("Select a working set to see its details."), QStringLiteral("quarantine/details"),
      [this](const QAbstractItemView* table, const kit::Record& record) { return inspector_content(table, record); },
      [this]() -> const QAbstractItemView* { return sets_table_; }, upper);
  inspector_->watch(sets_table_);
  sets_heading->addWidget(inspector_->toggle, 0, Qt::AlignBottom);
  inspector_->toggle->show();
  upper_column->addWidget(inspector_, 1);
  include_partial_ = new QCheckBox(tx("Include subframes whose other line failed (recommended)"), upper);
  // Checked before the signal is connected below. The other way round, this call would start a
  // reload while the pots model and the undo button do not exist yet.
  include_partial_->setChecked(true);
  include_partial_->setToolTip(tx("Leaving this off discards the good H-alpha of every subframe whose O III was "
                                  "flooded - the loss the three pot split exists to prevent."));
  connect(include_partial_, &QCheckBox::toggled, this, [this] { reload(); });
  upper_column->addWidget(include_partial_);

  auto* lower = new QWidget(splitter);
  auto* lower_column = new QVBoxLayout(lower);
  lower_column->setContentsMargins(0, theme::SPACE_SM, 0, 0);
  lower_column->addWidget(new kit::SectionHeader(tx("Assessment pots"), lower));
  pots_model_ = new kit::RecordTableModel(pot_columns(), {}, {}, {}, this);
  pots_table_ = kit::make_table(pots_model_, {.selection_mode = QAbstractItemView::SingleSelection,
                                              .sortable = true,
                                              .flex_column = 0,
                                              .accessible_name = tx("Assessment pots")});
  pots_table_->setParent(lower);
  // reload fixes the height to fit all rows, so a scroll bar would only take width.
  pots_table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  lower_column->addWidget(pots_table_);
  lower_column->addStretch(1);
  splitter->addWidget(upper);
  splitter->addWidget(lower);
  // The working sets get four parts of the extra height for each part the pots get.
  splitter->setStretchFactor(0, 4);
  splitter->setStretchFactor(1, 1);
  tabs_->addTab(overview, tx("Overview"));

  // File operation: plan, then carry it out.
  auto* operation = new QWidget(tabs_);
  auto* operation_column = new QVBoxLayout(operation);
  operation_column->setContentsMargins(0, theme::SPACE_MD, 0, 0);
  operation_column->setSpacing(theme::SPACE_MD);
  operation_column->addWidget(new kit::SectionHeader(tx("Next safe file operation"), operation));
  plan_label_ = new kit::WrappingLabel(tx("Nothing planned yet."), operation);
  plan_label_->setObjectName(QStringLiteral("commandStatus"));
  plan_label_->setWordWrap(true);
  // The label shows file names and error texts, which must not be read as markup.
  plan_label_->setTextFormat(Qt::PlainText);
  operation_column->addWidget(plan_label_);
  auto* plan_row = new QHBoxLayout();
  plan_quarantine_ = button(tx("Plan quarantine\u2026"), operation);
  plan_return_ = button(tx("Plan return\u2026"), operation);
  carry_out_ = button(tx("Carry it out"), operation);
  carry_out_->setProperty("component", QStringLiteral("primary-action"));
  // Stays off until show_plan finds a plan that can be executed.
  carry_out_->setEnabled(false);
  plan_row->addWidget(plan_quarantine_);
  plan_row->addWidget(plan_return_);
  plan_row->addStretch(1);
  plan_row->addWidget(carry_out_);
  operation_column->addLayout(plan_row);
  auto* hint = new kit::WrappingLabel(tx("Planning changes nothing. Carrying out a plan moves files, records every "
                                         "move and can be undone. Files are never deleted."),
                                      operation);
  hint->setWordWrap(true);
  // Disabled so that it is drawn in the muted colour of inactive text; the label takes no input
  // anyway.
  hint->setEnabled(false);
  operation_column->addWidget(hint);
  operation_column->addStretch(1);
  tabs_->addTab(operation, tx("File operation"));
  connect(plan_quarantine_, &QPushButton::clicked, this, &QuarantinePage::plan_quarantine);
  connect(plan_return_, &QPushButton::clicked, this, &QuarantinePage::plan_return);
  connect(carry_out_, &QPushButton::clicked, this, &QuarantinePage::carry_out);

  // History and export.
  auto* history = new QWidget(tabs_);
  auto* history_column = new QVBoxLayout(history);
  history_column->setContentsMargins(0, theme::SPACE_MD, 0, 0);
  history_column->addWidget(new kit::SectionHeader(tx("History and export"), history));
  auto* history_row = new QHBoxLayout();
  undo_ = button(tx("Undo last run"), history);
  export_ = button(tx("Export working sets\u2026"), history);
  history_row->addWidget(undo_);
  history_row->addWidget(export_);
  history_row->addStretch(1);
  history_column->addLayout(history_row);
  // The undo and the export report here, beside the buttons that started them.
  history_label_ = new kit::WrappingLabel(QString(), history);
  history_label_->setObjectName(QStringLiteral("historyStatus"));
  history_label_->setWordWrap(true);
  history_label_->setTextFormat(Qt::PlainText);
  // Takes no room until show_history has something to say.
  history_label_->hide();
  history_column->addWidget(history_label_);
  history_column->addStretch(1);
  tabs_->addTab(history, tx("History and export"));
  connect(undo_, &QPushButton::clicked, this, &QuarantinePage::undo_last_run);
  connect(export_, &QPushButton::clicked, this, &QuarantinePage::export_sets);
}

// The worker's signals lead into this page, so the move is stopped while the members are still
// there.
QuarantinePage::~QuarantinePage() { stop_move(); }

// Reads everything anew and replaces both models, which also refreshes the figures, the height of
// the pots table and the undo button. The partial checkbox decides which subframes the sets take
// in.
void QuarantinePage::reload() {
  const bool partial = include_partial_->isChecked();
  // Pots and sets come from one session. The binding is not const, so the sets can be moved out of
  // it below.
  auto [pots, sets] = db::session_scope([partial](db::Session& session) { return domain::overview(session, partial); });
  pots_model_->set_records(kit::records(pots));
  // Moved in: a set holds a path per member, and a copy of every one would cost as much again.
  std::vector<kit::Record> set_records;
  set_records.reserve(sets.size());
  for (WorkingSet& set : sets) set_records.emplace_back(std::move(set));
  sets_model_->set_records(std::move(set_records));

  // The totals are summed over the pots and not over the sets: a subframe with several usable
  // lines can belong to several working sets and would be counted more than once.
  int64_t frames = 0;
  int64_t quarantined = 0;
  double seconds = 0.0;
  for (const PotSummary& pot : pots) {
    frames += pot.frames;
    quarantined += pot.quarantined;
    seconds += pot.seconds;
  }
  // The elements of `sets` have been moved from by now, but the vector keeps its length, so its
  // size is still the number of working sets.
  metrics_->set_metrics({{tx("Subframes"), QString::number(frames)},
                         {tx("Working sets"), QString::number(static_cast<qint64>(sets.size()))},
                         {tx("Exposure"), duration(seconds)},
                         {tx("Quarantined"), QString::number(quarantined)}});

  // All four pots show without scrolling; the working sets get the rest of the height.
  const int row_height = pots_model_->rowCount() > 0 ? pots_table_->rowHeight(0) : 0;
  // Header, rows and padding: with a header of 24 pixels and four rows of 30 this gives 24 + 4 ×
  // 30 + 4 = 148. Without rows the row height is taken as 0 and the header and padding remain.
  pots_table_->setFixedHeight(pots_table_->horizontalHeader()->sizeHint().height() +
                              pots_model_->rowCount() * row_height + POTS_PADDING);
  refresh_undo();
  emit loaded();
}

// Counts working sets, not subframes.
int QuarantinePage::count() const { return sets_model_->rowCount(); }

void QuarantinePage::refresh_undo() {
  // thread_ is tested first, so the run records are not read while a move is writing one.
  undo_->setEnabled(!thread_ && run_to_undo().has_value());
  // The tooltip is set on each call, so an earlier warning disappears once no run needs a person.
  undo_->setToolTip(reconcile::needs_a_person()
                        ? tx("Check unfinished runs in the data assistant before undoing more files.")
                        : QString());
}

// Brings one subframe into view: its pot and the first working set that holds its file are
// selected. The tables are reloaded first, so the rows searched are current. For an unknown id the
// reloaded page is left as it is.
void QuarantinePage::show_frame(int64_t frame_id) {
  reload();
  struct Found {
    std::optional<std::string> pot;
    std::optional<fs::path> file;
  };
  // An empty result means that the frame is not in the catalogue. A Found with empty members is a
  // known frame without a pot or without a path, and it still opens the overview.
  const std::optional<Found> found = db::session_scope([frame_id](db::Session& session) -> std::optional<Found> {
    const auto frame = db::get<db::Frame>(session, frame_id);
    if (!frame) return std::nullopt;
    Found out;
    {
      const auto location = db::get<db::StorageLocation>(session, frame->storage_location_id);
      // Without a known mount no full path can be formed, and then no working set is selected.
      if (location && location->last_known_mount && !location->last_known_mount->empty()) {
        if (auto path = storage_paths::path_on_volume(*location->last_known_mount, frame->relative_path)) {
          out.file = destination::text_path(*path);
        }
      }
    }
    // Other frames are given no pot, so the pots table keeps no selection for them.
    if (raw_data::is_project_light(*frame)) {
      out.pot = quarantine_pots::pot_of(frame->analysis_status_source, frame->analysis_detail).pot;
    }
    return out;
  });
  if (!found) return;
  tabs_->setCurrentIndex(0);
  // Both selections are cleared before the search, so a frame without a pot or a set does not
  // leave the previous one marked.
  pots_table_->clearSelection();
  sets_table_->clearSelection();
  if (found->pot) {
    for (int row = 0; row < pots_model_->rowCount(); ++row) {
      if (pots_model_->record_at(row)->as<PotSummary>().pot == *found->pot) {
        pots_table_->selectRow(row);
        break;
      }
    }
  }
  if (found->file) {
    for (int row = 0; row < sets_model_->rowCount(); ++row) {
      const auto& sources = sets_model_->record_at(row)->as<WorkingSet>().sources;
      // Compares whole paths and stops at the first set that holds the file, even when later sets
      // hold it too. A subframe outside the listed sets, for instance with the partial ones
      // switched off, selects nothing.
      if (std::find(sources.begin(), sources.end(), *found->file) != sources.end()) {
        sets_table_->selectRow(row);
        break;
      }
    }
  }
}

std::optional<kit::InspectorContent> QuarantinePage::inspector_content(const QAbstractItemView* table,
                                                                       const kit::Record& record) const {
  // The pots have no details of their own.
  if (table != sets_table_) return std::nullopt;
  const auto& set = record.as<WorkingSet>();
  // An unknown bandwidth and a zero both show as "-". The 'g' format drops trailing zeros: 7.0
  // becomes "7 nm" and 6.5 becomes "6.5 nm".
  const QString bandwidth = set.bandwidth_nm && *set.bandwidth_nm != 0.0
                                ? QString::number(*set.bandwidth_nm, 'g', 6) + QStringLiteral(" nm")
                                : QStringLiteral("-");
  // Both names go into one arg call, so a "%2" inside a project name is not taken for a
  // placeholder.
  return kit::InspectorContent{
      .title = QStringLiteral("%1: %2").arg(from(set.project), from(set.line)),
      .sections = {{.title = tx("Working set"),
                    .rows = {{tx("Target"), from(set.project)},
                             {tx("Filter"), filter_text(set)},
                             {tx("Line"), from(set.line)},
                             {tx("Bandwidth"), bandwidth},
                             {tx("Subframes"), QString::number(static_cast<qint64>(set.sources.size()))},
                             {tx("Exposure"), duration(set.seconds)}}}}};
}

// Asks for a folder, starting at the one last accepted under `key`. A cancelled dialog gives no
// value and leaves the remembered folder unchanged.
std::optional<QString> QuarantinePage::choose_folder(const QString& title, const QString& key) {
  const auto settings = platform::settings_store();
  QFileDialog chooser(this, title, settings->value(key, QString()).toString());
  chooser.setFileMode(QFileDialog::Directory);
  chooser.setOption(QFileDialog::ShowDirsOnly, true);
  if (kit::exec_dialog(chooser) != QDialog::Accepted) return std::nullopt;
  // value(0) gives an empty string for an empty list, which the next test turns into no choice.
  const QString folder = chooser.selectedFiles().value(0);
  if (folder.isEmpty()) return std::nullopt;
  settings->setValue(key, folder);
  return folder;
}

// Asks for the archive root and builds a plan, either out to quarantine or back. Nothing is moved
// here; the result waits in plan_ for carry_out.
void QuarantinePage::plan(bool quarantining) {
  // The plan must not be replaced while a move is running.
  if (thread_) return;
  // The key is the assistant's own, so both places remember the same archive root.
  const std::optional<QString> root = choose_folder(tx("Archive root"), assistant::ORGANISE_ROOT_KEY);
  // A cancelled choice keeps an earlier plan and its text.
  if (!root) return;
  const fs::path folder = destination::text_path(root->toStdString());
  try {
    organizer::OrganisePlan made = db::session_scope([&](db::Session& session) {
      return quarantining ? domain::build_quarantine_plan(session, folder) : domain::build_restore_plan(session, folder);
    });
    // Shown before the next line moves the plan away.
    show_plan(made, quarantining);
    plan_ = std::move(made);
    // Kept with the plan, because the worker needs the direction as well as the moves.
    quarantining_ = quarantining;
  } catch (const organizer::PlanError& error) {
    // Drops an earlier plan too; otherwise the page would report a failure while the old plan
    // could still be carried out.
    plan_.reset();
    carry_out_->setEnabled(false);
    plan_label_->setText(tx("The plan could not be created: %1").arg(fileops::describe(error)));
  }
}

void QuarantinePage::show_plan(const organizer::OrganisePlan& plan, bool quarantining) {
  carry_out_->setEnabled(plan.can_execute());
  plan_label_->setText(plan_text(plan, quarantining));
}

// Switches the buttons that start a file operation. When the move has ended, carry_out_ needs an
// executable plan again, and the undo button is decided by refresh_undo.
void QuarantinePage::set_busy(bool busy) {
  plan_quarantine_->setEnabled(!busy);
  plan_return_->setEnabled(!busy);
  carry_out_->setEnabled(!busy && plan_ && plan_->can_execute());
  if (busy) {
    undo_->setEnabled(false);
  } else {
    refresh_undo();
  }
}

void QuarantinePage::carry_out() {
  // Repeats the conditions of the button, since this method dereferences plan_ and must not start
  // a second thread.
  if (!plan_ || !plan_->can_execute() || thread_) return;
  const auto count = static_cast<int64_t>(plan_->moves.size());
  if (!confirmed(this, tx("Move files"),
                 tx("%n files will be moved. Nothing is deleted, and the run can be undone. Continue?", count))) {
    return;
  }
  QThread* thread = workers::create_thread(this, QStringLiteral("quarantine-move"));
  // Set before set_busy and before the worker starts, because the other methods read it as the
  // sign of a running move.
  thread_ = thread;
  set_busy(true);
  emit work_->started(tx("Moving quarantine files\u2026"), 0);
  // No parent is passed: Qt does not move an object that has a parent to another thread.
  auto* worker = new MoveWorker(*plan_, quarantining_);
  // Connected before the start, so no result can be missed. The page lives on the GUI thread, so
  // its handlers run there and may touch the widgets.
  connect(worker, &MoveWorker::finished, this, &QuarantinePage::on_run_finished);
  connect(worker, &MoveWorker::failed, this, &QuarantinePage::on_run_failed);
  workers::start_worker(thread, worker, &MoveWorker::run);
}

// Ends the run and returns the page to its idle state. The result handlers, shutdown and the
// destructor all come through here.
void QuarantinePage::stop_move() {
  // Without a run there is nothing to end, and a plan that is still waiting is kept.
  if (!thread_ && !thread_.collected()) return;
  workers::stop_thread(thread_);
  // Tested again because the reference may be empty after the stop. deleteLater leaves the
  // deletion to the event loop.
  if (thread_) thread_->deleteLater();
  // Has to come before set_busy(false): refresh_undo keeps the undo button off as long as thread_
  // is set.
  thread_.reset();
  // A new plan is needed after every run.
  plan_.reset();
  set_busy(false);
  carry_out_->setEnabled(false);
}

void QuarantinePage::shutdown() { stop_move(); }

// Runs on the GUI thread after a completed move. The thread is released first, since reload
// refreshes the undo button and would find it still locked; the message is then built from the
// run's record.
void QuarantinePage::on_run_finished(const QString& record, const QString& settled) {
  stop_move();
  reload();
  const fs::path path = destination::text_path(record.toStdString());
  // The worker passes a path and not the manifest itself, so the record is opened again here.
  const manifest::Manifest run = manifest::Manifest::open(path);
  const run_summary::RunSummary summary = run_summary::summarise(run);
  QString message = fileops::run_message(summary, from(path.filename().string()));
  // Earlier interrupted runs the run settled first are told before its own result.
  if (!settled.isEmpty()) message = settled + QLatin1Char(' ') + message;
  plan_label_->setText(message);
  // A run that ended can still need attention. It is then reported as failed, with the details
  // below the message, although `changed` follows in both cases.
  if (fileops::needs_attention(summary)) {
    emit work_->failed(tx("Quarantine"), message + QStringLiteral("\n\n") + fileops::details(summary));
  } else {
    emit work_->finished(message);
  }
  emit changed();
}

// The label gets a short sentence; the full error text goes to the work reporter.
void QuarantinePage::on_run_failed(const QString& text) {
  stop_move();
  plan_label_->setText(tx("The run failed."));
  emit work_->failed(tx("The run failed"), text);
}

// Puts back what is left of the latest run that can be undone. This happens on the GUI thread in
// one session, unlike the move itself.
void QuarantinePage::undo_last_run() {
  if (thread_) return;
  // Looked up again, since the records may have changed since the button was enabled.
  const std::optional<fs::path> path = run_to_undo();
  if (!path) return;
  const manifest::Manifest run = manifest::Manifest::open(*path);
  // Counts the moves not yet put back, which can be fewer than the run made.
  const auto count = static_cast<int64_t>(run_summary::remaining_moves(run).size());
  if (!confirmed(this, tx("Undo"),
                 tx("Put back the %n files of %1 that are not back yet?", count).arg(from(path->filename().string())))) {
    return;
  }
  run_summary::UndoResult result;
  try {
    result = db::session_scope([&run](db::Session& session) { return domain::undo(session, run); });
  } catch (const std::exception& e) {
    emit work_->failed(tx("Undo"), fileops::describe_error(e));
    return;
  }
  // The counts can both be above zero: 7 restored and 2 failed read "7 put back, 2 could not be.",
  // followed by the name of the record that lists the failures when there is one.
  QString outcome = tx("%1 put back, %2 could not be.").arg(result.restored).arg(result.failed);
  if (result.failed > 0 && result.record) {
    outcome += QLatin1Char(' ') + tx("%1 names each one and why.").arg(from(result.record->filename().string()));
  }
  // Read again even after a partial undo, because some files are back in place by then.
  reload();
  // Written to both labels, so the outcome can be read on the file operation tab as well as beside
  // the undo button.
  plan_label_->setText(outcome);
  show_history(outcome);
  if (result.failed > 0) {
    emit work_->failed(tx("Undo"), outcome);
  } else {
    emit work_->finished(outcome);
  }
  emit changed();
}

// An empty text hides the label again.
void QuarantinePage::show_history(const QString& text) {
  history_label_->setText(text);
  history_label_->setVisible(!text.isEmpty());
}

// Exports the working sets into a folder the user picks. The outcome, or the reason for a refusal,
// goes to both status labels and into a message box.
void QuarantinePage::export_sets() {
  const std::optional<QString> chosen = choose_folder(tx("Where the working sets go"), EXPORT_ROOT_KEY);
  if (!chosen) return;
  const fs::path folder = destination::text_path(chosen->toStdString());
  // Uses the same checkbox as reload, so the export follows the choice behind the sets on screen.
  const bool partial = include_partial_->isChecked();
  try {
    const domain::ExportResult result = db::session_scope(
        [&](db::Session& session) { return domain::export_working_sets(session, folder, partial); });
    const QString text = export_text(result);
    plan_label_->setText(text);
    show_history(text);
    kit::show_message(this, QMessageBox::Information, tx("Exported"), text);
  } catch (const domain::ExportRefused& refused) {
    // Links inside a scanned folder would come back as frames at the next scan.
    const QString text = tx("The working sets were not exported: %1").arg(fileops::describe(refused));
    plan_label_->setText(text);
    show_history(text);
    kit::show_message(this, QMessageBox::Warning, tx("Exported"), text);
  }
}

// Registers how the page is made; it is built when the factory is called, with `parent` as its Qt
// parent. The context is not needed.
void add_quarantine_workspace(window::Workspaces& workspaces) {
  workspaces.add(window::Section::QUARANTINE,
                 [](const window::PageContext& /*context*/, QWidget* parent) -> window::Page* {
                   return new QuarantinePage(parent);
                 });
}

}  // namespace corvane::ui::quarantine
