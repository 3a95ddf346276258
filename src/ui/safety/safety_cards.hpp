#pragma once
// The two lists of the Storage and copies page, volumes and projects, each shown as a grid of
// cards or as a table over one model: a search field filters by name, a pager turns pages of
// cards (only the current page exists as widgets), and the arrow keys move between cards as
// between grid cells. Both views share the selection (by key) and the sort order, which sorts
// on the values behind each row, never on the shown text. Nothing here opens a catalogue session
// or knows a verdict rule: every word comes ready-made in the items. GUI thread only.

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

#include "ui/kit/page_widgets.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/safety/safety_presenter.hpp"

class QGridLayout;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QTimer;

namespace corvane::ui::kit {
class EmptyState;
class RecordTableView;
class SectionHeader;
}  // namespace corvane::ui::kit

namespace corvane::ui::safety {

// A plain-text label carrying `role` for the style sheet, word-wrapped when `wrap`.
QLabel* text_label(const QString& text, const QString& role = QStringLiteral("body"), bool wrap = true);

// A project name on a card: at most two lines, the second shortened at its end.
class TwoLineName : public kit::ElidedLabel {
  Q_OBJECT
 public:
  explicit TwoLineName(const QString& text = {}, QWidget* parent = nullptr);
  QSize minimumSizeHint() const override;

 protected:
  void shorten() override;
  void changeEvent(QEvent* event) override;
};

class SafetyCard : public kit::Card {
  Q_OBJECT
 public:
  SafetyCard(const SafetyItem& item, bool project, QWidget* parent = nullptr);
  const SafetyItem& item() const { return item_; }
  QPushButton* open_button;

 signals:
  void activated(const corvane::ui::safety::SafetyItem& item);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  SafetyItem item_;
};

class SafetyGrid : public QWidget {
  Q_OBJECT
 public:
  static constexpr int GAP = 12;
  static constexpr int MAX_COLUMNS = 4;
  explicit SafetyGrid(int minimum_card_width, QWidget* parent = nullptr);
  // The old cards are hidden and deleted; the new ones are arranged at once.
  void set_cards(const std::vector<SafetyCard*>& cards);
  int columns() const { return columns_; }
  const std::vector<SafetyCard*>& cards() const { return cards_; }
  // max(1, min(4, ⌊(width + gap) / (minimum + gap)⌋)).
  static int columns_for(int width, int minimum_card_width);
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void arrange();
  int minimum_;
  int columns_ = 0;
  QGridLayout* layout_;
  std::vector<SafetyCard*> cards_;
};

class SafetyTableModel : public kit::RecordTableModel {
  Q_OBJECT
 public:
  explicit SafetyTableModel(const QStringList& headings, QObject* parent = nullptr);
  std::optional<int> sort_column() const { return sort_column_; }
  Qt::SortOrder sort_order() const { return sort_order_; }

 protected:
  // Rows without a value in the sort column last, in their given order; the rest by
  // (value, case-folded name, key), reversed as a whole when descending.
  std::vector<kit::Record> sorted(std::vector<kit::Record> records) const override;
};

class SafetyCollection : public QWidget {
  Q_OBJECT
 public:
  static constexpr int SEARCH_DELAY_MS = 150;
  SafetyCollection(const QString& title, const QStringList& headings, bool projects, QWidget* parent = nullptr);

  void set_items(std::vector<SafetyItem> items);
  // "tiles" or "list"; anything else counts as "tiles".
  void set_mode(const QString& mode);
  const QString& mode() const { return mode_; }
  int page_size() const { return projects_ ? 24 : 6; }
  int page() const { return page_; }
  std::optional<int64_t> selected_key() const { return selected_key_; }
  std::vector<SafetyItem> rows() const;
  const std::vector<SafetyCard*>& cards() const;
  // The range text under the cards ("1–24 of 30").
  QString range_text() const;
  // Runs the pending search at once instead of after the delay.
  void apply_search();

  QHBoxLayout* controls;
  kit::EmptyState* empty;
  SafetyTableModel* model;
  kit::RecordTableView* table;
  QLineEdit* search;
  kit::SectionHeader* header;
  QLabel* sort_hint;
  SafetyGrid* grid;
  QLabel* range;
  QPushButton* previous;
  QPushButton* next;
  QPushButton* view_details;
  QTimer* search_timer;

 signals:
  void activated(const corvane::ui::safety::SafetyItem& item);
  void ensure_visible(QWidget* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void select_row(int row, bool focus_card);
  void turn(int delta);
  void activate_current();
  std::optional<int> row_of_key(int64_t key) const;
  SafetyCard* card_of_key(int64_t key) const;
  bool card_key(SafetyCard* card, int key);

  QString title_;
  bool projects_;
  bool loaded_ = false;
  QString mode_ = QStringLiteral("tiles");
  int page_ = 0;
  std::optional<int64_t> selected_key_;
  std::vector<kit::Record> items_;
  std::vector<QString> folded_names_;  // of items_, for the search
  QWidget* table_row_;
};

}  // namespace corvane::ui::safety

Q_DECLARE_METATYPE(corvane::ui::safety::SafetyItem)
