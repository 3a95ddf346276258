/*
 * Connects the guided tours to the main window by wrapping a GuideController in the window's own
 * guide interface. The controller reaches the window through two callbacks, one that opens a
 * section and one that finds a navigation entry's rectangle. Both hold a guarded pointer, so a
 * call after the window is gone opens nothing or returns no rectangle.
 */
#include "ui/guide/window_guide.hpp"

#include <QPointer>
#include <QSettings>

#include "platform/settings.hpp"
#include "ui/guide/guide_controller.hpp"
#include "ui/guide/spotlight_overlay.hpp"
#include "ui/window/main_window.hpp"

namespace corvane::ui::guide {
namespace {

// The window owns this; the controller itself is a child object of the window.
class WindowGuide : public window::Guide {
 public:
  WindowGuide(window::MainWindow& host, window::Extra tour) {
    QPointer<window::MainWindow> owner(&host);
    const bool talix = tour == window::Extra::TALIX_GUIDE;
    GuideController::ShowSection show = [owner, talix](const QString& value) {
      if (!owner) return;
      if (talix) {
        owner->navigate_for_talix_guide(value);
      } else {
        owner->navigate_to_value(value);
      }
    };
    GuideController::NavigationRect rect = [owner](const QString& value) -> std::optional<QRect> {
      return owner ? owner->navigation_rect(value) : std::nullopt;
    };
    controller_ = new GuideController(&host, std::shared_ptr<QSettings>(platform::settings_store()), std::move(show),
                                      std::move(rect), talix ? TOUR : INTRO);
  }
  // The window, as the controller's parent, may already have deleted it; the QPointer is then null
  // and the delete does nothing.
  ~WindowGuide() override { delete controller_.data(); }
  void start() override {
    if (controller_) controller_->start();
  }
  bool offer_once() override { return controller_ && controller_->offer_once(); }

 private:
  QPointer<GuideController> controller_;
};

}  // namespace

void register_tours(window::Workspaces& workspaces) {
  workspaces.set_guides([](window::MainWindow& host, window::Extra tour) -> std::unique_ptr<window::Guide> {
    return std::make_unique<WindowGuide>(host, tour);
  });
}

}  // namespace corvane::ui::guide
