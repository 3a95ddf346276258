#pragma once
// The widgets that carry page structure: the long-work reporter, title block, section heading,
// glossary and its marker, card, figure strip, step rail, level form rows, shortening and
// wrapping labels, star rating and colour button. None reads the catalogue or starts work.
// Looks come from the style sheet through the object names and properties set here. Texts from
// outside (names, paths) are shown as plain text. GUI thread only.

#include <QColor>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <optional>
#include <utility>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;

namespace corvane::ui::kit {

// A page's long work as the window's status bar shows it. Emitted on the GUI thread.
class WorkReporter : public QObject {
  Q_OBJECT
 public:
  explicit WorkReporter(QObject* parent = nullptr) : QObject(parent) {}
 signals:
  void started(const QString& title, int total);  // total 0: length unknown
  void progress(int current, int total, const QString& name);
  void finished(const QString& message);
  void failed(const QString& title, const QString& detail);
};

// A label that cannot be squeezed below the height of its wrapped lines at its current width.
// Plain text unless the owner chooses otherwise.
class WrappingLabel : public QLabel {
  Q_OBJECT
 public:
  explicit WrappingLabel(const QString& text = {}, QWidget* parent = nullptr);
  QSize minimumSizeHint() const override;
};

// A one-line label that elides its text at the right to fit its width; the whole text is the
// tooltip. Size hints follow the whole text, never the shortened one.
class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  static constexpr int MINIMUM_WIDTH = 48;
  explicit ElidedLabel(const QString& text = {}, QWidget* parent = nullptr);
  void setText(const QString& text);  // replaces QLabel::setText
  const QString& full_text() const { return full_text_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // Shows the whole text elided to the current width; run after every setText and resize.
  virtual void shorten();

 private:
  QString full_text_;
};

// Title block: an optional upper-cased context line, the title with an accessory row, and an
// optional greyed description.
class PageHeader : public QWidget {
  Q_OBJECT
 public:
  explicit PageHeader(const QString& title, const QString& description = {}, QWidget* parent = nullptr,
                      const QString& context = {});
  // Appends a compact widget (chip, version, button) right after the title.
  void add_title_widget(QWidget* widget);

  QLabel* context;
  QLabel* title;
  WrappingLabel* description;

 private:
  QHBoxLayout* accessories_;
};

// Heading between working areas: level "section" (title role, rule below) or any other level
// (a sub-heading in the strong role, no rule).
class SectionHeader : public QWidget {
  Q_OBJECT
 public:
  explicit SectionHeader(const QString& text, QWidget* parent = nullptr, const QString& description = {},
                         const QString& level = QStringLiteral("section"));
  QLabel* label;
  WrappingLabel* description;
};

// A short translated explanation of a term of the domain's shorthand ("SQM", "TALIX",
// "Bortle", "Ha", "OIII", "SII", "Hb", "RGB"); empty for any other term. Exact keys.
QString glossary(const QString& term);

// A "?" marker whose tooltip explains `term`; hidden when the term has no entry.
class HelpDot : public QLabel {
  Q_OBJECT
 public:
  explicit HelpDot(const QString& term, QWidget* parent = nullptr);
};

// A panel: variant "true" (card), "quiet" (outline) or "plain" (fill). Its minimum height
// follows what its layout needs at the width it is drawn at, so wrapped text keeps its lines.
class Card : public QFrame {
  Q_OBJECT
 public:
  explicit Card(const QString& variant = QStringLiteral("true"), QWidget* parent = nullptr, int padding = 12,
                int spacing = 8);
  // Adds `widget` to body with `stretch` and returns it.
  template <class W>
  W* add(W* widget, int stretch = 0) {
    add_widget(widget, stretch);
    return widget;
  }
  QVBoxLayout* body;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // Also after its content asked for a new layout (a wrapped label refitted to a new width).
  bool event(QEvent* event) override;

 private:
  void add_widget(QWidget* widget, int stretch);
  void keep_room(int width);
  bool fitting_ = false;
};

// One row of key figures sharing the width equally.
class MetricStrip : public QWidget {
  Q_OBJECT
 public:
  explicit MetricStrip(QWidget* parent = nullptr, bool prominent = false);
  // (label, value) pairs; the same count only changes texts, another count rebuilds the cells.
  void set_metrics(const std::vector<std::pair<QString, QString>>& metrics);
  int cell_count() const { return static_cast<int>(cells_.size()); }

 private:
  struct Cell {
    QWidget* widget;
    QLabel* name;
    QLabel* value;
  };
  QHBoxLayout* row_;
  QString value_role_;
  std::vector<Cell> cells_;
};

// The steps of a multi-step task; steps before `active` are done, `active` is current. Built
// once: the owner replaces the rail when the step changes.
class WorkflowRail : public QWidget {
  Q_OBJECT
 public:
  WorkflowRail(int active, const std::vector<std::pair<QString, QString>>& steps, QWidget* parent = nullptr);
};

// A form layout whose labels are as tall as their fields, so label text sits level with the
// text inside the field. Use through this type: the row functions are not virtual.
class FormLayout : public QFormLayout {
  Q_OBJECT
 public:
  using QFormLayout::QFormLayout;
  void addRow(QWidget* label, QWidget* field);
  void addRow(QWidget* label, QLayout* field);
  void addRow(const QString& label, QWidget* field);
  void addRow(const QString& label, QLayout* field);
  void addRow(QWidget* widget);
  void addRow(QLayout* layout);
  void insertRow(int row, QWidget* label, QWidget* field);
  void insertRow(int row, QWidget* label, QLayout* field);
  void insertRow(int row, const QString& label, QWidget* field);
  void insertRow(int row, const QString& label, QLayout* field);
  void insertRow(int row, QWidget* widget);
  void insertRow(int row, QLayout* layout);

 private:
  void level_row(int row);
  void level_inserted(int row);
};

// Five star buttons. Clicking star n emits changed(n) and shows nothing new: the owner stores
// the rating and shows it again through set_value.
class StarRating : public QWidget {
  Q_OBJECT
 public:
  explicit StarRating(QWidget* parent = nullptr);
  void set_value(std::optional<int> value);  // absent counts as 0; never emits
  const std::vector<QToolButton*>& buttons() const { return buttons_; }
 signals:
  void changed(int value);

 private:
  std::vector<QToolButton*> buttons_;
};

// A button holding one colour as "#rrggbb" (lower case), "#4f8fda" until a valid one is set.
class ColorButton : public QPushButton {
  Q_OBJECT
 public:
  explicit ColorButton(const QString& color = {}, QWidget* parent = nullptr);
  const QString& color() const { return color_; }
  // Text that is no valid colour changes nothing; never emits.
  void set_color(const QString& color);
 signals:
  void color_changed(const QString& color);

 protected:
  // The platform colour dialog; absent when cancelled. Tests replace it.
  virtual std::optional<QColor> choose(const QColor& current);

 private:
  void on_clicked();
  QString color_ = QStringLiteral("#4f8fda");
};

}  // namespace corvane::ui::kit
