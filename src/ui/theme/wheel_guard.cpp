/*
 * Keeps a wheel turn from changing a control that lacks the focus. The filter does two jobs: on
 * Polish it corrects the control's focus policy, and on Wheel it refuses the turn. The second
 * relies on the first, since a control that took focus from the wheel would pass the focus test.
 */
#include "ui/theme/wheel_guard.hpp"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDial>
#include <QEvent>
#include <QSlider>
#include <QWidget>

namespace corvane::ui::wheel_guard {

WheelGuard::WheelGuard(QObject* parent) : QObject(parent) {}

bool is_guarded(const QObject* object) {
  // The casts also accept derived classes and give false for null. Scroll bars are not QSlider
  // objects, so they keep scrolling.
  return qobject_cast<const QComboBox*>(object) || qobject_cast<const QAbstractSpinBox*>(object) ||
         qobject_cast<const QSlider*>(object) || qobject_cast<const QDial*>(object);
}

void stop_wheel_focus(QWidget& widget) {
  const Qt::FocusPolicy policy = widget.focusPolicy();
  if (policy != Qt::NoFocus && policy != Qt::StrongFocus) widget.setFocusPolicy(Qt::StrongFocus);
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event) {
  // Sees every event of the application: the type test comes first and ends it for all but two.
  const QEvent::Type type = event->type();
  if (type != QEvent::Wheel && type != QEvent::Polish) return false;
  if (!watched->isWidgetType() || !is_guarded(watched)) return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (type == QEvent::Polish) {
    stop_wheel_focus(*widget);
    return false;
  }
  // A NoFocus control could not gain focus by click or Tab, so its turns pass through.
  if (widget->focusPolicy() == Qt::NoFocus || widget->hasFocus()) return false;
  // Refused, not consumed: the application then offers the turn to the parents.
  event->ignore();
  return true;
}

WheelGuard* install(QCoreApplication& app) {
  if (auto* existing = app.findChild<WheelGuard*>()) return existing;
  auto* guard = new WheelGuard(&app);
  app.installEventFilter(guard);
  // Existing widgets may have been polished already and would then send no Polish event to the
  // filter.
  for (QWidget* widget : QApplication::allWidgets()) {
    if (is_guarded(widget)) stop_wheel_focus(*widget);
  }
  return guard;
}

bool is_installed(const QCoreApplication& app) { return app.findChild<WheelGuard*>() != nullptr; }

}  // namespace corvane::ui::wheel_guard
