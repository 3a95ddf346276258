#pragma once
// Puts the active theme onto the running application: palette activation, the widget style,
// the interface font, the toolkit palette and the style sheet, always in that order; and asks
// the window manager for a caption that matches. GUI thread only.

#include <QProxyStyle>
#include <QString>

class QApplication;
class QPainter;
class QStyleOption;
class QWidget;

namespace corvane::ui::theme {

// Installs the theme `mode` ("dark" or "light"; anything else is "dark") on `app`. Writes any
// missing indicator images on the way. Call it before the first widget is built and again on
// every theme switch; painters pick the new values up at their next paint.
void apply(QApplication& app, const QString& mode = QStringLiteral("dark"));

// Asks the window manager to draw the caption of the top-level `window` dark (any mode but
// "light") or light. True only when the request was accepted; false on systems without such a
// request (there no native window is created) and on any failure.
bool apply_window_chrome(QWidget& window, const QString& mode = QStringLiteral("dark"));

// The application style: Fusion, except that check boxes inside item views are painted in the
// palette's colours (a rounded box with a tick) instead of Fusion's own indicator.
class ItemViewCheckStyle : public QProxyStyle {
 public:
  // Takes ownership of `base` (a new Fusion style when null).
  explicit ItemViewCheckStyle(QStyle* base = nullptr);
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
};

// Paints the item-view check indicator for `option` (what ItemViewCheckStyle draws).
void paint_item_view_check(const QStyleOption& option, QPainter& painter);

}  // namespace corvane::ui::theme
