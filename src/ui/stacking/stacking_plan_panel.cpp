/*
 * Lets the user pick a project's subframe groups by night and signal line and store the choice as
 * a named plan. A reload reads a preview and the stored plans; the preview fills a checkable tree,
 * and the ticked leaves are turned back into keys from which figures, table, status and warnings
 * are recomputed. The ticks are the only record of the current selection, so the preview, the plan
 * list and the loaded plan id must be set before the tree is filled and the selection shown.
 * Signal blockers and a filling flag keep programmatic widget changes from re-entering the
 * handlers.
 */
#include "ui/stacking/stacking_plan_panel.hpp"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "db/session.hpp"
#include "domain/text/quantities.hpp"
#include "platform/settings.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/stacking/panel_texts.hpp"

namespace corvane::ui::stacking {

namespace sp = stacking_plans;
using kit::Column;
using kit::Value;

namespace {

// These three roles sit on column 0 of each filter-line item and together form its selection key;
// night items carry none of them.
constexpr int SESSION_ROLE = Qt::UserRole;
constexpr int FILTER_ROLE = Qt::UserRole + 1;
constexpr int LINE_ROLE = Qt::UserRole + 2;

// One row of the group table.
struct GroupRow {
  QString night;
  QString filter;
  QString line;
  int64_t ready = 0;
  // Raw seconds: the Integration column formats them for display but hands over this number as its
  // sort value.
  double seconds = 0.0;
  int64_t excluded = 0;
  int64_t pending = 0;
  QString profile;
  bool operator==(const GroupRow&) const = default;
};

QString duration(double seconds) { return q(quantities::format_duration(seconds)); }

// The order matters beyond looks: the constructor names the flexible column by index, and 7 is
// Profile, the last of the eight. A column added before it shifts that index.
std::vector<Column> group_columns() {
  const auto right = Qt::AlignRight | Qt::AlignVCenter;
  return {
      {tx("Night"), kit::on<GroupRow>([](const GroupRow& r) { return Value(r.night); })},
      {tx("Filter"), kit::on<GroupRow>([](const GroupRow& r) { return Value(r.filter); })},
      {tx("Line"), kit::on<GroupRow>([](const GroupRow& r) { return Value(r.line); })},
      {tx("Ready"), kit::on<GroupRow>([](const GroupRow& r) { return Value(r.ready); }), right},
      {.heading = tx("Integration"),
       .value = kit::on<GroupRow>([](const GroupRow& r) { return Value(duration(r.seconds)); }),
       .align = right,
       .sort_value = kit::on<GroupRow>([](const GroupRow& r) { return Value(r.seconds); })},
      {tx("Excluded"), kit::on<GroupRow>([](const GroupRow& r) { return Value(r.excluded); }), right},
      {tx("Not assessed"), kit::on<GroupRow>([](const GroupRow& r) { return Value(r.pending); }), right},
      {tx("Profile"), kit::on<GroupRow>([](const GroupRow& r) { return Value(r.profile); })},
  };
}

// The plan last shown for a project, so that it is shown again after the tab was left or the
// program restarted; absent after "New" or a delete.
QString plan_setting(int64_t project_id) { return QStringLiteral("stacking/plan/%1").arg(project_id); }

// A missing or non-numeric setting leaves ok false and gives nullopt. The id may belong to a plan
// that is gone by now; fill_plan_list() then finds no match and stays on the unsaved entry.
std::optional<int64_t> remembered_plan(int64_t project_id) {
  bool ok = false;
  const qlonglong id = platform::settings_store()->value(plan_setting(project_id)).toLongLong(&ok);
  return ok ? std::optional<int64_t>(id) : std::nullopt;
}

// No plan is stored as a removed key rather than a special number, which remembered_plan() reads
// back as nullopt.
void remember_plan(int64_t project_id, std::optional<int64_t> plan_id) {
  const auto settings = platform::settings_store();
  if (plan_id) {
    settings->setValue(plan_setting(project_id), QVariant::fromValue<qlonglong>(*plan_id));
  } else {
    settings->remove(plan_setting(project_id));
  }
  // Written out at once instead of waiting for a later flush, so the choice outlasts a program
  // that ends abruptly.
  settings->sync();
}

// The label is made without a parent; the layout it is added to gives it one, and with it an
// owner. Plain text format makes markup characters in a message appear literally.
QLabel* muted_label(const QString& text, const char* role = "muted") {
  auto* label = new kit::WrappingLabel(text);
  label->setProperty("role", role);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

}  // namespace

// An engine handed to the constructor wins. Otherwise db::init() is asked on each call, and its
// result is not kept in engine_.
std::shared_ptr<db::Engine> StackingPlanPanel::engine() const { return engine_ ? engine_ : db::init(); }

// Builds the widgets and connects them, but leaves the plan list and the tree empty; preview and
// plans arrive with ensure_loaded() or reload(). Widgets are owned through their Qt parents, so
// the member pointers need no deletes.
StackingPlanPanel::StackingPlanPanel(QWidget* parent, std::shared_ptr<db::Engine> engine)
    : QWidget(parent), engine_(std::move(engine)) {
  setObjectName(QStringLiteral("stackingPlanPanel"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);

  header = new kit::PageHeader(
      tx("Prepare stacking"),
      tx("Combine the assessed subframes from several observing nights into one reproducible selection."), this,
      tx("Stacking plan"));
  layout->addWidget(header);

  // Cards keep the height their wrapped texts need at the width they are drawn at.
  auto* safety_card = new kit::Card(QString(), this, 10, 4);
  safety = safety_card;
  safety->setObjectName(QStringLiteral("stackingSafety"));
  QVBoxLayout* safety_layout = safety_card->body;
  auto* safety_title = new QLabel(tx("A plan, not a file operation"), safety);
  safety_title->setProperty("role", "strong");
  safety_layout->addWidget(safety_title);
  safety_layout->addWidget(muted_label(tx("CORVANE stores the exact catalogue IDs in this selection. No raw file is "
                                          "copied, moved, renamed or deleted here.")));
  layout->addWidget(safety);

  auto* library = new QHBoxLayout();
  library->addWidget(new QLabel(tx("Saved plan"), this));
  plan_combo = new QComboBox(this);
  plan_combo->setObjectName(QStringLiteral("stackingPlanCombo"));
  plan_combo->setMinimumWidth(190);
  // Sizes the box by its minimum rather than by its longest entry, so a long plan name cannot push
  // the rest of the row aside.
  plan_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  library->addWidget(plan_combo);
  new_button = new QPushButton(tx("New"), this);
  library->addWidget(new_button);
  library->addWidget(new QLabel(tx("Name"), this));
  name_edit = new QLineEdit(this);
  name_edit->setObjectName(QStringLiteral("stackingPlanName"));
  name_edit->setPlaceholderText(tx("e.g. Ha and OIII — final selection"));
  name_edit->setMinimumWidth(140);
  library->addWidget(name_edit, 1);
  delete_button = new QPushButton(tx("Delete"), this);
  library->addWidget(delete_button);
  save_button = new QPushButton(tx("Save plan"), this);
  save_button->setProperty("component", "primary-action");
  library->addWidget(save_button);
  layout->addLayout(library);

  splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setObjectName(QStringLiteral("stackingPlanSplitter"));
  splitter->setChildrenCollapsible(false);
  auto* left = new QWidget(splitter);
  auto* left_layout = new QVBoxLayout(left);
  left_layout->setContentsMargins(0, 0, 0, 0);
  left_layout->addWidget(new kit::SectionHeader(tx("Nights and filter lines"), left));
  left_layout->addWidget(muted_label(tx("Uncheck a whole night or only one signal line. A dual-band subframe can "
                                        "belong to both lines without becoming two raw files.")));
  tree = new QTreeWidget(left);
  tree->setObjectName(QStringLiteral("stackingSelectionTree"));
  tree->setMinimumHeight(245);
  // Row selection is off because only the check boxes carry the choice.
  tree->setSelectionMode(QAbstractItemView::NoSelection);
  tree->setColumnCount(6);
  tree->setHeaderLabels({tx("Night"), tx("Filter / line"), tx("Ready"), tx("Integration"), tx("Excluded"), tx("Open")});
  // The spare width belongs to column 1, set to stretch below; the last section would otherwise
  // claim it too.
  tree->header()->setStretchLastSection(false);
  for (int column = 0; column < 6; ++column)
    tree->header()->setSectionResizeMode(column, column == 1 ? QHeaderView::Stretch : QHeaderView::ResizeToContents);
  left_layout->addWidget(tree, 1);
  splitter->addWidget(left);

  auto* summary_card = new kit::Card(QString(), splitter, 12, 8);
  summary_panel = summary_card;
  summary_panel->setObjectName(QStringLiteral("stackingSummaryPanel"));
  QVBoxLayout* summary_layout = summary_card->body;
  summary_layout->addWidget(new kit::SectionHeader(tx("Current selection"), summary_panel));
  metrics = new kit::MetricStrip(summary_panel);
  metrics->setObjectName(QStringLiteral("stackingMetrics"));
  summary_layout->addWidget(metrics);
  status_label = muted_label({});
  summary_layout->addWidget(status_label);
  warning_label = muted_label({}, "body");
  warning_label->setObjectName(QStringLiteral("stackingWarning"));
  summary_layout->addWidget(warning_label);
  summary_layout->addStretch(1);
  splitter->addWidget(summary_panel);
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);
  // Starting sizes in the ratio 5 to 3; the stretch factors of 3 and 2 govern how later changes in
  // size are shared.
  splitter->setSizes({650, 390});
  layout->addWidget(splitter);

  layout->addWidget(new kit::SectionHeader(tx("Selection by signal line"), this));
  group_model = new kit::RecordTableModel(group_columns(), {}, {}, {}, this);
  group_table = kit::make_table(group_model, {.selection_mode = QAbstractItemView::NoSelection,
                                              .empty_text = tx("Select at least one night and filter line."),
                                              .sortable = false,
                                              .flex_column = 7});
  group_table->setMinimumHeight(165);
  layout->addWidget(group_table);

  build_output_panel(this);

  connect(new_button, &QPushButton::clicked, this, &StackingPlanPanel::new_selection);
  // This signal also fires when code changes the index, which is why fill_plan_list() blocks it.
  connect(plan_combo, &QComboBox::currentIndexChanged, this, &StackingPlanPanel::plan_chosen);
  connect(save_button, &QPushButton::clicked, this, &StackingPlanPanel::save_plan);
  connect(delete_button, &QPushButton::clicked, this, &StackingPlanPanel::delete_plan);
  // The name decides whether saving is allowed, so each edit refreshes the buttons. textChanged
  // also fires on setText() and clear(), hence the blockers wherever the code fills this field.
  connect(name_edit, &QLineEdit::textChanged, this, [this] {
    if (!filling_) show_selection();
  });
  // itemChanged reports changed texts and tooltips as well as ticks; tree_changed() sorts out the
  // ones that matter.
  connect(tree, &QTreeWidget::itemChanged, this, &StackingPlanPanel::tree_changed);

  fill_plan_list(std::nullopt);
  show_empty(tx("Open this tab to prepare a stacking selection."));
}

// Runs shutdown() while the members still exist and before the QWidget base destructor deletes the
// child widgets.
StackingPlanPanel::~StackingPlanPanel() { shutdown(); }

// Too narrow for the tree and the four figures side by side (the dossier's 760 px), the summary
// goes under the tree rather than squeezing its figures' labels.
void StackingPlanPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A width equal to the limit still counts as wide; one pixel less stacks the two panes.
  const Qt::Orientation orientation = width() < SIDE_BY_SIDE_WIDTH ? Qt::Vertical : Qt::Horizontal;
  if (splitter->orientation() != orientation) splitter->setOrientation(orientation);
}

// Setting the same project again changes nothing, so unsaved ticks survive. A new id only empties
// the panel and marks it as not loaded; the preview and plans are read by a later ensure_loaded()
// or reload(). Both are cleared before the fill calls, which draw from them.
void StackingPlanPanel::set_project(int64_t project_id) {
  if (project_id_ == project_id) return;
  project_id_ = project_id;
  loaded_ = false;
  preview_.reset();
  plans_.clear();
  loaded_plan_id_.reset();
  fill_plan_list(std::nullopt);
  fill_tree({});
  group_model->set_records({});
  {
    const QSignalBlocker blocker(name_edit);
    name_edit->clear();
  }
  show_empty(tx("Open this tab to prepare a stacking selection."));
  // Called whenever the panel switches to another project, plan or stored state; ticking a line or
  // typing a name does not lead here.
  drop_output();
  read_history();
}

// Can be called each time the tab is shown: the read happens once per project, until set_project()
// clears the flag.
void StackingPlanPanel::ensure_loaded() {
  if (project_id_ && !loaded_) reload();
}

// Reads everything afresh and rebuilds the panel from it. Unsaved ticks and an unsaved name are
// lost, as the tree and field are refilled from the remembered plan or the defaults.
void StackingPlanPanel::reload() {
  if (!project_id_) return;
  const int64_t id = *project_id_;
  // The lambda is called on the spot so that the wait cursor's lifetime covers the read alone.
  // Preview and plans come from the same session.
  auto read = [&] {
    const WaitCursor cursor;
    return in_session([id](db::Session& s) { return std::make_pair(sp::build_preview(s, id), sp::plans(s, id)); });
  }();
  // Set only after the read succeeded; if it throws, the flag stays false and the next
  // ensure_loaded() tries again.
  loaded_ = true;
  preview_ = std::move(read.first);
  plans_ = std::move(read.second);
  // Has to come before loaded_plan(), since it sets the id that loaded_plan() looks up in the new
  // plans_.
  fill_plan_list(remembered_plan(id));
  const sp::StoredPlan* plan = loaded_plan();
  fill_tree(plan != nullptr ? sp::keys_from_record(plan->selection)
                            : (preview_ ? preview_->default_keys() : sp::SelectionKeys{}));
  {
    // Blocked so that textChanged does not refresh the selection here; show_selection() runs once
    // below.
    const QSignalBlocker blocker(name_edit);
    if (plan != nullptr) {
      name_edit->setText(q(plan->name));
    } else {
      name_edit->clear();
    }
  }
  show_selection();
  drop_output();
  read_history();
}

// The pointer leads into plans_ and dangles as soon as that vector is replaced, so copy what is
// needed before then. Null means the selection on screen is not tied to a stored plan.
const sp::StoredPlan* StackingPlanPanel::loaded_plan() const {
  if (!loaded_plan_id_) return nullptr;
  for (const sp::StoredPlan& plan : plans_)
    if (plan.id == *loaded_plan_id_) return &plan;
  return nullptr;
}

// Rebuilds the box from plans_ and sets loaded_plan_id_ to match it. With plans 4 and 9 and 9
// selected, the box holds three entries when 9 is added, so index becomes 2. An empty or unknown
// id leaves index 0 and no loaded plan.
void StackingPlanPanel::fill_plan_list(std::optional<int64_t> selected) {
  // Clearing and refilling moves the current index. Unblocked, that would reach plan_chosen() and,
  // for the first entry, new_selection(), which forgets the remembered plan and calls back into
  // this method.
  const QSignalBlocker blocker(plan_combo);
  plan_combo->clear();
  // Added without item data; plan_chosen() recognises the unsaved entry by exactly that.
  plan_combo->addItem(tx("Unsaved selection"));
  int index = 0;
  loaded_plan_id_.reset();
  for (const sp::StoredPlan& plan : plans_) {
    plan_combo->addItem(q(plan.name), QVariant::fromValue<qlonglong>(plan.id));
    if (selected == plan.id) {
      index = plan_combo->count() - 1;
      loaded_plan_id_ = plan.id;
    }
  }
  plan_combo->setCurrentIndex(index);
}

// Draws one top item per session and one child per group, ticking the children whose key is in
// keys. A key without a group in the preview gets no item, so checked_keys() will not return it.
// Without a preview the tree ends up empty.
void StackingPlanPanel::fill_tree(const sp::SelectionKeys& keys) {
  // Each setter below emits itemChanged; the flag stops tree_changed() from computing a summary
  // over a half-built tree.
  filling_ = true;
  tree->clear();
  if (preview_) {
    std::map<int64_t, QTreeWidgetItem*> sessions;
    for (const sp::PlanGroup& group : preview_->groups) {
      // A reference into the map, so assigning top also records the new item. Groups of one
      // session meet under the same night even if they are not adjacent in the preview.
      QTreeWidgetItem*& top = sessions[group.session_id];
      if (top == nullptr) {
        top = new QTreeWidgetItem(tree);
        // Auto-tristate ties the night to its lines: ticking it ticks them all, and one ticked
        // line out of two shows it as partly checked.
        top->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        top->setText(0, group.night && !group.night->empty() ? q(*group.night) : tx("Unknown night"));
        // Done while the item has no children; on an auto-tristate item a later call would pass
        // the state down to them.
        top->setCheckState(0, Qt::Unchecked);
      }
      auto* item = new QTreeWidgetItem(top);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
      item->setText(1, q(group.filter_name) + QStringLiteral(" · ") + q(group.line));
      item->setText(2, QString::number(group.frame_ids.size()));
      item->setText(3, duration(group.seconds));
      item->setText(4, QString::number(group.rejected_frame_ids().size()));
      item->setText(5, QString::number(group.pending_frame_ids().size()));
      for (int column = 2; column < 6; ++column) item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
      // The key parts are stored separately because the visible text joins filter and line into
      // one string. They must reproduce group.key() exactly, or a ticked line would match no
      // group.
      item->setData(0, SESSION_ROLE, QVariant::fromValue<qlonglong>(group.session_id));
      item->setData(0, FILTER_ROLE, q(group.filter_name));
      item->setData(0, LINE_ROLE, q(group.line));
      // An inactive line gets only this hint; it can still be ticked.
      if (!group.active) item->setToolTip(1, tx("This line is inactive in the night's analysis configuration."));
      item->setCheckState(0, keys.contains(group.key()) ? Qt::Checked : Qt::Unchecked);
    }
  }
  tree->expandAll();
  filling_ = false;
}

// Reads the children alone, as a night's own state merely follows from them. Nights with no ticked
// line add nothing, and an empty tree gives an empty set.
sp::SelectionKeys StackingPlanPanel::checked_keys() const {
  sp::SelectionKeys keys;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* top = tree->topLevelItem(i);
    for (int j = 0; j < top->childCount(); ++j) {
      const QTreeWidgetItem* item = top->child(j);
      if (item->checkState(0) != Qt::Checked) continue;
      keys.insert({item->data(0, SESSION_ROLE).toLongLong(), item->data(0, FILTER_ROLE).toString().toStdString(),
                   item->data(0, LINE_ROLE).toString().toStdString()});
    }
  }
  return keys;
}

// Column 0 holds the check box. One click on a night can arrive here several times, once per
// changed item; that is harmless because show_selection() recomputes from the whole tree.
void StackingPlanPanel::tree_changed(QTreeWidgetItem*, int column) {
  if (!filling_ && column == 0) show_selection();
}

// Resets the figures, messages and the save and delete buttons only. The tree and the group table
// are left alone, so set_project() empties those itself.
void StackingPlanPanel::show_empty(const QString& text) {
  summary_metrics_ = {{tx("Nights"), QStringLiteral("0")},
                      {tx("Raw subframes"), QStringLiteral("0")},
                      {tx("Integration"), QStringLiteral("-")},
                      {tx("Signal lines"), QStringLiteral("0")}};
  metrics->set_metrics(summary_metrics_);
  status_label->setText(text);
  warning_label->clear();
  save_button->setEnabled(false);
  delete_button->setEnabled(false);
}

// Derives all that is shown from the present ticks, the preview and the loaded plan, without
// reading the database. It can be repeated freely, but the tree must be filled first.
void StackingPlanPanel::show_selection() {
  if (!preview_) {
    show_empty(tx("No project selection is available."));
    return;
  }
  const sp::SelectionKeys keys = checked_keys();
  const sp::SelectionSummary summary = preview_->summary(keys);
  summary_metrics_ = {{tx("Nights"), QString::number(summary.nights)},
                      {tx("Raw subframes"), QString::number(summary.frames)},
                      {tx("Integration"), duration(summary.seconds)},
                      {tx("Signal lines"), QString::number(summary.line_groups)}};
  metrics->set_metrics(summary_metrics_);

  std::vector<kit::Record> rows;
  for (const sp::PlanGroup& group : preview_->selected_groups(keys)) {
    // A group without a night shows a dash here, while the tree calls it an unknown night.
    rows.emplace_back(GroupRow{group.night && !group.night->empty() ? q(*group.night) : QStringLiteral("-"),
                               q(group.filter_name), q(group.line), static_cast<int64_t>(group.frame_ids.size()),
                               group.seconds, static_cast<int64_t>(group.rejected_frame_ids().size()),
                               static_cast<int64_t>(group.pending_frame_ids().size()),
                               group.analysis_profile ? q(*group.analysis_profile) : tx("Default")});
  }
  group_model->set_records(std::move(rows));

  // The comparison uses the present ticks as well as the preview, so unticking a line can change
  // the status before anything is saved. The name is not part of it.
  const sp::StoredPlan* plan = loaded_plan();
  if (plan == nullptr) {
    status_label->setText(tx("This selection has not been saved yet."));
  } else if (sp::matches_snapshot(plan->selection, *preview_, keys)) {
    status_label->setText(tx("The saved snapshot still matches the current analysis."));
  } else {
    status_label->setText(tx("The selection or its analysis has changed since this snapshot was saved."));
  }

  // The checks are independent and may add up: 40 selected frames with 3 excluded and 2 not
  // assessed give two lines. The reassuring text appears only when none of them applied.
  QStringList warnings;
  if (summary.frames == 0) warnings << tx("No stacking-ready subframe is selected.");
  if (summary.rejected_frames > 0) warnings << tx_n("%n assessed subframes are excluded.", summary.rejected_frames);
  if (summary.pending_frames > 0) warnings << tx_n("%n subframes have not been assessed.", summary.pending_frames);
  if (summary.manual_frames > 0) warnings << tx_n("%n selected subframes were kept by hand.", summary.manual_frames);
  if (summary.unavailable_frames > 0)
    warnings << tx_n("%n selected raw files are not currently reachable.", summary.unavailable_frames);
  if (warnings.isEmpty()) warnings << tx("All selected catalogue files are currently reachable.");
  warning_label->setText(warnings.join(QLatin1Char('\n')));

  // Ticks alone are not enough: groups without a ready subframe give keys but zero frames, and a
  // name of blanks counts as empty.
  save_button->setEnabled(!keys.empty() && summary.frames > 0 && !name_edit->text().trimmed().isEmpty());
  save_button->setText(plan != nullptr ? tx("Update plan") : tx("Save plan"));
  delete_button->setEnabled(plan != nullptr);
}

// Starts over from the preview's default keys, not from an empty tree. fill_plan_list() also
// clears loaded_plan_id_, so the next save is made without an existing plan's id.
void StackingPlanPanel::new_selection() {
  if (!preview_) return;
  // Forgotten in the settings too, or the next reload would bring the old plan back.
  if (project_id_) remember_plan(*project_id_, std::nullopt);
  fill_plan_list(std::nullopt);
  fill_tree(preview_->default_keys());
  {
    const QSignalBlocker blocker(name_edit);
    name_edit->clear();
  }
  show_selection();
  drop_output();
}

// Reached when the user picks an entry. The plan comes from plans_ in memory and is laid over the
// current preview, so neither is read again.
void StackingPlanPanel::plan_chosen(int index) {
  const QVariant id = plan_combo->itemData(index);
  if (!id.isValid()) {
    new_selection();
    return;
  }
  // Must be set before loaded_plan(), which searches by this id.
  loaded_plan_id_ = id.toLongLong();
  const sp::StoredPlan* plan = loaded_plan();
  if (plan == nullptr) return;
  if (project_id_) remember_plan(*project_id_, plan->id);
  {
    const QSignalBlocker blocker(name_edit);
    name_edit->setText(q(plan->name));
  }
  fill_tree(sp::keys_from_record(plan->selection));
  show_selection();
  drop_output();
}

// Passes loaded_plan_id_ along, so a loaded plan is updated while an empty id stands for a new
// one. When either caught error occurs, the method returns before touching plans_, ticks or name,
// and the user can correct the entry and try again.
void StackingPlanPanel::save_plan() {
  if (!project_id_ || !preview_) return;
  const int64_t id = *project_id_;
  const std::string name = name_edit->text().toStdString();
  const sp::SelectionKeys keys = checked_keys();
  std::pair<sp::StoredPlan, std::vector<sp::StoredPlan>> saved;
  try {
    // Saving and listing share a session, so the list that replaces plans_ already holds the saved
    // plan.
    saved = in_session([&](db::Session& s) {
      sp::StoredPlan plan = sp::save(s, id, name, *preview_, keys, loaded_plan_id_);
      return std::make_pair(std::move(plan), sp::plans(s, id));
    });
  } catch (const sp::DuplicatePlanName&) {
    kit::show_message(this, QMessageBox::Warning, tx("Plan name already used"),
                      tx("Choose another name for this project's stacking plan."));
    return;
  } catch (const ValueError& error) {
    kit::show_message(this, QMessageBox::Warning, tx("Cannot save plan"), q(error.message()));
    return;
  }
  // Replaced before fill_plan_list(), which can select the saved id only if plans_ contains it.
  plans_ = std::move(saved.second);
  remember_plan(id, saved.first.id);
  fill_plan_list(saved.first.id);
  {
    const QSignalBlocker blocker(name_edit);
    // Shows the name as the save returned it, which need not equal the typed text.
    name_edit->setText(q(saved.first.name));
  }
  show_selection();
  drop_output();
}

void StackingPlanPanel::delete_plan() {
  const sp::StoredPlan* plan = loaded_plan();
  if (plan == nullptr || !project_id_) return;
  QMessageBox box(QMessageBox::Question, tx("Delete stacking plan?"),
                  tx("Delete “{name}”? No raw file or assessment will be changed.").replace(QStringLiteral("{name}"),
                                                                                            q(plan->name)),
                  QMessageBox::Yes | QMessageBox::No, this);
  // The question contains a name typed by the user; plain text keeps any markup in it from being
  // rendered.
  box.setTextFormat(Qt::PlainText);
  // Pressing Enter at once therefore keeps the plan. Any answer other than Yes does the same.
  box.setDefaultButton(QMessageBox::No);
  if (kit::exec_message_box(box) != box.button(QMessageBox::Yes)) return;
  const int64_t id = *project_id_;
  // Copied because plan points into plans_, which the next statement replaces.
  const int64_t plan_id = plan->id;
  plans_ = in_session([&](db::Session& s) {
    sp::delete_plan(s, id, plan_id);
    return sp::plans(s, id);
  });
  // Rebuilds the box from the shortened list, removes the deleted id from the settings and returns
  // the ticks to the defaults.
  new_selection();
}

}  // namespace corvane::ui::stacking
