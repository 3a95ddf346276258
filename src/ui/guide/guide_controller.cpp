/*
 * Walks a list of tour steps by index and keeps an overlay in line with the step and the window.
 * start() builds the steps, creates the overlay and connects its signals, which come back as
 * advance(), retreat() and stop(). A change of index goes through render(), which opens the step's
 * section and calls draw(); draw() takes the snapshot, hands over texts and rectangles and puts
 * event filters on the anchors. Those filters and the one on the host lead to reposition(), which
 * draws again when something has moved.
 */
#include "ui/guide/guide_controller.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QSettings>
#include <QTimer>
#include <QWidget>

#include "ui/guide/spotlight_overlay.hpp"

namespace corvane::ui::guide {

GuideController::GuideController(QWidget* host, std::shared_ptr<QSettings> settings, ShowSection show_section,
                                 NavigationRect navigation_rect, const Tour& tour)
    : QObject(host),
      host_(host),
      tour_(tour),
      settings_(std::move(settings)),
      show_section_(std::move(show_section)),
      navigation_rect_(std::move(navigation_rect)) {}

// The overlay is a child of the host, so it would stay over the window if this object went first.
// If the host has already deleted it, the QPointer is null and delete does nothing.
GuideController::~GuideController() { delete overlay_.data(); }

bool GuideController::offered() const { return settings_->value(tour_.setting, false).toBool(); }

bool GuideController::offer_once() {
  if (offered()) return false;
  // Written before the tour opens: ending it early, or the program ending, still leaves it set.
  settings_->setValue(tour_.setting, true);
  settings_->sync();
  start();
  return true;
}

void GuideController::start() {
  steps_ = tour_.steps ? tour_.steps() : std::vector<Step>{};
  index_ = 0;
  // Read once per run, so a step's done chip does not change while the tour is open. A tour
  // without this function, such as TOUR, gets an empty set.
  satisfied_ = tour_.completed ? tour_.completed() : std::set<QString>{};
  // A restart while the tour is open keeps the overlay, so its signals are not connected twice and
  // one click moves one step.
  if (!overlay_) {
    overlay_ = new SpotlightOverlay(host_);
    connect(overlay_, &SpotlightOverlay::advanced, this, &GuideController::advance);
    connect(overlay_, &SpotlightOverlay::retreated, this, &GuideController::retreat);
    connect(overlay_, &SpotlightOverlay::closed, this, &GuideController::stop);
  }
  host_->removeEventFilter(this);
  host_->installEventFilter(this);
  overlay_->setGeometry(host_->rect());
  overlay_->show();
  overlay_->raise();
  overlay_->setFocus();
  render();
}

void GuideController::stop() {
  settings_->setValue(tour_.setting, true);
  settings_->sync();
  if (SpotlightOverlay* overlay = overlay_.data()) {
    // Cleared first so that a pending timer finds no overlay and returns. This can run inside a
    // signal of the overlay itself, hence deleteLater() instead of a direct delete.
    overlay_ = nullptr;
    overlay->hide();
    overlay->deleteLater();
  }
  host_->removeEventFilter(this);
  for (const QPointer<QWidget>& widget : watched_) {
    if (widget) widget->removeEventFilter(this);
  }
  watched_.clear();
}

const Step* GuideController::current() const {
  return index_ >= 0 && index_ < static_cast<int>(steps_.size()) ? &steps_[static_cast<size_t>(index_)] : nullptr;
}

void GuideController::advance() {
  if (index_ + 1 >= static_cast<int>(steps_.size())) {
    stop();
    return;
  }
  ++index_;
  render();
}

void GuideController::retreat() {
  if (index_ <= 0) return;
  --index_;
  render();
}

void GuideController::render() {
  const Step* step = current();
  if (!step || !overlay_) return;
  // Comes before drawing, since find_anchor() matches visible widgets and the snapshot has to show
  // the new section.
  if (step->section && show_section_) show_section_(*step->section);
  // A workspace just opened needs its geometry before anchors are measured.
  if (QLayout* layout = host_->layout()) layout->activate();
  draw();
  QTimer::singleShot(0, this, &GuideController::reposition);
}

void GuideController::draw() {
  const Step* step = current();
  if (!step || !overlay_) return;
  overlay_->setGeometry(host_->rect());
  overlay_->capture_backdrop();
  const int total = static_cast<int>(steps_.size());
  const QString eyebrow =
      QCoreApplication::translate("GuideController", "Step {position} of {total}")
          .replace(QStringLiteral("{position}"), QString::number(index_ + 1))
          .replace(QStringLiteral("{total}"), QString::number(total));
  const bool done = step->requirement && satisfied_.contains(*step->requirement);
  overlay_->show_step(eyebrow, step->title, step->body, rects(), done, index_ == 0, index_ + 1 == total);
  watch_anchors();
}

void GuideController::watch_anchors() {
  for (const QPointer<QWidget>& widget : watched_) {
    if (widget) widget->removeEventFilter(this);
  }
  watched_.clear();
  const Step* step = current();
  if (!step) return;
  for (const QString& anchor : step->anchors) {
    // A move of any widget between the anchor and the host moves the anchor without telling it.
    for (QWidget* widget = find_anchor(host_, anchor); widget && widget != host_; widget = widget->parentWidget()) {
      widget->installEventFilter(this);
      watched_.emplace_back(widget);
    }
  }
}

bool GuideController::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::LayoutRequest:
      // After the layout pass the event starts, and once for a burst of them.
      if (watched != overlay_.data() && overlay_ && overlay_->isVisible() && !follow_pending_) {
        follow_pending_ = true;
        QTimer::singleShot(0, this, [this] {
          // Reset before the redraw, so events raised by it can ask for another pass.
          follow_pending_ = false;
          reposition();
        });
      }
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

void GuideController::reposition() {
  if (!overlay_ || !overlay_->isVisible() || !current()) return;
  // Ends the cycle of drawing and following: with nothing moved there is no new snapshot and no
  // redraw.
  if (rects() == overlay_->targets() && overlay_->size() == host_->size()) return;
  draw();
}

// Keeps the order of the anchors and leaves out those not found; the overlay places its card by
// the last one. For "nav:filters" followed by "equipment.setup" that is the setup control, or the
// navigation entry while the control is hidden.
std::vector<QRect> GuideController::rects() const {
  std::vector<QRect> found;
  const Step* step = current();
  if (!step) return found;
  const QString prefix = QString::fromLatin1(NAVIGATION_PREFIX);
  for (const QString& anchor : step->anchors) {
    if (anchor.startsWith(prefix)) {
      if (!navigation_rect_) continue;
      const std::optional<QRect> rect = navigation_rect_(anchor.mid(prefix.size()));
      if (rect && rect->width() > 0 && rect->height() > 0) found.push_back(*rect);
    } else if (QWidget* widget = find_anchor(host_, anchor)) {
      found.emplace_back(widget->mapTo(host_, QPoint(0, 0)), widget->size());
    }
  }
  return found;
}

QWidget* GuideController::find_anchor(QWidget* root, const QString& anchor) {
  if (!root) return nullptr;
  for (QObject* child : root->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (!widget) continue;
    // A hidden match is passed over and the search goes on, so an anchor in a section that is not
    // open yields no widget.
    if (widget->property(ANCHOR_PROPERTY).toString() == anchor && widget->isVisible()) return widget;
    if (QWidget* found = find_anchor(widget, anchor)) return found;
  }
  return nullptr;
}

}  // namespace corvane::ui::guide
