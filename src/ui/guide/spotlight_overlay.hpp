#pragma once
// One step of a guided tour over the host window: a blurred, dimmed snapshot of the whole
// window, the controls under discussion cut out sharp inside accent outlines, and a card with
// the explanation and three buttons placed next to the last of them. It knows nothing of tours:
// the guide controller passes texts and rectangles and listens to `advanced`, `retreated` and
// `closed`. It covers and paints the whole host, so the live window stays out of reach behind
// it. GUI thread only.

#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;

namespace corvane::ui::kit {
class Card;
class StatusChip;
}  // namespace corvane::ui::kit

namespace corvane::ui::guide {

class SpotlightOverlay : public QWidget {
  Q_OBJECT
 public:
  static constexpr int BLUR_STEP = 6;
  static constexpr int SCRIM_ALPHA = 150;
  static constexpr int HALO = 8;  // SPACE_SM
  static constexpr int GAP = 16;  // SPACE_LG
  static constexpr int PANEL_WIDTH = 420;

  // Starts hidden; installs itself as the host's event filter.
  explicit SpotlightOverlay(QWidget* host);

  // Shows one step: the eyebrow upper-cased, title and body; the "Already done" chip when
  // `done`; Back disabled on the first step; "Finish" on the last. Invalid rectangles are
  // dropped. The card is fitted and placed, the forward button takes the focus.
  void show_step(const QString& eyebrow, const QString& title, const QString& body, const std::vector<QRect>& targets,
                 bool done = false, bool first = false, bool last = false);
  // Photographs the host again, without the overlay.
  void capture_backdrop();
  std::vector<QRect> targets() const { return targets_; }

  // Parts, for the controller and tests.
  kit::Card* card() const { return card_; }
  QLabel* eyebrow_label() const { return eyebrow_; }
  QLabel* title_label() const { return title_; }
  QLabel* body_label() const { return body_; }
  kit::StatusChip* done_chip() const { return chip_; }
  QPushButton* dismiss_button() const { return dismiss_; }
  QPushButton* back_button() const { return back_; }
  QPushButton* next_button() const { return next_; }
  const QPixmap& sharp_snapshot() const { return sharp_; }
  const QPixmap& blurred_snapshot() const { return blurred_; }

  // The blur: scaled down to a sixth and back, smoothly; tiny sources unchanged.
  static QPixmap blurred(const QPixmap& source);
  // Where a card of `size` goes in an overlay of `bounds` for `targets` (the last decides).
  static QPoint place(const QRect& bounds, const QSize& size, const std::vector<QRect>& targets);

 signals:
  void advanced();
  void retreated();
  void closed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void fit_panel();
  void place_panel();
  void paint_panel_shadow(class QPainter& painter);

  QPixmap sharp_;
  QPixmap blurred_;
  bool capturing_ = false;
  std::vector<QRect> targets_;
  kit::Card* card_ = nullptr;
  QLabel* eyebrow_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* body_ = nullptr;
  kit::StatusChip* chip_ = nullptr;
  QPushButton* dismiss_ = nullptr;
  QPushButton* back_ = nullptr;
  QPushButton* next_ = nullptr;
};

}  // namespace corvane::ui::guide
