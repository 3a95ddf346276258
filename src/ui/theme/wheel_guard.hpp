#pragma once
// One application-wide event filter that keeps the mouse wheel from changing combo boxes, spin
// boxes (and date and time fields), sliders and dials that do not have the keyboard focus: such a
// turn goes on to the parents, so the nearest scroll area scrolls. Guarded controls take the focus
// by click or Tab only. GUI thread only.

#include <QObject>

class QCoreApplication;
class QWidget;

namespace corvane::ui::wheel_guard {

// The filter; its parent is the application and it holds no state.
class WheelGuard : public QObject {
  Q_OBJECT

 public:
  explicit WheelGuard(QObject* parent = nullptr);
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// True for widgets of the guarded classes (QComboBox, QAbstractSpinBox, QSlider, QDial) and
// classes derived from them.
bool is_guarded(const QObject* object);

// The focus rule: NoFocus stays, every other policy becomes StrongFocus (a widget with wheel
// focus would be handed the focus by the very turn the guard must refuse).
void stop_wheel_focus(QWidget& widget);

// The application's guard, created and installed on the first call (which also applies the
// focus rule to every existing guarded widget); later calls return the same guard.
WheelGuard* install(QCoreApplication& app);
bool is_installed(const QCoreApplication& app);

}  // namespace corvane::ui::wheel_guard
