/*
 * Lays out a card whose text takes the spare width beside one action button, and shows or hides
 * the whole card by the last frame count it was given. The button's click is passed on as the
 * card's own signal.
 */
#include "ui/measure/measure_offer.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "ui/measure/measure_texts.hpp"
#include "ui/theme/palette.hpp"

namespace corvane::ui::measure {

MeasureOffer::MeasureOffer(QWidget* parent) : kit::Card(QStringLiteral("quiet"), parent, theme::SPACE_MD) {
  setObjectName(QStringLiteral("measureFramesOffer"));
  auto* row = new QHBoxLayout;
  row->setSpacing(theme::SPACE_MD);
  text = new kit::WrappingLabel(QString(), this);
  text->setObjectName(QStringLiteral("measureFramesPending"));
  text->setProperty("role", "body");
  text->setTextFormat(Qt::PlainText);
  row->addWidget(text, 1);
  button = new QPushButton(action_text(), this);
  button->setObjectName(QStringLiteral("measureFramesAction"));
  button->setProperty("component", "primary-action");
  button->setToolTip(action_tooltip());
  row->addWidget(button, 0, Qt::AlignVCenter);
  body->addLayout(row);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  connect(button, &QPushButton::clicked, this, &MeasureOffer::requested);
  // No count is known yet, so the card stays hidden until set_pending brings one above 0.
  setVisible(false);
}

void MeasureOffer::set_pending(int64_t frames, const QString& shown) {
  // Kept as given, also when it is 0 and the card goes away.
  pending_ = frames;
  text->setText(shown);
  setVisible(frames > 0);
}

}  // namespace corvane::ui::measure
