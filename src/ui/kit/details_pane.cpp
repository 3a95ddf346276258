/*
 * Places a page's main widget beside an inspector panel and fills that panel from the active
 * table. Selection changes, model resets, layout changes and the toggle all lead to refresh, which
 * asks the page's callbacks which table is active and what to show for its record. While the
 * toggle is off refresh returns at once, so switching it on refreshes again to catch up.
 */
#include "ui/kit/details_pane.hpp"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QFrame>
#include <QItemSelectionModel>
#include <QVBoxLayout>
#include <utility>

#include "platform/settings.hpp"

namespace corvane::ui::kit {

namespace {

QString tr_(const char* text) { return QCoreApplication::translate("DetailsPane", text); }

// Room for a name column and a value that still reads as a sentence.
constexpr int PANEL_MIN_WIDTH = 260;
constexpr int PANEL_START_WIDTH = 340;

}  // namespace

DetailsToggle::DetailsToggle(QString key, QWidget* parent) : QToolButton(parent), key_(std::move(key)) {
  setText(tr_("Details"));
  setToolTip(tr_("Show or hide the details of the selected row"));
  setCheckable(true);
  setProperty("component", "details-toggle");
  // Restored before the signal is connected, so reading the stored state does not write it back.
  setChecked(platform::settings_store()->value(key_, false).toBool());
  connect(this, &QToolButton::toggled, this,
          [this](bool on) { platform::settings_store()->setValue(key_, on); });
}

InspectorPane::InspectorPane(QWidget* main, const QString& empty_text, const QString& settings_key,
                             ContentOf content, ActiveTable active, QWidget* parent)
    : QSplitter(Qt::Horizontal, parent),
      content_(std::move(content)),
      active_(std::move(active)),
      panel_width_(PANEL_START_WIDTH) {
  setChildrenCollapsible(false);
  setProperty("component", "inspector-pane");
  toggle = new DetailsToggle(settings_key, this);
  toggle->hide();  // until the page places it

  auto* frame = new QFrame;
  frame->setProperty("component", "inspector-panel");
  frame->setAttribute(Qt::WA_StyledBackground);
  frame->setMinimumWidth(PANEL_MIN_WIDTH);
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(0, 0, 0, 0);
  panel = new InspectorPanel(empty_text, frame);
  column->addWidget(panel);
  panel_frame = frame;

  addWidget(main);
  addWidget(frame);
  setStretchFactor(0, 1);
  setStretchFactor(1, 0);
  setSizes({4 * PANEL_START_WIDTH, PANEL_START_WIDTH});

  // The panel is not filled here, even when the stored state is on; that waits for the first
  // watched signal or a refresh by the page.
  frame->setVisible(toggle->isChecked());
  connect(this, &QSplitter::splitterMoved, this, [this] {
    if (panel_frame->isVisible()) panel_width_ = panel_frame->width();
  });
  connect(toggle, &QToolButton::toggled, this, [this](bool on) {
    // With a pane 1200 wide, a remembered width of 340 and a handle of 5, the sizes become 855 and
    // 340. A pane no wider than the remembered width is left to the splitter's own division.
    panel_frame->setVisible(on);
    // A panel shown again takes the width it had, not the width its content would like.
    if (on && width() > panel_width_) setSizes({width() - panel_width_ - handleWidth(), panel_width_});
    refresh();
  });
}

// The table must already have its model: the model and selection model are looked up once here,
// and a model set later is not followed.
void InspectorPane::watch(QAbstractItemView* table) {
  const auto follow = [this, table] {
    if (active_() == table) refresh();
  };
  // A click or a key moves the selection too; following only it reads a row once per move.
  connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, follow);
  // A reset empties the selection without a selectionChanged, so without this connection the panel
  // would go on showing the old record.
  connect(table->model(), &QAbstractItemModel::modelReset, this, follow);
  connect(table->model(), &QAbstractItemModel::layoutChanged, this, follow);
}

void InspectorPane::refresh() {
  if (!toggle->isChecked()) return;
  const QAbstractItemView* table = active_();
  const auto* model = table ? qobject_cast<const RecordTableModel*>(table->model()) : nullptr;
  std::optional<int> row;
  if (model && table->selectionModel()) {
    // The current row wins only if it is selected. With row 5 selected and the current index on
    // row 7, the panel describes row 5.
    const QModelIndex current = table->currentIndex();
    if (current.isValid() && table->selectionModel()->isRowSelected(current.row(), QModelIndex())) {
      row = current.row();
    } else if (const QModelIndexList rows = table->selectionModel()->selectedRows(); !rows.isEmpty()) {
      row = rows.first().row();
    }
  }
  // A row exists only when table and model do, so neither is null here. A missing row, record or
  // content each ends at the empty text.
  const std::optional<Record> record = row ? model->record_at(*row) : std::nullopt;
  const std::optional<InspectorContent> shown = record ? content_(table, *record) : std::nullopt;
  if (shown) panel->show_content(*shown);
  else panel->clear();
}

}  // namespace corvane::ui::kit
