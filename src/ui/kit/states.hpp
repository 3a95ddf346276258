#pragma once
// Verdict tokens, the explanation shown instead of an empty table, the stack that swaps the two,
// an action that keeps its blocking reason beside it, and the height of widgets used as tree
// rows. GUI thread only.

#include <QLabel>
#include <QMetaObject>
#include <QStackedWidget>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "ui/kit/page_widgets.hpp"

class QAbstractButton;
class QAbstractItemView;
class QPushButton;

namespace corvane::ui::kit {

// A verdict token; property "chip" carries the tone.
class StatusChip : public QLabel {
  Q_OBJECT
 public:
  static inline const QStringList TONES = {QStringLiteral("neutral"), QStringLiteral("good"),
                                           QStringLiteral("warning"), QStringLiteral("danger"),
                                           QStringLiteral("accent")};
  explicit StatusChip(const QString& text = {}, const QString& tone = QStringLiteral("neutral"),
                      QWidget* parent = nullptr);
  // A tone outside TONES shows as "neutral"; the new look applies at once.
  void set_tone(const QString& tone);
};

// A one-symbol label. Its text stays the symbol (for reading and accessibility); a symbol the
// program draws itself (icons::has_symbol) is painted in the label's text colour at its font
// size, so it never shows as an empty box where the fonts lack it.
class GlyphLabel : public QLabel {
  Q_OBJECT
 public:
  explicit GlyphLabel(const QString& glyph = {}, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int symbol_size() const;
};

// Glyph, title, body and an optional action, centred both ways.
class EmptyState : public QWidget {
  Q_OBJECT
 public:
  explicit EmptyState(const QString& title = {}, const QString& body = {}, QWidget* parent = nullptr,
                      const QString& glyph = {});
  // Each label is shown only when its text is non-empty; the glyph stays.
  void set_text(const QString& title, const QString& body = {});
  // Replaces the action: the button shows only with a text and a handler; without arguments
  // the action is removed. Answers the button.
  QPushButton* set_action(const QString& text = {}, std::function<void()> handler = {});
  QPushButton* action() const { return button_; }
  GlyphLabel* glyph_label() const { return glyph_; }
  QLabel* title_label() const { return title_; }
  QLabel* body_label() const { return body_; }

 private:
  GlyphLabel* glyph_;
  WrappingLabel* title_;
  WrappingLabel* body_;
  QPushButton* button_;
  std::function<void()> handler_;
  QMetaObject::Connection connection_;
};

// Shows the table while its model (the one it had when the stack was built) has rows, else
// the empty state. The table's own painted empty text is switched off.
class TableStack : public QStackedWidget {
  Q_OBJECT
 public:
  explicit TableStack(QAbstractItemView* table, EmptyState* empty = nullptr, QWidget* parent = nullptr);
  void sync();
  QAbstractItemView* table;
  EmptyState* empty;
};

// A button with the reason it is disabled to its left, both at the right edge. Layout
// positions are a contract: 0 stretch, 1 reason, 2 button.
class BlockedAction : public QWidget {
  Q_OBJECT
 public:
  explicit BlockedAction(QAbstractButton* button, QWidget* parent = nullptr);
  // Enabled exactly when `reason` is empty; the reason shows exactly when it is not.
  virtual void set_blocked(const QString& reason = {});
  QAbstractButton* button;

 protected:
  WrappingLabel* reason_;
};

// Size hint of the tree item showing `row`: its hint height plus the padding and margin the
// style sheet gives "browser-tree" items (12 px); width 0. Polishes the row first.
QSize tree_row_hint(QWidget* row);

}  // namespace corvane::ui::kit
