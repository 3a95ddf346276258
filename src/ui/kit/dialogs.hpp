#pragma once
// The dialog kit: a plain-text label factory, the step that gives wrapped labels the height
// their text needs, the dialog that runs it, a quiet "More" menu button, a disclosure heading,
// tabs whose height is the page on show, and a row of exclusive choices. GUI thread only.

#include <QAction>
#include <QButtonGroup>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QString>
#include <QStringList>
#include <QTabBar>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <vector>

class QVBoxLayout;

namespace corvane::ui::kit {

// A word-wrapped, plain-text label with the style role (and tone, when given).
QLabel* label(const QString& text, const QString& role = QStringLiteral("body"), const QString& tone = {});

// Every visible, word-wrapped label under `container` wider than 0 gets its height for its
// width as minimum height.
void fit_wrapped_labels(QWidget* container);

// A dialog whose wrapped labels are refitted after every show and resize.
class FittedDialog : public QDialog {
  Q_OBJECT
 public:
  using QDialog::QDialog;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
};

// "More" button whose menu holds a card's rarer actions.
class MoreButton : public QToolButton {
  Q_OBJECT
 public:
  explicit MoreButton(const QString& subject = {}, QWidget* parent = nullptr);
  QAction* add(const QString& text, std::function<void()> handler, const QString& description = {},
               bool enabled = true);
  void separator();
  QMenu* actions_menu;
};

// A heading button that shows or hides the details beneath it.
class Disclosure : public QWidget {
  Q_OBJECT
 public:
  explicit Disclosure(const QString& title, QWidget* parent = nullptr, bool expanded = false);
  template <class W>
  W* add(W* widget) {
    add_widget(widget);
    return widget;
  }
  bool expanded() const;
  QToolButton* button;
  QWidget* body;
  QVBoxLayout* content;
 signals:
  void toggled(bool open);

 private:
  void add_widget(QWidget* widget);
  void apply(bool open);
};

// Tabs over a host that holds only the page on show, so the widget is as tall as that page.
// Offers the parts of QTabWidget's interface that pages use.
class PageTabs : public QWidget {
  Q_OBJECT
 public:
  explicit PageTabs(QWidget* parent = nullptr);
  int addTab(QWidget* page, const QString& title);
  int count() const { return static_cast<int>(pages_.size()); }
  QWidget* widget(int index) const;
  int currentIndex() const;
  QWidget* currentWidget() const;
  void setCurrentIndex(int index);
  QTabBar* tabBar() const { return bar_; }
 signals:
  void currentChanged(int index);

 private:
  void show_page(int index);
  QTabBar* bar_;
  QVBoxLayout* host_;
  std::vector<QWidget*> pages_;
};

// Two or three exclusive choice buttons; every click emits changed, also on the checked one.
class Choice : public QWidget {
  Q_OBJECT
 public:
  explicit Choice(const QStringList& titles, int current = 0, QWidget* parent = nullptr);
  QButtonGroup* group;
  std::vector<QToolButton*> buttons;
 signals:
  void changed(int index);
};

}  // namespace corvane::ui::kit
