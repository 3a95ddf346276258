/*
 * Builds the page on which a task is picked: a scrolling column with one card per TaskInfo, in the
 * order given, and an optional footer below. A click on a card's button makes the card emit its
 * key through chosen, which the page passes on as its own signal of the same name. Nothing is
 * started here; that is left to whoever listens.
 */
#include "ui/assistant/task_chooser.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/kit/states.hpp"
#include "ui/theme/palette.hpp"

namespace corvane::ui::assistant {

namespace {

kit::WrappingLabel* wrapped(const QString& text, const char* role, QWidget* parent) {
  auto* result = new kit::WrappingLabel(text, parent);
  result->setProperty("role", role);
  return result;
}

}  // namespace

TaskCard::TaskCard(const TaskInfo& info, QWidget* parent)
    : kit::Card(QStringLiteral("true"), parent, theme::SPACE_XL, theme::SPACE_SM), key_(info.key) {
  setProperty("component", "task-card");
  auto* row = new QHBoxLayout;
  row->setSpacing(theme::SPACE_MD);

  glyph = new kit::GlyphLabel(info.glyph, this);
  glyph->setObjectName(QStringLiteral("taskGlyph"));
  glyph->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  row->addWidget(glyph, 0, Qt::AlignTop | Qt::AlignHCenter);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(theme::SPACE_SM);
  title = new QLabel(info.title, this);
  title->setTextFormat(Qt::PlainText);
  title->setProperty("role", "title");
  texts->addWidget(title);
  summary = wrapped(info.summary, "body", this);
  texts->addWidget(summary);
  consequence = wrapped(info.consequence, "caption", this);
  texts->addWidget(consequence);
  // Stretch 1 gives the texts the spare width, while glyph and button have stretch 0.
  row->addLayout(texts, 1);

  start = new QPushButton(QCoreApplication::translate("TaskCard", "Start"), this);
  start->setProperty("component", "primary-action");
  row->addWidget(start, 0, Qt::AlignTop);
  body->addLayout(row);

  // Captures the card, not info, a reference that may be gone by the time of a click.
  connect(start, &QPushButton::clicked, this, [this] { emit chosen(key_); });
}

TaskChooser::TaskChooser(const std::vector<TaskInfo>& tasks, QWidget* footer, QWidget* parent) : QScrollArea(parent) {
  setProperty("component", "assistant-scroll");
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(theme::SPACE_MD);
  for (const TaskInfo& info : tasks) {
    auto* card = new TaskCard(info, content);
    connect(card, &TaskCard::chosen, this, &TaskChooser::chosen);
    column->addWidget(card);
    cards_.push_back(card);
  }
  // A null footer is skipped; otherwise the layout reparents it to content, which then owns it.
  if (footer) column->addWidget(footer);
  // Takes up surplus height, so that a few cards stay at the top.
  column->addStretch(1);
  setWidget(content);
}

}  // namespace corvane::ui::assistant
