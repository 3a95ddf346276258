#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "ui/guide/spotlight_overlay.hpp"
#include "ui/kit/states.hpp"
#include "ui/startup_support.hpp"

using namespace corvane;
using ui::guide::SpotlightOverlay;

namespace {

const QRect WINDOW(0, 0, 1200, 800);
const QSize CARD(420, 200);

QRect card_at(const QRect& bounds, const std::vector<QRect>& targets) {
  return QRect(SpotlightOverlay::place(bounds, CARD, targets), CARD);
}

}  // namespace

TEST(SpotlightPlacement, CardFollowsTheRulesAroundTheLastTarget) {
  const QRect area = WINDOW.adjusted(16, 16, -16, -16);
  // No targets: centred in the window less 16 px on every side.
  EXPECT_EQ(card_at(WINDOW, {}).topLeft(), QPoint(area.center().x() - 210, area.center().y() - 100));

  // A small target in the upper half: below it, top at the halo's bottom() + 16, centred on it.
  const QRect small(300, 100, 40, 20);
  const QRect halo = small.adjusted(-8, -8, 8, 8);
  EXPECT_EQ(card_at(WINDOW, {small}).topLeft(), QPoint(halo.center().x() - 210, halo.bottom() + 16));

  // Near the bottom edge: above it.
  const QRect low(500, 720, 40, 20);
  const QRect card_low = card_at(WINDOW, {low});
  EXPECT_EQ(card_low.bottom(), low.adjusted(-8, -8, 8, 8).top() - 16 - 1);

  // Bottom-right corner of a window too low for above or below: to its left.
  const QRect short_window(0, 0, 1200, 300);
  const QRect corner(1100, 200, 60, 40);
  const QRect card_left = card_at(short_window, {corner});
  EXPECT_EQ(card_left.right(), corner.adjusted(-8, -8, 8, 8).left() - 16 - 1);

  // Two targets, the first right under the last: not below the last but to its right, the
  // first place that keeps clear of both (16 px from both is not to be had).
  const QRect last(500, 200, 120, 30);
  const QRect first(480, 260, 160, 60);
  const QRect card_two = card_at(WINDOW, {first, last});
  EXPECT_FALSE(card_two.intersects(first));
  EXPECT_FALSE(card_two.intersects(last));
  EXPECT_EQ(card_two.left(), last.adjusted(-8, -8, 8, 8).right() + 16);

  // A window too small for any position clear of the target: the clamped place below it.
  const QRect small_window(0, 0, 460, 240);
  EXPECT_EQ(SpotlightOverlay::place(small_window, CARD, {QRect(40, 40, 380, 160)}), QPoint(19, 23));
  // A card larger than the area keeps its top-left corner at the area's.
  EXPECT_EQ(SpotlightOverlay::place(QRect(0, 0, 400, 200), CARD, {QRect(40, 40, 300, 100)}), QPoint(16, 16));
}

TEST(SpotlightBlur, TinySnapshotsStayAndOthersKeepSizeAndRatio) {
  EXPECT_TRUE(SpotlightOverlay::blurred(QPixmap()).isNull());
  QPixmap two(2, 2);
  two.fill(Qt::red);
  EXPECT_EQ(SpotlightOverlay::blurred(two).cacheKey(), two.cacheKey());  // unchanged
  QPixmap three(3, 30);
  three.fill(Qt::blue);
  three.setDevicePixelRatio(2.0);
  const QPixmap blurred = SpotlightOverlay::blurred(three);
  EXPECT_NE(blurred.cacheKey(), three.cacheKey());
  EXPECT_EQ(blurred.size(), three.size());
  EXPECT_EQ(blurred.devicePixelRatio(), 2.0);
}

class Spotlight : public test::StartupTest {
 protected:
  void SetUp() override {
    test::StartupTest::SetUp();
    host.resize(1200, 800);
    host.show();
    overlay = new SpotlightOverlay(&host);
    overlay->setGeometry(host.rect());
    overlay->show();
    overlay->raise();
  }
  QWidget host;
  SpotlightOverlay* overlay = nullptr;
};

TEST_F(Spotlight, ShowsOneStepAndDropsInvalidTargets) {
  EXPECT_EQ(overlay->objectName(), QStringLiteral("spotlightOverlay"));
  overlay->show_step(QStringLiteral("Step 1 of 8"), QStringLiteral("Title"), QStringLiteral("Body\n\nMore"),
                     {QRect(10, 10, 0, 5), QRect(100, 100, 50, 20), QRect(1, 1, 3, -1)}, false, true, false);
  EXPECT_EQ(overlay->eyebrow_label()->text(), QStringLiteral("STEP 1 OF 8"));
  EXPECT_EQ(overlay->targets(), std::vector<QRect>{QRect(100, 100, 50, 20)});
  EXPECT_FALSE(overlay->done_chip()->isVisible());
  EXPECT_FALSE(overlay->back_button()->isEnabled());
  EXPECT_EQ(overlay->next_button()->text(), QStringLiteral("Next"));
  EXPECT_EQ(host.focusWidget(), overlay->next_button());
  EXPECT_EQ(overlay->card()->width(), 420);
  // The wrapped labels got the height of their text.
  EXPECT_GE(overlay->body_label()->height(), 3 * overlay->body_label()->fontMetrics().height() - 2);

  overlay->show_step(QStringLiteral("Step 8 of 8"), QStringLiteral("T"), QStringLiteral("B"), {}, true, false, true);
  EXPECT_TRUE(overlay->done_chip()->isVisible());
  EXPECT_EQ(overlay->done_chip()->text(), QStringLiteral("Already done"));
  EXPECT_TRUE(overlay->back_button()->isEnabled());
  EXPECT_EQ(overlay->next_button()->text(), QStringLiteral("Finish"));
}

TEST_F(Spotlight, KeysAndClicksAnswerAsTheyShould) {
  QSignalSpy advanced(overlay, &SpotlightOverlay::advanced);
  QSignalSpy retreated(overlay, &SpotlightOverlay::retreated);
  QSignalSpy closed(overlay, &SpotlightOverlay::closed);
  overlay->show_step(QStringLiteral("s"), QStringLiteral("t"), QStringLiteral("b"), {}, false, true, false);
  QTest::keyClick(overlay, Qt::Key_Left);  // first step: nothing
  QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));  // the dimmed area: nothing
  EXPECT_EQ(retreated.count() + advanced.count() + closed.count(), 0);
  QTest::keyClick(overlay, Qt::Key_Right);
  EXPECT_EQ(advanced.count(), 1);
  overlay->show_step(QStringLiteral("s"), QStringLiteral("t"), QStringLiteral("b"), {}, false, false, false);
  QTest::keyClick(overlay, Qt::Key_Left);
  EXPECT_EQ(retreated.count(), 1);
  QTest::keyClick(overlay, Qt::Key_Escape);
  EXPECT_EQ(closed.count(), 1);
  overlay->dismiss_button()->click();
  overlay->back_button()->click();
  overlay->next_button()->click();
  EXPECT_EQ(closed.count(), 2);
  EXPECT_EQ(retreated.count(), 2);
  EXPECT_EQ(advanced.count(), 2);
}

TEST_F(Spotlight, ResizingTheHostRetakesTheSnapshotAndPlacesTheCardAgain) {
  const QRect target(100, 60, 40, 20);
  overlay->capture_backdrop();
  overlay->show_step(QStringLiteral("s"), QStringLiteral("t"), QStringLiteral("b"), {target});
  const qint64 before = overlay->sharp_snapshot().cacheKey();
  ASSERT_FALSE(overlay->blurred_snapshot().isNull());
  host.resize(900, 700);
  EXPECT_EQ(overlay->geometry(), host.rect());
  EXPECT_NE(overlay->sharp_snapshot().cacheKey(), before);
  EXPECT_EQ(overlay->sharp_snapshot().size(), QSize(900, 700) * overlay->sharp_snapshot().devicePixelRatio());
  EXPECT_EQ(overlay->targets(), std::vector<QRect>{target});
  EXPECT_EQ(overlay->card()->pos(), SpotlightOverlay::place(host.rect(), overlay->card()->size(), {target}));
}

TEST_F(Spotlight, CutOutsShowTheSharpWindowInsideAnAccentOutline) {
  auto* marker = new QWidget(&host);
  marker->setAutoFillBackground(true);
  QPalette palette = marker->palette();
  palette.setColor(QPalette::Window, QColor(250, 20, 200));
  marker->setPalette(palette);
  marker->setGeometry(200, 100, 60, 40);
  marker->show();
  overlay->raise();
  overlay->capture_backdrop();
  overlay->show_step(QStringLiteral("s"), QStringLiteral("t"), QStringLiteral("b"), {marker->geometry()});
  const QImage image = test::render(*overlay);
  EXPECT_EQ(test::rgb_at(image, 230, 120), QColor(250, 20, 200));  // sharp, not dimmed
  EXPECT_NE(test::rgb_at(image, 600, 700), QColor(250, 20, 200));
}
