#include "ui/kit/side_panel.hpp"

#include <QGridLayout>
#include <QVBoxLayout>

#include "ui/kit/page_widgets.hpp"
#include "ui/kit/text.hpp"
#include "ui/theme/palette.hpp"

namespace corvane::ui::kit {

namespace theme = corvane::ui::theme;

namespace {

// Takes every item out of `layout`, depth first; widgets and layouts go through the event loop.
void empty_layout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
      delete item;
    } else if (QLayout* nested = item->layout()) {
      empty_layout(nested);
      nested->setParent(nullptr);
      nested->deleteLater();
    } else {
      delete item;
    }
  }
}

}  // namespace

InspectorPanel::InspectorPanel(const QString& empty_text, QWidget* parent)
    : QScrollArea(parent), empty_text_(empty_text) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  content_ = new QWidget;
  column_ = new QVBoxLayout(content_);
  column_->setContentsMargins(12, 12, 12, 12);
  column_->setSpacing(12);
  column_->setSizeConstraint(QLayout::SetMinAndMaxSize);
  setWidget(content_);
  clear();
}

void InspectorPanel::remove_all() { empty_layout(column_); }

void InspectorPanel::clear() {
  remove_all();
  auto* empty = new WrappingLabel(empty_text_, content_);
  empty->setEnabled(false);
  empty->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  column_->addWidget(empty);
  column_->addStretch();
}

void InspectorPanel::show_content(const InspectorContent& content) {
  remove_all();
  // A long file name has no blank to wrap at: it may break after its separators instead of
  // being cut, and the tooltip holds it as it is.
  auto* title = new WrappingLabel(breakable(content.title), content_);
  title->setToolTip(plain_tooltip(content.title));
  QFont font = title->font();
  font.setPixelSize(theme::FONT_LEAD);
  font.setBold(true);
  title->setFont(font);
  column_->addWidget(title);
  for (const InspectorSection& section : content.sections) {
    if (!section.title.isEmpty()) column_->addWidget(new SectionHeader(section.title, content_));
    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    grid->setColumnStretch(1, 1);
    int row = 0;
    for (const auto& [name, value] : section.rows) {
      auto* name_label = new QLabel(name, content_);
      name_label->setTextFormat(Qt::PlainText);
      name_label->setEnabled(false);
      name_label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
      grid->addWidget(name_label, row, 0, Qt::AlignTop | Qt::AlignLeft);
      // A plain wrapped label: a path with a run longer than the panel is wide widens the content
      // (the panel scrolls) instead of being cut off.
      auto* value_label = new QLabel(value.isEmpty() ? QStringLiteral("\u2013") : value, content_);
      value_label->setTextFormat(Qt::PlainText);
      value_label->setWordWrap(true);
      value_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
      grid->addWidget(value_label, row, 1);
      ++row;
    }
    column_->addLayout(grid);
  }
  column_->addStretch();
}

}  // namespace corvane::ui::kit
