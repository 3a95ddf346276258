/*
 * Supplies a label factory, the fitting of wrapped text and a few small composite widgets.
 * FittedDialog calls fit_wrapped_labels on show and on resize; it measures each visible wrapped
 * label at its present width and pins the result as minimum height, with needed_height seeing past
 * an earlier pin. Disclosure, PageTabs and Choice keep no second copy of their state: the checked
 * button or the tab bar's current index holds it, and that control's signal drives what is shown
 * and emitted.
 */
#include "ui/kit/dialogs.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLayoutItem>
#include <QVBoxLayout>

#include "ui/kit/text.hpp"
#include "ui/theme/palette.hpp"

namespace corvane::ui::kit {

namespace theme = corvane::ui::theme;

QLabel* label(const QString& text, const QString& role, const QString& tone) {
  // Created without a parent, so a layout or the caller has to adopt it.
  auto* result = new QLabel(text);
  result->setProperty("role", role);
  if (!tone.isEmpty()) result->setProperty("tone", tone);
  result->setWordWrap(true);
  // Plain text keeps an angle bracket in a name from being read as markup.
  result->setTextFormat(Qt::PlainText);
  return result;
}

namespace {

// The height `label` needs at `width`. The toolkit's answer never falls below the label's own
// minimum height, which an earlier fit set; when it answers exactly that, the minimum is
// lifted for the measurement so that a wider label can give height back.
int needed_height(QLabel& label, int width) {
  const int kept = label.minimumHeight();
  int height = label.heightForWidth(width);
  // Say an earlier fit pinned 60 and the wider label now needs 40: the first answer is 60, equal
  // to the pin, so it is asked again with the pin at 0 and gives 40. A need of 80 is answered as
  // 80 and skips this.
  if (kept > 0 && height == kept) {
    label.setMinimumHeight(0);
    height = label.heightForWidth(width);
    label.setMinimumHeight(kept);
  }
  return height;
}

}  // namespace

void fit_wrapped_labels(QWidget* container) {
  if (!container) return;
  for (QLabel* wrapped : container->findChildren<QLabel*>()) {
    // A label on a hidden page or in a closed disclosure is passed over, as its width may not be
    // laid out yet; it gets its height at the next fit that finds it visible.
    if (!wrapped->wordWrap() || !wrapped->isVisible() || wrapped->width() <= 0) continue;
    const int height = needed_height(*wrapped, wrapped->width());
    // Writing only a changed height lets the cycle of fit, layout and resize come to rest.
    if (height > 0 && height != wrapped->minimumHeight()) wrapped->setMinimumHeight(height);
  }
}

void FittedDialog::showEvent(QShowEvent* event) {
  // Labels count as visible only once the dialog is shown, so a resize before that fits nothing
  // and the first useful fit happens here.
  QDialog::showEvent(event);
  fit_wrapped_labels(this);
}

void FittedDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  fit_wrapped_labels(this);
}

// ---------------------------------------------------------------------------------------------

MoreButton::MoreButton(const QString& subject, QWidget* parent) : QToolButton(parent) {
  setText(QCoreApplication::translate("MoreButton", "More"));
  setToolButtonStyle(Qt::ToolButtonTextOnly);
  setPopupMode(QToolButton::InstantPopup);
  setProperty("component", "catalog-menu-button");
  setProperty("variant", "quiet");
  actions_menu = new QMenu(this);
  // Menus do not show the tool tips of their actions by default; without this the descriptions
  // given to add would not appear on hover.
  actions_menu->setToolTipsVisible(true);
  setMenu(actions_menu);
  const QString tip = subject.isEmpty()
                          ? QCoreApplication::translate("MoreButton", "More actions")
                          : QCoreApplication::translate("MoreButton", "More actions for {subject}")
                                .replace(QStringLiteral("{subject}"), subject);
  setToolTip(plain_tooltip(tip));
  setAccessibleName(tip);
}

QAction* MoreButton::add(const QString& text, std::function<void()> handler, const QString& description,
                         bool enabled) {
  QAction* action = actions_menu->addAction(text);
  action->setToolTip(plain_tooltip(description));
  action->setStatusTip(description);
  action->setEnabled(enabled);
  // The handler moves into the connection and lives as long as it does. An empty handler leaves an
  // entry that does nothing when chosen.
  connect(action, &QAction::triggered, this, [handler = std::move(handler)] {
    if (handler) handler();
  });
  return action;
}

void MoreButton::separator() { actions_menu->addSeparator(); }

// ---------------------------------------------------------------------------------------------

Disclosure::Disclosure(const QString& title, QWidget* parent, bool expanded) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(theme::SPACE_SM);
  button = new QToolButton(this);
  button->setText(title);
  button->setCheckable(true);
  button->setAutoRaise(true);
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setProperty("component", "quiet-action");
  column->addWidget(button, 0, Qt::AlignLeft);
  body = new QWidget(this);
  content = new QVBoxLayout(body);
  content->setContentsMargins(0, 0, 0, 0);
  content->setSpacing(theme::SPACE_XS);
  column->addWidget(body);
  button->setChecked(expanded);
  // Called by hand because the signal is not connected yet, so the starting state is applied
  // without emitting toggled.
  apply(expanded);
  connect(button, &QToolButton::toggled, this, [this](bool open) {
    // Applied before the signal goes out, so listeners find the body already shown or hidden.
    apply(open);
    emit toggled(open);
  });
}

bool Disclosure::expanded() const { return button->isChecked(); }

void Disclosure::add_widget(QWidget* widget) { content->addWidget(widget); }

void Disclosure::apply(bool open) {
  button->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
  body->setVisible(open);
}

// ---------------------------------------------------------------------------------------------

PageTabs::PageTabs(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  bar_ = new QTabBar(this);
  bar_->setDrawBase(false);
  bar_->setExpanding(false);
  bar_->setUsesScrollButtons(true);
  column->addWidget(bar_);
  host_ = new QVBoxLayout;
  host_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(host_);
  connect(bar_, &QTabBar::currentChanged, this, &PageTabs::show_page);
}

int PageTabs::addTab(QWidget* page, const QString& title) {
  // Must come before the tab is added: the first tab becomes current inside bar_->addTab, which
  // runs show_page(0) at once, and that has to find the page in the list. Hiding the page after
  // that call would likewise blank the first tab.
  pages_.push_back(page);
  page->setParent(this);
  page->hide();
  return bar_->addTab(title);
}

// The bar reports -1 while it has no tabs, which gives nullptr here and so in currentWidget.
QWidget* PageTabs::widget(int index) const {
  if (index < 0 || index >= count()) return nullptr;
  return pages_[static_cast<size_t>(index)];
}

int PageTabs::currentIndex() const { return bar_->currentIndex(); }

QWidget* PageTabs::currentWidget() const { return widget(currentIndex()); }

void PageTabs::setCurrentIndex(int index) {
  if (index < 0 || index >= bar_->count()) return;
  bar_->setCurrentIndex(index);
}

void PageTabs::show_page(int index) {
  // Deleting the item frees only the layout's entry; the page stays a child of this widget and can
  // be shown again.
  while (QLayoutItem* item = host_->takeAt(0)) {
    if (QWidget* shown = item->widget()) shown->hide();
    delete item;
  }
  if (QWidget* page = widget(index)) {
    host_->addWidget(page);
    page->show();
  }
  // The layout is brought up to date before the signal, so listeners can read the height that
  // belongs to the new page.
  updateGeometry();
  if (layout()) layout()->activate();
  emit currentChanged(index);
}

// ---------------------------------------------------------------------------------------------

Choice::Choice(const QStringList& titles, int current, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(theme::SPACE_XS);
  group = new QButtonGroup(this);
  group->setExclusive(true);
  for (int i = 0; i < titles.size(); ++i) {
    auto* button = new QToolButton(this);
    button->setText(titles[i]);
    button->setCheckable(true);
    button->setProperty("component", "preference-choice");
    // A current outside the titles leaves every button unchecked until the first click.
    button->setChecked(i == current);
    // The id equals the position in titles, and it is the number changed carries.
    group->addButton(button, i);
    row->addWidget(button);
    buttons.push_back(button);
  }
  row->addStretch();
  // Bound to clicks, so checking a button from code emits nothing.
  connect(group, &QButtonGroup::idClicked, this, &Choice::changed);
}

}  // namespace corvane::ui::kit
