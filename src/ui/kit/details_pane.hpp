#pragma once
// A page's table beside an inspector panel that shows the details of the table's current row,
// and the "Details" switch that shows and hides the panel. The switch remembers its state in the
// settings store under the page's own key, so the choice survives a restart. The panel asks the
// page for the content only while it is shown. GUI thread only; texts in context "DetailsPane".

#include <QSplitter>
#include <QString>
#include <QToolButton>
#include <functional>
#include <optional>

#include "ui/kit/record_table_model.hpp"
#include "ui/kit/side_panel.hpp"

class QAbstractItemView;

namespace corvane::ui::kit {

// A checkable "Details" button whose state lives in the settings store under `key`: read once at
// construction (off when nothing is stored), written on every change.
class DetailsToggle : public QToolButton {
  Q_OBJECT
 public:
  explicit DetailsToggle(QString key, QWidget* parent = nullptr);
  const QString& key() const { return key_; }

 private:
  QString key_;
};

// `main` beside an InspectorPanel; the panel is shown exactly while the toggle is on.
class InspectorPane : public QSplitter {
  Q_OBJECT
 public:
  // The page's `inspector_content`.
  using ContentOf = std::function<std::optional<InspectorContent>(const QAbstractItemView*, const Record&)>;
  // The table whose row the panel describes now (none: the empty text).
  using ActiveTable = std::function<const QAbstractItemView*()>;

  // The toggle is made here, parented to the pane until the page places it.
  InspectorPane(QWidget* main, const QString& empty_text, const QString& settings_key, ContentOf content,
                ActiveTable active, QWidget* parent = nullptr);

  // Follows the current row of `table` (over a RecordTableModel) and its resets.
  void watch(QAbstractItemView* table);
  // Shows the content of the active table's current row, or the empty text; nothing while hidden.
  void refresh();

  DetailsToggle* toggle;
  InspectorPanel* panel;
  QWidget* panel_frame;

 private:
  ContentOf content_;
  ActiveTable active_;
  int panel_width_;
};

}  // namespace corvane::ui::kit
