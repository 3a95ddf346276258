/*
 * Shows how a destination's storage is divided and lets the user pick trashed versions for
 * permanent deletion, one page at a time. The choice lives in `chosen_` as version ids rather than
 * in the rows, because `populate` rebuilds the rows for each page. A ticked box passes through
 * `changed`, the two selection buttons through `select_all`; both withdraw the confirmation and
 * end in `update_summary`, which recomputes the estimate and decides whether deletion can be
 * pressed. The plan is held by value and is not altered here.
 */
#include "ui/backup/maintenance/cleanup_dialog.hpp"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <utility>

#include "ui/backup/review_support.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/theme/palette.hpp"
#include "ui/window/fill.hpp"

namespace corvane::ui::backup {

using backup_cleanup::Plan;
using backup_cleanup::Version;
using window::fill;

namespace {

QString tx(const char* source) { return QCoreApplication::translate("CleanupReview", source); }

// These positions must match the header texts given to `flat_list` and the order of the cell texts
// in `populate`.
enum Column { DATE = 0, NAME = 1, STATUS = 2, SIZE = 3 };

}  // namespace

// Copies the three sizes, so the bar does not need the plan to outlive the constructor.
StorageBar::StorageBar(const Plan& plan, QWidget* parent)
    : QWidget(parent), active_(plan.active_bytes), trash_(plan.trash_bytes), other_(plan.other_bytes) {
  setFixedHeight(14);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The bar is only painted, so this name is what assistive technology can read from it.
  setAccessibleName(QCoreApplication::translate("StorageBar", "Backup storage: active versions, trash and retained files"));
}

void StorageBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // At least 1, so a destination with no bytes divides by one and paints three empty parts instead
  // of dividing by zero.
  const int64_t sum = std::max<int64_t>(active_ + trash_ + other_, 1);
  double left = 0;
  const std::array<std::pair<int64_t, QColor>, 3> parts = {
      {{active_, theme::ACCENT}, {trash_, theme::WARNING}, {other_, theme::BORDER}}};
  // Each part starts where the one before ended. With 600, 300 and 100 bytes on a width of 500,
  // the parts are 300, 150 and 50 wide and start at 0, 300 and 450. Fractions are kept in `left`,
  // so rounding does not add up to a gap.
  for (const auto& [bytes, colour] : parts) {
    const double share = width() * static_cast<double>(bytes) / static_cast<double>(sum);
    painter.fillRect(QRectF(left, 0, share, height()), colour);
    left += share;
  }
}

// ---------------------------------------------------------------------------------------------

CleanupReview::CleanupReview(Plan plan, QWidget* parent) : kit::FittedDialog(parent), plan_(std::move(plan)) {
  QVBoxLayout* column = dialog_column(*this, tx("Backup storage and trash cleanup"), 860, 760, 12);
  column->addWidget(kit::label(tx("Free up space on this destination"), QStringLiteral("headline")));
  column->addWidget(kit::label(QString::fromStdString(plan_.root.string()), QStringLiteral("caption")));

  auto* card = new kit::Card(QStringLiteral("true"), nullptr, 16, 10);
  storage_bar = card->add(new StorageBar(plan_));
  card->add(kit::label(fill(tx("Active versions: {active} · Trash only: {trash} · Retained files: {other}"),
                            {{QStringLiteral("active"), shown_bytes(plan_.active_bytes)},
                             {QStringLiteral("trash"), shown_bytes(plan_.trash_bytes)},
                             {QStringLiteral("other"), shown_bytes(plan_.other_bytes)}}),
                       QStringLiteral("lead")));
  // Shared bytes are already inside the active figure; adding them to the line above would count
  // them twice.
  card->add(kit::label(fill(tx("Shared with active versions: {shared}. Counted once under active versions."),
                            {{QStringLiteral("shared"), shown_bytes(plan_.shared_bytes)}}),
                       QStringLiteral("caption")));
  card->add(kit::label(fill(tx("Destination: {total} capacity · {free} free"),
                            {{QStringLiteral("total"), shown_bytes(plan_.total)},
                             {QStringLiteral("free"), shown_bytes(plan_.free)}}),
                       QStringLiteral("caption")));
  column->addWidget(card);

  list = flat_list({tx("Trash date"), tx("Backup version"), tx("Status"), tx("Logical data size")},
                   tx("Trash versions selected for permanent deletion"));
  list->header()->setSectionResizeMode(NAME, QHeaderView::Stretch);
  list->header()->setSectionResizeMode(SIZE, QHeaderView::ResizeToContents);
  column->addWidget(list, 1);

  auto* choosing = new QHBoxLayout;
  select_all_button = new QPushButton(tx("Select all trash versions"));
  clear_button = new QPushButton(tx("Clear selection"));
  choosing->addWidget(select_all_button);
  choosing->addWidget(clear_button);
  choosing->addStretch(1);
  column->addLayout(choosing);

  auto* paging = new QHBoxLayout;
  page_caption = kit::label({}, QStringLiteral("caption"));
  paging->addWidget(page_caption, 1);
  previous_button = new QPushButton(tx("Previous page"));
  next_button = new QPushButton(tx("Next page"));
  paging->addWidget(previous_button);
  paging->addWidget(next_button);
  column->addLayout(paging);

  estimate = kit::label({}, QStringLiteral("title"));
  column->addWidget(estimate);
  column->addWidget(kit::label(tx("The estimate counts each selected file once. Files used by active or unselected "
                                  "versions stay. Unknown files and cleanup journals stay. Actual free disk space can "
                                  "differ due to filesystem allocation, compression and retained journals."),
                               QStringLiteral("caption")));
  column->addWidget(kit::label(tx("Selected versions cannot be restored after permanent deletion."),
                               QStringLiteral("muted"), QStringLiteral("danger")));
  acknowledgement = new QCheckBox(tx("Confirm permanent deletion"));
  column->addWidget(acknowledgement);

  auto* buttons = new QDialogButtonBox;
  cancel_button = buttons->addButton(tx("Cancel"), QDialogButtonBox::RejectRole);
  delete_button = buttons->addButton(tx("Delete selected versions permanently"), QDialogButtonBox::AcceptRole);
  delete_button->setProperty("tone", QStringLiteral("danger"));
  column->addWidget(buttons);

  // The accept role goes through the override, which repeats the conditions of the delete button
  // before closing.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(buttons, &QDialogButtonBox::accepted, this, &CleanupReview::accept);
  connect(select_all_button, &QPushButton::clicked, this, [this] { select_all(true); });
  connect(clear_button, &QPushButton::clicked, this, [this] { select_all(false); });
  connect(previous_button, &QPushButton::clicked, this, [this] { page(-PAGE_SIZE); });
  connect(next_button, &QPushButton::clicked, this, [this] { page(PAGE_SIZE); });
  connect(list, &QTreeWidget::itemChanged, this, &CleanupReview::changed);
  connect(acknowledgement, &QCheckBox::toggled, this, &CleanupReview::update_summary);
  // Must come last: it fills the list and writes to the caption, the paging buttons, the estimate
  // and the delete button, which all have to exist by now.
  populate();
}

// Walks the plan rather than `chosen_`, because the set is sorted by id. With the plan order b, a,
// c and a and b chosen, the result is b, a. An id that the plan does not contain is left out.
std::vector<std::string> CleanupReview::selected() const {
  std::vector<std::string> ids;
  for (const Version& version : plan_.versions) {
    if (chosen_.contains(version.id)) ids.push_back(version.id);
  }
  return ids;
}

void CleanupReview::accept() {
  // Does not rely on the button being disabled, since `accept` is public and can be called
  // directly.
  if (chosen_.empty() || !acknowledgement->isChecked()) return;
  QDialog::accept();
}

// Works on the whole plan, not just the visible page. The confirmation is withdrawn before
// `populate`, whose closing `update_summary` then reads the cleared box.
void CleanupReview::select_all(bool all) {
  chosen_.clear();
  if (all) {
    for (const Version& version : plan_.versions) chosen_.insert(version.id);
  }
  take_back_acknowledgement();
  populate();
}

void CleanupReview::populate() {
  const int count = static_cast<int>(plan_.versions.size());
  {
    // While the list is silent, building rows cannot reach `changed`, so merely turning a page
    // keeps the confirmation. The block ends before the summary is updated.
    const QSignalBlocker quiet(list);
    list->clear();
    // The last page may be short. With 65 versions, 30 to a page and an offset of 60, `end` is 65
    // and the rows 60 to 64 are shown as page 3.
    const int end = std::min(count, offset_ + PAGE_SIZE);
    for (int index = offset_; index < end; ++index) {
      const Version& version = plan_.versions[static_cast<size_t>(index)];
      // Only the state "purging" is shown as interrupted; every other state reads as recoverable.
      QTreeWidgetItem* row =
          list_row({shown_time(version.date), shown(version.name),
                    version.state == "purging" ? tx("Cleanup interrupted") : tx("Recoverable"),
                    shown_bytes(version.logical_size)},
                   true);
      // The id travels with the row because a row's position says nothing about the version
      // without the page offset; `changed` reads it back.
      row->setData(DATE, Qt::UserRole, shown(version.id));
      row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
      // Restores the tick from `chosen_`, which is how a selection survives leaving a page and
      // returning to it.
      row->setCheckState(DATE, chosen_.contains(version.id) ? Qt::Checked : Qt::Unchecked);
      list->addTopLevelItem(row);
    }
    fit_column(*list, DATE, 165);
    fit_column(*list, STATUS, 145);
  }
  const QString pages = QString::number(page_count(count));
  const QString page = QString::number(offset_ / PAGE_SIZE + 1);
  page_caption->setText(fill(QCoreApplication::translate("CleanupReview", "%n versions · Page {page} of {pages}", nullptr,
                                                         static_cast<int>(count)),
                             {{QStringLiteral("page"), page}, {QStringLiteral("pages"), pages}}));
  previous_button->setEnabled(offset_ > 0);
  // Off when the following page would start at or past the end: with 60 versions and an offset of
  // 30, 60 < 60 is false.
  next_button->setEnabled(offset_ + PAGE_SIZE < count);
  update_summary();
}

// Only the lower end is limited here; the upper end rests on `populate` disabling the next button
// on the last page. Steps are whole pages, which keeps the page number in the caption exact.
void CleanupReview::page(int step) {
  offset_ = std::max(0, offset_ + step);
  populate();
}

void CleanupReview::changed(QTreeWidgetItem* item, int column) {
  // The box sits in the date column, so changes to other cells do not concern the selection.
  if (item == nullptr || column != DATE) return;
  const std::string id = item->data(DATE, Qt::UserRole).toString().toStdString();
  if (item->checkState(DATE) == Qt::Checked) {
    chosen_.insert(id);
  } else {
    chosen_.erase(id);
  }
  take_back_acknowledgement();
  update_summary();
}

// Recomputes the estimate from the whole selection rather than adding up row sizes, since versions
// can share files. It also runs when the confirmation is toggled, because the delete button needs
// both that and a selection.
void CleanupReview::update_summary() {
  const std::vector<std::string> ids = selected();
  estimate->setText(fill(tx("{count} selected · Estimated space to reclaim: {size}"),
                         {{QStringLiteral("count"), QString::number(ids.size())},
                          {QStringLiteral("size"), shown_bytes(plan_.reclaimable(ids))}}));
  delete_button->setEnabled(!ids.empty() && acknowledgement->isChecked());
}

// A confirmation holds only for the selection it was given for. As the box is silenced here,
// callers must see to it that `update_summary` runs afterwards, or the delete button would keep
// its earlier state.
void CleanupReview::take_back_acknowledgement() {
  // The summary follows right after; the toggle must not compute it a second time.
  const QSignalBlocker quiet(acknowledgement);
  acknowledgement->setChecked(false);
}

}  // namespace corvane::ui::backup
