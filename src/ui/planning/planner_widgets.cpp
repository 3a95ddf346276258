/*
 * Builds label and scroll area objects for the planner page and sets their dynamic properties
 * before returning them; an empty role, tone or object name leaves that property unset.
 */
#include "ui/planning/planner_widgets.hpp"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>

namespace corvane::ui::planning {

// The label is returned without a parent, so it belongs to the caller until it is placed in a
// widget's layout.
QLabel* styled(const QString& text, const QString& role, const QString& tone, bool wrap) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  if (!role.isEmpty()) label->setProperty("role", role);
  if (!tone.isEmpty()) label->setProperty("tone", tone);
  label->setWordWrap(wrap);
  return label;
}

kit::WrappingLabel* wrapping(const QString& text, const QString& role, const QString& tone) {
  auto* label = new kit::WrappingLabel(text);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  if (!role.isEmpty()) label->setProperty("role", role);
  if (!tone.isEmpty()) label->setProperty("tone", tone);
  return label;
}

QScrollArea* tab_scroll(QWidget* body, const QString& object_name) {
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  if (!object_name.isEmpty()) scroll->setObjectName(object_name);
  scroll->setProperty("component", "planner-scroll");
  body->setProperty("component", "planner-body");
  // Makes `body` a child of the scroll area, which deletes it from then on.
  scroll->setWidget(body);
  return scroll;
}

}  // namespace corvane::ui::planning
