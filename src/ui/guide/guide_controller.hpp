#pragma once
// Runs one tour over the main window: builds its steps at every start, opens the step's
// section, finds the controls its anchors name (by the "guideAnchor" property, or through the
// window's navigation for "nav:" anchors) and draws the step with the spotlight overlay. It
// keeps the tour's "shown" mark: written before an offered tour opens and whenever a run ends.
// A child of the host window; GUI thread only.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "ui/guide/tours.hpp"

class QSettings;
class QWidget;

namespace corvane::ui::guide {

class SpotlightOverlay;

class GuideController : public QObject {
  Q_OBJECT
 public:
  // Opens the main-window section with that value; nothing for a value not on offer.
  using ShowSection = std::function<void(const QString& value)>;
  // Where the navigation entry with that value lies in the host's coordinates; none when the
  // navigation holds no such entry or its rectangle is empty.
  using NavigationRect = std::function<std::optional<QRect>(const QString& value)>;

  GuideController(QWidget* host, std::shared_ptr<QSettings> settings, ShowSection show_section,
                  NavigationRect navigation_rect, const Tour& tour = INTRO);
  ~GuideController() override;

  // The tour's mark, read as a boolean (absent: false).
  bool offered() const;
  // Opens the tour when this installation was never shown it (the mark is written first);
  // whether it opened.
  bool offer_once();
  // Opens the tour at its first step (again, when it is showing).
  void start();
  // Writes the mark and closes the tour.
  void stop();

  // The first visible descendant of `root` (depth first, in child order) whose anchor
  // property equals `anchor`.
  static QWidget* find_anchor(QWidget* root, const QString& anchor);

  // State, for the window and tests.
  SpotlightOverlay* overlay() const { return overlay_; }
  const std::vector<Step>& steps() const { return steps_; }
  int index() const { return index_; }
  const std::set<QString>& satisfied() const { return satisfied_; }
  // The rectangles of the current step's anchors, in the host's coordinates.
  std::vector<QRect> rects() const;

 protected:
  // Follows the host's resizes and the anchors' moves, relayouts and visibility.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void advance();
  void retreat();
  void render();
  void draw();
  void reposition();
  // Watches the current anchors and every widget between them and the host.
  void watch_anchors();
  const Step* current() const;

  QWidget* host_;
  Tour tour_;
  std::shared_ptr<QSettings> settings_;
  ShowSection show_section_;
  NavigationRect navigation_rect_;
  QPointer<SpotlightOverlay> overlay_;
  std::vector<Step> steps_;
  int index_ = 0;
  std::set<QString> satisfied_;
  std::vector<QPointer<QWidget>> watched_;
  bool follow_pending_ = false;
};

}  // namespace corvane::ui::guide
