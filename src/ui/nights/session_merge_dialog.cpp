/*
 * Runs a two-tab modal dialog: one tab picks capture blocks to merge and the one to keep, the
 * other picks an earlier merge to undo. A new block selection goes to rebuild_keep, which refills
 * the keep chooser and then calls refresh; changes of chooser, history row or tab reach refresh
 * directly. There the matching planner is asked about the current choice, and its answer sets
 * buttons and texts. Merge and undo both close through accept(), told apart by the stored undo
 * request. Table row n stands for element n of nights_ or records_, so the tables must stay
 * unsorted.
 */
#include "ui/nights/session_merge_dialog.hpp"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "domain/reference/capture_times.hpp"
#include "domain/text/plurals.hpp"
#include "ui/window/fill.hpp"

namespace corvane::ui::nights {

using night_summaries::NightSummary;
using session_merge::SessionMergePlan;
using window::fill;

namespace {

// Has to equal the context literal in each QT_TRANSLATE_NOOP below: translators get the text under
// that literal, while the look-up at run time uses this one. On a mismatch the source text would
// show untranslated.
constexpr const char* CONTEXT = "SessionMergeDialog";

QString tx(const char* source) { return QCoreApplication::translate(CONTEXT, source); }

QString q(const std::string& text) { return QString::fromStdString(text); }

// Holds the refusals of a merge and of an undo. The sentences are only marked for translation here
// and translated at look-up, because the table is built at compile time, before a language is
// loaded. The array size must follow the entries: one entry too many does not compile, while a
// size too large adds pairs of null pointers.
constexpr std::array<std::pair<const char*, const char*>, 17> BLOCKERS = {{
    {"nothing_selected", QT_TRANSLATE_NOOP("SessionMergeDialog", "Select at least two capture blocks.")},
    {"unknown_session", QT_TRANSLATE_NOOP("SessionMergeDialog",
                                          "One of these capture blocks no longer exists. Reload the page and try "
                                          "again.")},
    {"same_session", QT_TRANSLATE_NOOP("SessionMergeDialog", "A capture block cannot be merged into itself.")},
    {"no_project", QT_TRANSLATE_NOOP("SessionMergeDialog",
                                     "Only capture blocks that belong to a target can be merged. Assign a target "
                                     "first.")},
    {"different_project", QT_TRANSLATE_NOOP("SessionMergeDialog", "These capture blocks belong to different targets.")},
    {"different_night", QT_TRANSLATE_NOOP("SessionMergeDialog", "These capture blocks are from different nights.")},
    {"different_filter", QT_TRANSLATE_NOOP("SessionMergeDialog",
                                           "The filter in effect is not the same. Give the capture blocks the same "
                                           "filter first (Assign a filter…), then merge them.")},
    {"different_rig", QT_TRANSLATE_NOOP("SessionMergeDialog",
                                        "These capture blocks were shot with a different camera, telescope or focal "
                                        "length.")},
    {"different_setup", QT_TRANSLATE_NOOP("SessionMergeDialog",
                                          "They have different setups assigned. Make the setup the same first; "
                                          "CORVANE will not choose between two.")},
    {"different_site", QT_TRANSLATE_NOOP("SessionMergeDialog",
                                         "They have different sites assigned. Make the site the same first; CORVANE "
                                         "will not choose between two.")},
    {"different_analysis", QT_TRANSLATE_NOOP("SessionMergeDialog",
                                             "They have different analysis choices for the night. Make them the same "
                                             "first.")},
    {"later_merge", QT_TRANSLATE_NOOP("SessionMergeDialog",
                                      "Undo the later merges of this capture block first, starting with the newest.")},
    {"unknown_record", QT_TRANSLATE_NOOP("SessionMergeDialog", "This merge no longer exists. Reload the page.")},
    {"target_gone",
     QT_TRANSLATE_NOOP("SessionMergeDialog", "The merged capture block no longer exists. Undo is unavailable.")},
    {"id_taken",
     QT_TRANSLATE_NOOP("SessionMergeDialog", "An original capture block ID is already in use. Undo is unavailable.")},
    {"history_changed", QT_TRANSLATE_NOOP("SessionMergeDialog",
                                          "The inherited merge history is incomplete or has moved. Undo is "
                                          "unavailable.")},
    {"project_changed", QT_TRANSLATE_NOOP("SessionMergeDialog",
                                          "These capture blocks have moved to another target. Their target history "
                                          "must be restored before undoing this merge.")},
}};

// note_text fills {filter} from the plan's target and %n from its count of affected stacking
// plans. A further note that counts something needs its own case there, since the other notes are
// translated without a number.
constexpr std::array<std::pair<const char*, const char*>, 6> NOTES = {{
    {"setup_adopted", QT_TRANSLATE_NOOP("SessionMergeDialog",
                                        "The capture block that is kept has no setup; it takes over the one of the "
                                        "others.")},
    {"site_adopted", QT_TRANSLATE_NOOP("SessionMergeDialog",
                                       "The capture block that is kept has no site; it takes over the one of the "
                                       "others.")},
    {"analysis_adopted", QT_TRANSLATE_NOOP("SessionMergeDialog",
                                           "The capture block that is kept has no analysis choices; it takes over "
                                           "those of the others.")},
    {"notes_joined", QT_TRANSLATE_NOOP("SessionMergeDialog", "The notes of all the capture blocks are joined.")},
    {"filter_stated", QT_TRANSLATE_NOOP("SessionMergeDialog",
                                        "The headers do not agree about the filter, so the merged capture block "
                                        "states “{filter}” itself. Frames a later scan adds are filed under it too.")},
    {"plans_change", QT_TRANSLATE_NOOP("SessionMergeDialog",
                                       "%n saved stacking plan(s) name a capture block that goes away; they will "
                                       "show as changed.")},
}};

QStringList lines_of(const std::vector<std::string>& keys) {
  QStringList lines;
  for (const std::string& key : keys) lines.append(blocker_text(q(key)));
  return lines;
}

// Whole-row selection is needed by selected_rows, which asks for rows with all columns selected;
// with single-cell selection a click on one cell would not count as choosing its row.
QTableWidget* make_table(const QStringList& headings, QWidget* parent) {
  auto* table = new QTableWidget(0, static_cast<int>(headings.size()), parent);
  table->setHorizontalHeaderLabels(headings);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->verticalHeader()->hide();
  table->horizontalHeader()->setStretchLastSection(true);
  return table;
}

QTableWidgetItem* cell(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  return item;
}

// The rows under `table`'s selection, ascending.
std::vector<int> selected_rows(const QTableWidget* table) {
  // The selection model may list rows in the order they were clicked; the set sorts them.
  // Ctrl-clicking rows 3, 0 and 2 gives 0, 2, 3.
  std::set<int> rows;
  for (const QModelIndex& index : table->selectionModel()->selectedRows()) rows.insert(index.row());
  return {rows.begin(), rows.end()};
}

}  // namespace

QString blocker_text(const QString& key) {
  for (const auto& [name, sentence] : BLOCKERS) {
    if (key == QLatin1String(name)) return tx(sentence);
  }
  return key;
}

QString note_text(const QString& key, const SessionMergePlan& plan) {
  for (const auto& [name, sentence] : NOTES) {
    if (key != QLatin1String(name)) continue;
    // Empty when the plan has no target or the target no filter name. Of the sentences above only
    // filter_stated has the placeholder, so for the other notes this value goes unused.
    const QString filter = plan.target && plan.target->filter_name ? q(*plan.target->filter_name) : QString();
    // Only the note about stacking plans counts something.
    const QString text = key == QLatin1String("plans_change")
                             ? QCoreApplication::translate(CONTEXT, sentence, nullptr, static_cast<int>(plan.plans_affected))
                             : tx(sentence);
    return fill(text, {{QStringLiteral("filter"), filter}});
  }
  return key;
}

// Gives "-" in two cases: no capture time is stored, or clock_text answers with its NO_TIME
// marker, which must not reach the user as a time.
QString block_time(const NightSummary& block) {
  if (!block.first_captured_at) return QStringLiteral("-");
  const std::string clock = capture_times::clock_text(block.first_captured_at, block.timezone.value_or(std::string()));
  if (clock == capture_times::NO_TIME) return QStringLiteral("-");
  return q(clock);
}

// Works on the text alone, without any zone conversion: "2026-08-07T21:03:45" is cut to its first
// 16 characters, "2026-08-07T21:03", and the T becomes a space. A shorter text keeps its length.
QString merge_time(const std::string& merged_at) {
  QString shown = q(merged_at).left(16);
  shown.replace(QLatin1Char('T'), QLatin1Char(' '));
  return shown;
}

// ---------------------------------------------------------------------------------------------

SessionMergeDialog::SessionMergeDialog(std::vector<NightSummary> nights, MergePlanner planner,
                                       std::vector<session_merge::MergeRecord> records, QWidget* parent,
                                       UndoPlanner undo_planner)
    : kit::FittedDialog(parent),
      nights_(std::move(nights)),
      planner_(std::move(planner)),
      undo_planner_(std::move(undo_planner)),
      records_(std::move(records)) {
  // The public widget pointers have no initial value, so nothing may call refresh until the
  // buttons, outcome and history_note exist. Hence the order: make and fill the widgets, connect
  // the signals, then set the first state.
  setWindowTitle(tx("Merge capture blocks"));
  setModal(true);
  setMinimumWidth(760);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(12);

  tabs = new QTabWidget(this);
  layout->addWidget(tabs, 1);

  auto* merge_page = new QWidget(tabs);
  auto* merge_column = new QVBoxLayout(merge_page);
  merge_column->addWidget(kit::label(tx("One night that came out as several capture blocks - a focal length that "
                                        "scatters, a filter that only some runs name - can be put back together. "
                                        "Only blocks of the same night, target and optics can be merged, and the "
                                        "filter in effect has to be the same. Nothing is deleted from your files, "
                                        "and the merge can be undone."),
                                     QStringLiteral("muted")));
  table =
      make_table({tx("Time"), tx("Camera"), tx("Filter in effect"), tx("Lights"), tx("Setup"), tx("Site")}, merge_page);
  table->setObjectName(QStringLiteral("sessionMergeBlocks"));
  table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table->setMinimumHeight(160);
  table->setRowCount(static_cast<int>(nights_.size()));
  for (int row = 0; row < static_cast<int>(nights_.size()); ++row) {
    const NightSummary& block = nights_[static_cast<size_t>(row)];
    QTableWidgetItem* time = cell(block_time(block));
    // The dialog's own methods do not read this id back; they find the block by its row number in
    // nights_.
    time->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(block.session_id));
    table->setItem(row, 0, time);
    table->setItem(row, 1, cell(block.instrument ? q(*block.instrument) : QStringLiteral("-")));
    table->setItem(row, 2, cell(block.filters.empty() ? tx("none") : q(block.filters)));
    table->setItem(row, 3, cell(QString::number(block.lights)));
    table->setItem(row, 4, cell(block.setup_id ? tx("assigned") : tx("none")));
    table->setItem(row, 5, cell(block.site_id ? tx("assigned") : tx("none")));
  }
  table->resizeColumnsToContents();
  merge_column->addWidget(table, 1);

  auto* keep_row = new QHBoxLayout;
  auto* keep_label = new QLabel(tx("Keep this capture block:"), merge_page);
  keep_row->addWidget(keep_label);
  keep = new QComboBox(merge_page);
  keep->setObjectName(QStringLiteral("sessionMergeKeep"));
  keep_label->setBuddy(keep);
  keep_row->addWidget(keep, 1);
  merge_column->addLayout(keep_row);

  outcome = kit::label({});
  outcome->setObjectName(QStringLiteral("sessionMergeOutcome"));
  merge_column->addWidget(outcome);
  tabs->addTab(merge_page, tx("Merge"));

  auto* history_page = new QWidget(tabs);
  auto* history_column = new QVBoxLayout(history_page);
  history = make_table({tx("Night"), tx("Merged blocks"), tx("Frames"), tx("Merged at")}, history_page);
  history->setObjectName(QStringLiteral("sessionMergeHistory"));
  history->setSelectionMode(QAbstractItemView::SingleSelection);
  history->setRowCount(static_cast<int>(records_.size()));
  for (int row = 0; row < static_cast<int>(records_.size()); ++row) {
    const session_merge::MergeRecord& record = records_[static_cast<size_t>(row)];
    QTableWidgetItem* night = cell(record.night ? q(*record.night) : QStringLiteral("-"));
    night->setData(Qt::UserRole, q(record.batch));
    history->setItem(row, 0, night);
    history->setItem(row, 1, cell(QString::number(record.sources)));
    history->setItem(row, 2, cell(QString::number(record.frames)));
    history->setItem(row, 3, cell(merge_time(record.merged_at)));
  }
  history->resizeColumnsToContents();
  history_column->addWidget(history, 1);
  // Kept as a member because refresh puts this text back whenever it has no undo blocker to show.
  resting_note_ = records_.empty() ? tx("No capture blocks of this night have been merged.")
                                   : tx("Undoing puts the merged capture blocks back with the frames they held. "
                                        "Frames added afterwards stay in the merged block.");
  history_note = kit::label(resting_note_, QStringLiteral("muted"));
  history_column->addWidget(history_note);
  tabs->addTab(history_page, tx("Earlier merges"));

  auto* box = new QDialogButtonBox(QDialogButtonBox::Close, this);
  merge_button = box->addButton(tx("Merge"), QDialogButtonBox::AcceptRole);
  merge_button->setProperty("component", QStringLiteral("primary-action"));
  // ActionRole fires neither accepted nor rejected, so a click does not close the dialog by
  // itself: request_undo runs first and can still refuse.
  undo_button = box->addButton(tx("Undo this merge"), QDialogButtonBox::ActionRole);
  layout->addWidget(box);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(undo_button, &QPushButton::clicked, this, &SessionMergeDialog::request_undo);

  // Connected after the tabs were added, because adding the first tab makes it current and emits
  // currentChanged, which would run refresh on buttons that do not exist yet.
  connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, &SessionMergeDialog::rebuild_keep);
  connect(history->selectionModel(), &QItemSelectionModel::selectionChanged, this, &SessionMergeDialog::refresh);
  connect(tabs, &QTabWidget::currentChanged, this, &SessionMergeDialog::refresh);
  connect(keep, &QComboBox::currentIndexChanged, this, &SessionMergeDialog::refresh);
  // No row is selected at the start, so this leaves the chooser empty, Merge disabled and the
  // sentence about selecting two blocks on screen.
  rebuild_keep();
}

std::vector<int64_t> SessionMergeDialog::selected_session_ids() const {
  std::vector<int64_t> ids;
  for (const int row : selected_rows(table)) ids.push_back(nights_[static_cast<size_t>(row)].session_id);
  return ids;
}

std::optional<int64_t> SessionMergeDialog::target_id() const {
  const QVariant data = keep->currentData();
  // An empty chooser yields an invalid QVariant, which toLongLong would turn into 0, a number that
  // looks like an id.
  if (!data.isValid()) return std::nullopt;
  return data.toLongLong();
}

std::vector<int64_t> SessionMergeDialog::source_ids() const {
  const std::optional<int64_t> kept = target_id();
  std::vector<int64_t> ids;
  // Without a kept block the comparison with the empty optional is unequal for each id, so the
  // whole selection comes back. With 4, 7 and 9 selected and 7 kept, the result is 4, 9.
  for (const int64_t id : selected_session_ids())
    if (id != kept) ids.push_back(id);
  return ids;
}

std::optional<std::string> SessionMergeDialog::chosen_batch() const {
  const std::vector<int> rows = selected_rows(history);
  if (rows.size() != 1) return std::nullopt;
  return records_[static_cast<size_t>(rows.front())].batch;
}

void SessionMergeDialog::rebuild_keep() {
  // Read before the chooser is cleared, so a block picked by hand stays the kept one while other
  // rows are added to or taken from the selection.
  const std::optional<int64_t> previous = target_id();
  std::vector<const NightSummary*> chosen;
  for (const int row : selected_rows(table)) chosen.push_back(&nights_[static_cast<size_t>(row)]);
  // Puts the block with the most lights at index 0, the default choice. The sort is stable, so
  // ties stay in row order: rows with 12, 40 and 12 lights are offered as 40, the upper 12, the
  // lower 12.
  std::stable_sort(chosen.begin(), chosen.end(),
                   [](const NightSummary* a, const NightSummary* b) { return a->lights > b->lights; });
  {
    // Clearing and refilling would emit currentIndexChanged and so run the planner on a
    // half-filled list. The hold ends with this scope, before the single refresh below.
    const QSignalBlocker hold(keep);
    keep->clear();
    for (const NightSummary* block : chosen) {
      const QString text = block_time(*block) + QStringLiteral(" \u00b7 ") +
                           (block->filters.empty() ? tx("no filter") : q(block->filters)) + QStringLiteral(" \u00b7 ") +
                           q(plurals::lights(block->lights));
      keep->addItem(text, QVariant::fromValue<qlonglong>(block->session_id));
    }
    // findData compares QVariants, so the id is wrapped as qlonglong just as addItem stored it. A
    // previous block that is no longer selected gives -1, and the choice falls to the first entry,
    // or to none in an empty list.
    const int again = previous ? keep->findData(QVariant::fromValue<qlonglong>(*previous)) : -1;
    keep->setCurrentIndex(again >= 0 ? again : (keep->count() > 0 ? 0 : -1));
  }
  // Needed even when the kept block is the same as before, since the sources may have changed and
  // the chooser's own signal was held back.
  refresh();
}

void SessionMergeDialog::refresh() {
  // Index 1 is the history page because it was added second; a tab inserted before it would shift
  // this number.
  const bool on_history = tabs->currentIndex() == 1;
  merge_button->setVisible(!on_history);
  undo_button->setVisible(on_history);
  if (on_history) {
    const std::optional<std::string> batch = chosen_batch();
    // Stands as the final answer when no undo planner was given: a chosen row is then enough. With
    // a planner, its plan decides below.
    undo_button->setEnabled(batch.has_value());
    if (!batch || !undo_planner_) {
      history_note->setText(resting_note_);
      return;
    }
    const session_merge_undo::UndoPlan undo = undo_planner_(*batch);
    // Falling back to the resting note also removes the blockers of a row chosen earlier.
    history_note->setText(undo.blockers.empty() ? resting_note_ : lines_of(undo.blockers).join(QLatin1Char('\n')));
    undo_button->setEnabled(undo.possible());
    return;
  }

  const std::optional<int64_t> kept = target_id();
  const std::vector<int64_t> sources = source_ids();
  // A single selected block becomes the kept one and leaves no sources, so it is handled like an
  // empty selection. The old plan is dropped so that plan() does not return a merge that is no
  // longer chosen.
  if (!kept || sources.empty()) {
    plan_.reset();
    merge_button->setEnabled(false);
    outcome->setText(blocker_text(QString::fromLatin1(session_merge::BLOCK_NOTHING_SELECTED)));
    return;
  }
  // Stored for a blocked merge too, so a plan being present does not mean that the merge can go
  // ahead; possible() tells that.
  plan_ = planner_(*kept, sources);
  merge_button->setEnabled(plan_->possible());
  if (!plan_->blockers.empty()) {
    outcome->setText(lines_of(plan_->blockers).join(QLatin1Char('\n')));
    return;
  }
  QStringList lines;
  // The count leaves out the kept block: three selected blocks give n = 2. Frames and lights are
  // the plan's figures, not sums over the table rows.
  lines.append(fill(tx("{blocks} will be merged into the kept one: {frames}, {lights}."),
                    {{QStringLiteral("blocks"),
                      QCoreApplication::translate(CONTEXT, "%n capture block(s)", nullptr, static_cast<int>(sources.size()))},
                     {QStringLiteral("frames"), q(plurals::frames(plan_->frames))},
                     {QStringLiteral("lights"), q(plurals::lights(plan_->lights))}}));
  for (const std::string& note : plan_->notes) lines.append(note_text(q(note), *plan_));
  outcome->setText(lines.join(QLatin1Char('\n')));
}

void SessionMergeDialog::request_undo() {
  const std::optional<std::string> batch = chosen_batch();
  if (!batch) return;
  // The undo plan is worked out again at this moment.
  refresh();
  // The fresh plan may have found blockers. The dialog then stays open, and refresh has already
  // written them into history_note.
  if (!undo_button->isEnabled()) return;
  // Set before accept(), because a merge closes with the same result code and undo_requested() is
  // how the caller tells the two apart. It is set nowhere else, so it stays empty after a merge.
  undo_request_ = batch;
  accept();
}

}  // namespace corvane::ui::nights
