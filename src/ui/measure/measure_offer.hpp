#pragma once
// Where the "Measure frames" task is offered: a quiet panel that says how many frames still lack
// a measurement there and carries the one button that asks for the task. Hidden while nothing
// is missing. It starts nothing itself: `requested` goes to the page, which passes it on to
// the window. GUI thread only.

#include <QString>
#include <cstdint>

#include "ui/kit/page_widgets.hpp"

class QLabel;
class QPushButton;

namespace corvane::ui::measure {

class MeasureOffer : public kit::Card {
  Q_OBJECT
 public:
  explicit MeasureOffer(QWidget* parent = nullptr);

  // Shows `text` while `frames` is above 0; hides the panel otherwise.
  void set_pending(int64_t frames, const QString& text);
  int64_t pending() const { return pending_; }

  QLabel* text;
  QPushButton* button;

 signals:
  void requested();

 private:
  int64_t pending_ = 0;
};

}  // namespace corvane::ui::measure
