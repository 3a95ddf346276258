/*
 * Stateless helpers for review dialogs: some turn stored strings, times and sizes into display
 * text, others build widgets that the caller places and fills. Rows from list_row() belong in a
 * list before fit_column() runs, because it measures the cells present at that moment.
 */
#include "ui/backup/review_support.hpp"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "domain/text/quantities.hpp"
#include "ui/kit/dialogs.hpp"
#include "ui/kit/text.hpp"
#include "util/error.hpp"

namespace corvane::ui::backup {

// Adding PAGE_SIZE - 1 first rounds the division up: 30 rows give 59 / 30 = 1 page, 31 give 60 /
// 30 = 2. No rows give 0, raised to 1.
int page_count(int64_t count) { return static_cast<int>(std::max<int64_t>(1, (count + PAGE_SIZE - 1) / PAGE_SIZE)); }

QString shown(const std::string& text) { return QString::fromStdString(text); }

QString shown_time(const std::string& stamp) {
  try {
    return shown(quantities::local_time(stamp));
  } catch (const ValueError&) {
    return shown(stamp);
  }
}

QString shown_bytes(int64_t bytes) { return shown(quantities::format_bytes(bytes)); }

QVBoxLayout* dialog_column(QDialog& dialog, const QString& title, int width, int height, int spacing) {
  dialog.setWindowTitle(title);
  dialog.setModal(true);
  dialog.resize(width, height);
  auto* column = new QVBoxLayout(&dialog);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(spacing);
  return column;
}

QTreeWidget* flat_list(const QStringList& headings, const QString& accessible_name) {
  auto* list = new QTreeWidget;
  list->setColumnCount(static_cast<int>(headings.size()));
  list->setHeaderLabels(headings);
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  list->setItemsExpandable(false);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setAccessibleName(accessible_name);
  // Otherwise the last column would stretch over the free space and ignore the width fit_column()
  // gives it.
  list->header()->setStretchLastSection(false);
  return list;
}

QTreeWidgetItem* list_row(const QStringList& texts, bool tips) {
  auto* item = new QTreeWidgetItem(texts);
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  if (tips) {
    for (int column = 0; column < texts.size(); ++column) item->setToolTip(column, kit::plain_tooltip(texts[column]));
  }
  return item;
}

void fit_column(QTreeWidget& list, int column, int width) {
  list.resizeColumnToContents(column);
  // With `width` 120, content needing 150 gives 150 and content needing 80 gives 120.
  list.setColumnWidth(column, std::max(width, list.columnWidth(column)));
}

}  // namespace corvane::ui::backup
