/*
 * Paints a tour step from two pixmaps and a list of rectangles, and turns clicks and keys into
 * signals. capture_backdrop() fills the sharp and the blurred snapshot, show_step() stores the
 * targets, then sizes and places the card, and paintEvent() puts the pieces together. The buttons
 * and keys change nothing here: the listener decides what follows and calls show_step() again. A
 * resize of the host renews geometry, snapshot and card position.
 */
#include "ui/guide/spotlight_overlay.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/kit/page_widgets.hpp"
#include "ui/kit/states.hpp"
#include "ui/theme/palette.hpp"

namespace corvane::ui::guide {
namespace {

namespace theme = corvane::ui::theme;

QString ui_text(const char* text) { return QCoreApplication::translate("SpotlightOverlay", text); }

// Height of `label`'s text word-wrapped at `width`, in the label's own font.
int text_height(const QLabel& label, int width) {
  // The zero height sets no limit, since boundingRect() grows past it for wrapped text. The width
  // is held at 1 or more.
  return label.fontMetrics()
      .boundingRect(QRect(0, 0, std::max(1, width), 0), Qt::TextWordWrap, label.text())
      .height();
}

QRect enlarged(const QRect& rect, int by) { return rect.adjusted(-by, -by, by, by); }

bool intersects_any(const QRect& card, const std::vector<QRect>& targets, int margin) {
  return std::any_of(targets.begin(), targets.end(),
                     [&](const QRect& t) { return card.intersects(enlarged(t, margin)); });
}

}  // namespace

SpotlightOverlay::SpotlightOverlay(QWidget* host) : QWidget(host) {
  setObjectName(QStringLiteral("spotlightOverlay"));
  setFocusPolicy(Qt::StrongFocus);
  // An explicit hide keeps Qt from showing this child together with its host; it appears on
  // show().
  hide();

  card_ = new kit::Card(QStringLiteral("true"), this, theme::SPACE_LG, theme::SPACE_MD);
  card_->setFixedWidth(PANEL_WIDTH);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(theme::SPACE_SM);
  eyebrow_ = new QLabel(card_);
  eyebrow_->setProperty("role", QStringLiteral("eyebrow"));
  eyebrow_->setProperty("tone", QStringLiteral("accent"));
  eyebrow_->setTextFormat(Qt::PlainText);
  chip_ = new kit::StatusChip(ui_text("Already done"), QStringLiteral("good"), card_);
  chip_->hide();
  top->addWidget(eyebrow_);
  top->addStretch(1);
  top->addWidget(chip_);
  card_->body->addLayout(top);

  for (QLabel** label : {&title_, &body_}) {
    *label = new QLabel(card_);
    (*label)->setProperty("role", label == &title_ ? QStringLiteral("title") : QStringLiteral("body"));
    (*label)->setWordWrap(true);
    (*label)->setTextFormat(Qt::PlainText);
    (*label)->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    card_->add(*label);
  }

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, theme::SPACE_XS, 0, 0);
  buttons->setSpacing(theme::SPACE_SM);
  dismiss_ = new QPushButton(ui_text("End guide"), card_);
  dismiss_->setProperty("component", QStringLiteral("guide-dismiss"));
  back_ = new QPushButton(ui_text("Back"), card_);
  next_ = new QPushButton(ui_text("Next"), card_);
  next_->setProperty("component", QStringLiteral("primary-action"));
  next_->setDefault(true);
  buttons->addWidget(dismiss_);
  buttons->addStretch(1);
  buttons->addWidget(back_);
  buttons->addWidget(next_);
  card_->body->addLayout(buttons);

  connect(dismiss_, &QPushButton::clicked, this, &SpotlightOverlay::closed);
  connect(back_, &QPushButton::clicked, this, &SpotlightOverlay::retreated);
  connect(next_, &QPushButton::clicked, this, &SpotlightOverlay::advanced);

  if (host) host->installEventFilter(this);
}

void SpotlightOverlay::show_step(const QString& eyebrow, const QString& title, const QString& body,
                                 const std::vector<QRect>& targets, bool done, bool first, bool last) {
  eyebrow_->setText(eyebrow.toUpper());
  title_->setText(title);
  body_->setText(body);
  chip_->setVisible(done);
  back_->setEnabled(!first);
  next_->setText(last ? ui_text("Finish") : ui_text("Next"));
  targets_.clear();
  std::copy_if(targets.begin(), targets.end(), std::back_inserter(targets_),
               [](const QRect& r) { return r.width() > 0 && r.height() > 0; });
  // Fitting comes before placing, because place() works from the card's final size.
  fit_panel();
  place_panel();
  next_->setFocus();
  update();
}

void SpotlightOverlay::capture_backdrop() {
  QWidget* host = parentWidget();
  if (!host || capturing_) return;
  // Hiding and showing may relayout the host, whose resize asks for a capture again.
  capturing_ = true;
  // Resets the flag on leaving the function, also when an exception passes through.
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{capturing_};
  const bool visible = isVisible();
  // Hiding the overlay moves the focus elsewhere, so it is noted here and given back after the
  // grab. An overlay that was hidden on entry stays hidden.
  QWidget* focused = visible ? focusWidget() : nullptr;
  if (visible) hide();
  sharp_ = host->grab();
  if (visible) {
    show();
    if (focused) focused->setFocus();
  }
  blurred_ = blurred(sharp_);
  update();
}

QPixmap SpotlightOverlay::blurred(const QPixmap& source) {
  if (source.isNull()) return source;
  // Nearest integer, halves up.
  const QSize small((source.width() + BLUR_STEP / 2) / BLUR_STEP, (source.height() + BLUR_STEP / 2) / BLUR_STEP);
  // Sizes are in device pixels. A width of 1300 gives (1300 + 3) / 6 = 217, while a side of 2
  // gives (2 + 3) / 6 = 0 and the source is returned as it is.
  if (small.width() < 1 || small.height() < 1) return source;
  QPixmap result = source.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                       .scaled(source.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  result.setDevicePixelRatio(source.devicePixelRatio());
  return result;
}

void SpotlightOverlay::fit_panel() {
  // Wrapped labels do not report the height they need at the width they finally get.
  int width = card_->width() - 2 * theme::SPACE_LG;
  // The card holds the height the previous step's text needed until its next layout pass; a
  // shorter step would keep it and show an empty band.
  card_->setMinimumHeight(0);
  // The first pass wraps at a width estimated from the card, and its layout then gives the labels
  // their real widths. The second pass measures again with the narrower of the two, which wraps at
  // least as much, so neither text is cut short.
  for (int pass = 0; pass < 2; ++pass) {
    for (QLabel* label : {title_, body_}) {
      label->ensurePolished();
      label->setFixedHeight(text_height(*label, width));
    }
    card_->adjustSize();
    card_->layout()->activate();
    width = std::min(title_->width(), body_->width());
  }
}

// Tries the four sides of the last target in order of preference and returns the card's top-left
// corner. With bounds of 1200 x 800, a card of 420 x 200 and one target at (100, 300) sized 80 x
// 30, the spot spans x 92 to 187 and y 292 to 337. Below and above both start at x = 139 - 210 =
// -71, outside the area, so the card goes right, to (203, 214).
QPoint SpotlightOverlay::place(const QRect& bounds, const QSize& size, const std::vector<QRect>& targets) {
  const int w = size.width();
  const int h = size.height();
  const QRect area = bounds.adjusted(GAP, GAP, -GAP, -GAP);
  if (targets.empty()) return {area.center().x() - w / 2, area.center().y() - h / 2};

  const QRect spot = enlarged(targets.back(), HALO);
  const QPoint candidates[] = {
      {spot.center().x() - w / 2, spot.bottom() + GAP},      // below
      {spot.center().x() - w / 2, spot.top() - GAP - h},     // above
      {spot.right() + GAP, spot.center().y() - h / 2},       // right
      {spot.left() - GAP - w, spot.center().y() - h / 2},    // left
  };
  // The candidates already keep HALO + GAP away from the last target, so the margin matters for
  // the earlier ones: all four sides are tried with a clear gap before a side without one is
  // accepted.
  for (const int margin : {GAP, 0}) {
    for (const QPoint& c : candidates) {
      const QRect card(c, size);
      if (area.contains(card) && !intersects_any(card, targets, margin)) return c;
    }
  }
  // The maximum is taken last, so a card larger than the area lines up with its left or top edge
  // and runs over on the far side.
  const auto clamp = [&](const QPoint& c) {
    return QPoint(std::max(area.left(), std::min(c.x(), area.right() - w)),
                  std::max(area.top(), std::min(c.y(), area.bottom() - h)));
  };
  for (const QPoint& c : candidates) {
    if (!intersects_any(QRect(clamp(c), size), targets, 0)) return clamp(c);
  }
  // Covering an earlier target is accepted here as long as the last one stays clear; failing that,
  // the clamped position below is used, even over the target.
  for (const QPoint& c : candidates) {
    if (!QRect(clamp(c), size).intersects(targets.back())) return clamp(c);
  }
  return clamp(candidates[0]);
}

void SpotlightOverlay::place_panel() { card_->move(place(rect(), card_->size(), targets_)); }

bool SpotlightOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    capture_backdrop();
    // Uses the targets measured before the resize; the controller measures them again in its own
    // deferred pass.
    place_panel();
  }
  return false;
}

void SpotlightOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Target rectangles are in logical pixels but the source rectangle of the snapshot is in device
  // pixels: at a ratio of 2, a frame at x = 100 reads from x = 200.
  const qreal ratio = sharp_.devicePixelRatio() == 0 ? 1.0 : sharp_.devicePixelRatio();
  QColor scrim = theme::BACKGROUND;
  if (blurred_.isNull()) {
    scrim.setAlpha(SCRIM_ALPHA - 40);  // the live window shows through, dimmed
    painter.fillRect(rect(), scrim);
  } else {
    painter.drawPixmap(QPoint(0, 0), blurred_);
    scrim.setAlpha(SCRIM_ALPHA);
    painter.fillRect(rect(), scrim);
  }
  // Leaves room for the outer half of the 2 pixel outline when a target touches the window's edge.
  const QRect inner = rect().adjusted(1, 1, -1, -1);
  for (const QRect& target : targets_) {
    const QRect frame = enlarged(target, HALO) & inner;
    QPainterPath path;
    path.addRoundedRect(QRectF(frame), theme::RADIUS_MD, theme::RADIUS_MD);
    if (!sharp_.isNull()) {
      painter.setClipPath(path);
      painter.drawPixmap(QRectF(frame), sharp_,
                         QRectF(frame.x() * ratio, frame.y() * ratio, frame.width() * ratio, frame.height() * ratio));
      // The clip has to go before the outline is drawn, or the half of the pen outside the path
      // would be cut off.
      painter.setClipping(false);
    }
    painter.setPen(QPen(theme::ACCENT, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
  }
  paint_panel_shadow(painter);
}

// Stacks six faint layers from the outside in, so the shadow darkens towards the card. The largest
// reaches 18 pixels to the sides, 12 up and 24 down, which makes the shadow fall downwards. The
// card is a child widget and is painted on top of it.
void SpotlightOverlay::paint_panel_shadow(QPainter& painter) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, 18));
  const QRectF card = card_->geometry();
  for (int r = 6; r >= 1; --r) {
    const qreal radius = theme::RADIUS_LG + 2 * r;
    painter.drawRoundedRect(card.adjusted(-3 * r, -2 * r, 3 * r, 4 * r), radius, radius);
  }
}

void SpotlightOverlay::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape: emit closed(); return;
    case Qt::Key_Right:
    case Qt::Key_Return:
    case Qt::Key_Enter: emit advanced(); return;
    case Qt::Key_Left:
      // The disabled Back button marks the first step; there the key goes to the base class.
      if (back_->isEnabled()) {
        emit retreated();
        return;
      }
      break;
    default: break;
  }
  QWidget::keyPressEvent(event);
}

// An ignored press would travel on to the host, so clicks beside the card end here.
void SpotlightOverlay::mousePressEvent(QMouseEvent* event) { event->accept(); }

}  // namespace corvane::ui::guide
