/*
 * Lets a person select sessions in a table and choose the filter that holds for them, or go back
 * to the header's value. Accepting only closes the dialog; the outcome is read through
 * selected_session_ids and chosen_filter. A change of selection or choice runs refresh, which
 * words the summary and enables Apply. A new filter comes from the make_filter callback and enters
 * the choice through add_filter.
 */
#include "ui/equipment/filter_assignment_dialog.hpp"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "ui/equipment/equipment_dialogs.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/theme/palette.hpp"
#include "ui/window/fill.hpp"

namespace corvane::ui::equipment {
namespace {

QString tx(const char* text) { return QCoreApplication::translate("FilterAssignmentDialog", text); }
// Puts the count in place of %n and lets the translation pick the matching plural form.
QString tx(const char* text, int64_t count) {
  return QCoreApplication::translate("FilterAssignmentDialog", text, nullptr, static_cast<int>(count));
}

// An empty string counts as missing, so a cell shows the placeholder instead of staying blank.
QString or_text(const std::optional<std::string>& value, const QString& none) {
  return value && !value->empty() ? QString::fromStdString(*value) : none;
}

// Set on the first cell of a row only, so read it from column 0.
constexpr int SESSION_ROLE = Qt::UserRole;

}  // namespace

FilterAssignmentDialog::FilterAssignmentDialog(const std::vector<night_summaries::NightSummary>& nights,
                                               const QStringList& filter_names, QWidget* parent, MakeFilter make_filter)
    : FittedDialog(parent), nights_(nights), make_filter_(std::move(make_filter)) {
  setWindowTitle(tx("Assign a filter to sessions"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(theme::SPACE_MD);

  auto* intro = new kit::WrappingLabel(
      tx("Use this where the header names no filter - an OSC camera has no filter wheel - or the wrong one. The "
         "filter you choose is kept in CORVANE and replaces the header's value for every frame of the selected "
         "sessions: the assessment per line, flat matching, the export and the planner follow it. FITS files are "
         "never changed, and the header's value stays visible and can be restored."));
  intro->setProperty("role", "muted");
  layout->addWidget(intro);

  const QStringList headings{tx("Night"),         tx("Target"), tx("Camera"), tx("Filter in the header"),
                             tx("Filter in effect"), tx("Origin"), tx("Lights")};
  table_ = new QTableWidget(static_cast<int>(nights_.size()), static_cast<int>(headings.size()), this);
  table_->setObjectName(QStringLiteral("filterAssignmentSessions"));
  table_->setHorizontalHeaderLabels(headings);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setMinimumHeight(240);
  // A row number equals the index in nights_. select_without_header_filter depends on that, so
  // letting the table sort its rows would make it select the wrong sessions.
  for (int row = 0; row < static_cast<int>(nights_.size()); ++row) {
    const night_summaries::NightSummary& n = nights_[static_cast<size_t>(row)];
    const QString none = tx("none");
    // The cells must keep the order of the headings above, since they are matched by position
    // alone.
    const QStringList cells{or_text(n.night, QStringLiteral("-")),
                            or_text(n.project_name, QStringLiteral("-")),
                            or_text(n.instrument, QStringLiteral("-")),
                            or_text(n.header_filter, none),
                            n.filters.empty() ? none : QString::fromStdString(n.filters),
                            n.filter_source() == night_summaries::SOURCE_MANUAL ? tx("set by hand") : tx("header"),
                            QString::number(n.lights)};
    for (int column = 0; column < cells.size(); ++column) {
      auto* item = new QTableWidgetItem(cells[column]);
      // Column 6 holds the count of lights; this index has to move along if the columns are
      // reordered.
      if (column == 6) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      table_->setItem(row, column, item);
    }
    table_->item(row, 0)->setData(SESSION_ROLE, QVariant::fromValue<qint64>(n.session_id));
  }
  fit_columns();
  layout->addWidget(table_, 1);

  auto* selection_row = new QHBoxLayout;
  without_header_ = new QPushButton(tx("Select sessions without a header filter"), this);
  selection_row->addWidget(without_header_);
  selection_row->addStretch(1);
  layout->addLayout(selection_row);

  auto* choice_row = new QHBoxLayout;
  choice_row->setSpacing(theme::SPACE_SM);
  auto* choice_label = new QLabel(tx("Filter in effect for the selection:"), this);
  choice_row->addWidget(choice_label);
  choice_ = new QComboBox(this);
  choice_->setObjectName(QStringLiteral("filterAssignmentChoice"));
  // The invalid QVariant marks this entry as "no filter of my own", which chosen_filter turns into
  // an absent value. The named entries carry their name as data, so the translated label is never
  // mistaken for a filter.
  choice_->addItem(tx("The header's value (remove my assignment)"), QVariant());
  for (const QString& name : filter_names) choice_->addItem(name, name);
  choice_row->addWidget(choice_, 1);
  new_filter_ = new QPushButton(tx("New filter…"), this);
  // Without a callback there is nothing to create a filter with, so the button is hidden.
  new_filter_->setVisible(static_cast<bool>(make_filter_));
  choice_row->addWidget(new_filter_);
  layout->addLayout(choice_row);

  summary_ = new kit::WrappingLabel;
  summary_->setProperty("role", "muted");
  layout->addWidget(summary_);

  auto* box = new QDialogButtonBox(this);
  box->addButton(QDialogButtonBox::Cancel);
  apply_ = box->addButton(tx("Apply"), QDialogButtonBox::AcceptRole);
  apply_->setProperty("component", "primary-action");
  // The box polishes its buttons as it adds them; the role must be read again.
  apply_->style()->unpolish(apply_);
  apply_->style()->polish(apply_);
  apply_->setDefault(true);
  connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(box);

  loosen_wrapped_labels(*this);
  // Connected only after the choice is filled and the summary and Apply button exist: adding the
  // first entry to the combo box already changes its current index, and refresh uses both widgets.
  connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &FilterAssignmentDialog::refresh);
  connect(choice_, &QComboBox::currentIndexChanged, this, &FilterAssignmentDialog::refresh);
  connect(without_header_, &QPushButton::clicked, this, &FilterAssignmentDialog::select_without_header_filter);
  connect(new_filter_, &QPushButton::clicked, this, [this] {
    if (!make_filter_) return;
    // An absent name, as from a cancelled creation, leaves the current choice as it was.
    if (const std::optional<QString> name = make_filter_()) add_filter(*name);
  });
  // No row is selected yet, so this first run disables Apply and shows the prompt to select
  // sessions.
  refresh();
}

// Needs the table and the dialog's layout in place. It runs once during construction and again on
// each show, when the measurements may have changed with the style.
void FilterAssignmentDialog::fit_columns() {
  // Measured with the looks of the style sheet, which gives cells and headings their padding.
  table_->ensurePolished();
  table_->horizontalHeader()->ensurePolished();
  table_->resizeColumnsToContents();
  // Wide enough for every column as sized, so nothing hides behind a horizontal scroll bar;
  // very long names still scroll rather than push the dialog off the screen.
  int width = 2 * table_->frameWidth() + table_->verticalScrollBar()->sizeHint().width();
  for (int column = 0; column < table_->columnCount(); ++column) width += table_->columnWidth(column);
  // With margins of 11 on each side, columns needing 900 give the table 900 and the dialog 922;
  // columns needing 700 leave the dialog at its floor of 780; columns needing 1500 are capped at
  // 1200, and the table scrolls.
  table_->setMinimumWidth(std::min(width, 1200));
  const QMargins margins = layout()->contentsMargins();
  setMinimumWidth(std::max(780, table_->minimumWidth() + margins.left() + margins.right()));
}

void FilterAssignmentDialog::showEvent(QShowEvent* event) {
  // Done before the base class handles the event, so that it already meets the final minimum
  // widths.
  fit_columns();
  FittedDialog::showEvent(event);
}

std::vector<int64_t> FilterAssignmentDialog::selected_session_ids() const {
  // The set sorts the rows, so the ids come in table order whatever the order of clicks: selecting
  // row 4 and then row 1 gives the id of row 1 first.
  std::set<int> rows;
  for (const QModelIndex& index : table_->selectionModel()->selectedRows()) rows.insert(index.row());
  std::vector<int64_t> ids;
  for (int row : rows) ids.push_back(table_->item(row, 0)->data(SESSION_ROLE).toLongLong());
  return ids;
}

// An absent result means the header's value applies again, not that nothing was chosen.
std::optional<QString> FilterAssignmentDialog::chosen_filter() const {
  const QVariant data = choice_->currentData();
  if (!data.isValid()) return std::nullopt;
  return data.toString();
}

void FilterAssignmentDialog::add_filter(const QString& name) {
  // A name already on offer is selected rather than listed twice. Moving the current index then
  // triggers refresh through its signal.
  int index = choice_->findData(name);
  if (index < 0) {
    choice_->addItem(name, name);
    index = choice_->count() - 1;
  }
  choice_->setCurrentIndex(index);
}

void FilterAssignmentDialog::select_without_header_filter() {
  table_->clearSelection();
  QItemSelection selection;
  for (int row = 0; row < static_cast<int>(nights_.size()); ++row) {
    const auto& header = nights_[static_cast<size_t>(row)].header_filter;
    // Tests the header's value, not the filter in effect, so sessions already assigned by hand are
    // selected too when their header names none.
    if (!header || header->empty()) {
      selection.select(table_->model()->index(row, 0), table_->model()->index(row, table_->columnCount() - 1));
    }
  }
  // The ranges are applied in one call, so refresh runs once for them instead of once per row.
  // When no session qualifies, the selection ends up empty and Apply is disabled.
  table_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void FilterAssignmentDialog::refresh() {
  const size_t count = selected_session_ids().size();
  apply_->setEnabled(count > 0);
  if (count == 0) {
    summary_->setText(tx("Select the sessions it applies to."));
  } else if (const std::optional<QString> filter = chosen_filter()) {
    // The filter name is inserted after %n has been replaced, so a name that happens to contain
    // "%n" stays intact.
    summary_->setText(window::fill(tx("%n selected: they will be judged as “{filter}”.", count),
                                   {{QStringLiteral("filter"), *filter}}));
  } else {
    summary_->setText(tx("%n selected: they will go by their headers again.", count));
  }
}

}  // namespace corvane::ui::equipment
