// The wheel guard: wheel turns change guarded controls only while they have the keyboard focus.
// Wheel events are delivered as the window system delivers them (spontaneous, to the widget
// under the pointer), so that the toolkit's own focus-on-wheel and propagation take part.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDial>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include "ui/theme/wheel_guard.hpp"
#include "ui/theme_support.hpp"

using namespace corvane;
namespace guard = corvane::ui::wheel_guard;

namespace {

// One notch downwards over `target` at its centre, delivered to the widget under that point.
void turn_wheel(QWidget& target, int notches = -1) {
  QWidget* window = target.window();
  const QPoint in_window = target.mapTo(window, target.rect().center());
  QWidget* receiver = window->childAt(in_window);
  if (!receiver) receiver = window;
  const QPointF local = receiver->mapFrom(window, in_window);
  QWheelEvent event(local, receiver->mapToGlobal(local), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  // As the toolkit's own test helpers do: sendEvent() would mark the event as synthetic again.
  QSpontaneKeyEvent::setSpontaneous(&event);
  QApplication::instance()->notify(receiver, &event);
}

struct ScrollPage {
  QScrollArea area;
  QComboBox* combo = nullptr;

  ScrollPage() {
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    combo = new QComboBox;
    combo->addItems({"first", "second", "third"});
    layout->addWidget(combo);
    layout->addSpacing(2000);
    area.setWidget(body);
    area.setWidgetResizable(true);
    area.resize(300, 200);
  }
  int scrolled() const { return area.verticalScrollBar()->value(); }
};

}  // namespace

class WheelGuard : public test::ThemeTest {
 protected:
  void SetUp() override {
    ThemeTest::SetUp();
    remove_guards();
  }
  void TearDown() override {
    remove_guards();
    ThemeTest::TearDown();
  }
  // Deleting a filter also uninstalls it, so every test starts from an unguarded application.
  static void remove_guards() {
    for (auto* existing : test::application().findChildren<guard::WheelGuard*>()) delete existing;
  }
};

TEST_F(WheelGuard, InstallingTwiceKeepsOneGuard) {
  auto& app = test::application();
  EXPECT_FALSE(guard::is_installed(app));
  guard::WheelGuard* first = guard::install(app);
  guard::WheelGuard* second = guard::install(app);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->parent(), &app);
  EXPECT_TRUE(guard::is_installed(app));
  EXPECT_EQ(app.findChildren<guard::WheelGuard*>().size(), 1);
}

TEST_F(WheelGuard, UnfocusedComboScrollsThePageUntilClicked) {
  apply("dark");
  guard::install(test::application());
  ScrollPage page;
  page.area.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&page.area));
  page.area.setFocus();
  ASSERT_FALSE(page.combo->hasFocus());

  turn_wheel(*page.combo);
  EXPECT_GT(page.scrolled(), 0);
  EXPECT_EQ(page.combo->currentIndex(), 0);
  EXPECT_FALSE(page.combo->hasFocus());  // the turn did not hand it the focus either

  page.area.verticalScrollBar()->setValue(0);
  QTest::mouseClick(page.combo, Qt::LeftButton);
  page.combo->hidePopup();
  ASSERT_TRUE(page.combo->hasFocus());
  turn_wheel(*page.combo);
  EXPECT_EQ(page.combo->currentIndex(), 1);
  EXPECT_EQ(page.scrolled(), 0);
}

TEST_F(WheelGuard, WithoutTheGuardTheTurnChangesTheCombo) {
  ScrollPage page;
  page.area.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&page.area));
  page.area.setFocus();
  turn_wheel(*page.combo);
  EXPECT_EQ(page.combo->currentIndex(), 1);
}

TEST_F(WheelGuard, FocusRule) {
  QComboBox before;
  before.ensurePolished();
  ASSERT_EQ(before.focusPolicy(), Qt::WheelFocus);  // the toolkit's default for combo boxes
  guard::install(test::application());
  EXPECT_EQ(before.focusPolicy(), Qt::StrongFocus);

  QComboBox combo;
  QSpinBox spin;
  QDial dial;
  dial.setFocusPolicy(Qt::ClickFocus);
  QComboBox exempt;
  exempt.setFocusPolicy(Qt::NoFocus);
  QLineEdit unguarded;
  unguarded.setFocusPolicy(Qt::WheelFocus);
  for (QWidget* w : std::initializer_list<QWidget*>{&combo, &spin, &dial, &exempt, &unguarded}) w->ensurePolished();
  EXPECT_EQ(combo.focusPolicy(), Qt::StrongFocus);
  EXPECT_EQ(spin.focusPolicy(), Qt::StrongFocus);
  EXPECT_EQ(dial.focusPolicy(), Qt::StrongFocus);
  EXPECT_EQ(exempt.focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(unguarded.focusPolicy(), Qt::WheelFocus);
}

TEST_F(WheelGuard, ExemptControlsAndScrollBarsKeepTheWheel) {
  apply("dark");
  guard::install(test::application());
  ScrollPage page;
  page.combo->setFocusPolicy(Qt::NoFocus);
  page.area.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&page.area));
  turn_wheel(*page.combo);
  EXPECT_EQ(page.combo->currentIndex(), 1);
  EXPECT_EQ(page.scrolled(), 0);

  turn_wheel(*page.area.verticalScrollBar());
  EXPECT_GT(page.scrolled(), 0);
}

TEST_F(WheelGuard, UnfocusedSpinBoxWithNothingToScrollStaysPut) {
  apply("dark");
  guard::install(test::application());
  QWidget dialog;
  auto* layout = new QVBoxLayout(&dialog);
  auto* other = new QLineEdit;
  auto* spin = new QSpinBox;
  spin->setValue(5);
  layout->addWidget(other);
  layout->addWidget(spin);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  other->setFocus();
  turn_wheel(*spin);  // lands on the spin box's own text field
  EXPECT_EQ(spin->value(), 5);
  spin->setFocus();
  turn_wheel(*spin, 1);
  EXPECT_EQ(spin->value(), 6);
}
