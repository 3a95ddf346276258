/*
 * Switches the running application to a theme. `apply` activates the palette first, because the
 * toolkit palette and the check-box painter read its shared colour variables at the moment they
 * run. A later switch therefore repeats the whole sequence. Item views reach the custom check box
 * through a proxy style, which hands other drawing to Fusion. The window caption is handled apart
 * from this, one window at a time, and depends on the platform offering a call for it.
 */
#include "ui/theme/theme.hpp"

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QPainter>
#include <QPalette>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>
#include <algorithm>

#include "ui/theme/palette.hpp"
#include "ui/theme/stylesheet.hpp"
#include "ui/theme/window_chrome.hpp"

namespace corvane::ui::theme {
namespace {

QStyle* fusion() { return QStyleFactory::create(QStringLiteral("Fusion")); }

// The face the font had before any interface family was put in front of it. Re-applying must
// find the same one, or the second switch would drop the system face from the list.
QString own_family(const QFont& font) {
  // These names count as our own when the font is searched. The first family outside the list
  // wins, then the font's main family, and last the face Qt actually matched.
  const QStringList ours = interface_families(QString());
  for (const QString& family : font.families()) {
    if (!family.isEmpty() && !ours.contains(family)) return family;
  }
  if (!ours.contains(font.family())) return font.family();
  return QFontInfo(font).family();
}

QFont interface_font() {
  QFont font = QApplication::font();
  // Only the family list and the pixel size change; the other properties of the current
  // application font carry over.
  font.setFamilies(interface_families(own_family(font)));
  font.setPixelSize(FONT_BODY);
  return font;
}

QPalette toolkit_palette() {
  QPalette p;
  const std::pair<QPalette::ColorRole, const QColor*> roles[] = {
      {QPalette::Window, &BACKGROUND},      {QPalette::WindowText, &TEXT},
      {QPalette::Base, &SURFACE},           {QPalette::AlternateBase, &SURFACE_ALT},
      {QPalette::Text, &TEXT},              {QPalette::Button, &SURFACE},
      {QPalette::ButtonText, &TEXT},        {QPalette::ToolTipBase, &SURFACE_ALT},
      {QPalette::ToolTipText, &TEXT},       {QPalette::Highlight, &ACCENT},
      {QPalette::HighlightedText, &BACKGROUND}, {QPalette::PlaceholderText, &TEXT_MUTED},
      {QPalette::Link, &ACCENT},
  };
  // Without a colour group, setColor fills the active, inactive and disabled groups alike. The
  // disabled overrides must follow, or this loop would put TEXT back over TEXT_MUTED.
  for (const auto& [role, colour] : roles) p.setColor(role, *colour);
  for (const auto role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
    p.setColor(QPalette::Disabled, role, TEXT_MUTED);
  return p;
}

}  // namespace

void apply(QApplication& app, const QString& mode) {
  activate(normalised_mode(mode));
  QApplication::setStyle(QStringLiteral("Fusion"));
  // The proxy takes ownership of the Fusion instance, and the application takes ownership of the
  // proxy.
  QApplication::setStyle(new ItemViewCheckStyle(fusion()));
  QApplication::setFont(interface_font());
  QApplication::setPalette(toolkit_palette());
  // Built last: it measures control heights with the font installed above.
  app.setStyleSheet(style_sheet());
}

bool apply_window_chrome(QWidget& window, const QString& mode) {
  const chrome::SetAttribute call = chrome::native_set_attribute();
  // Without a call there is nothing to ask, and winId() would create a native window for nothing.
  if (!call) return false;
  try {
    return chrome::request_caption(static_cast<quintptr>(window.winId()), mode, call);
  } catch (...) {
    return false;
  }
}

// A null base would make QProxyStyle fall back to the platform's default style, so Fusion is
// created explicitly.
ItemViewCheckStyle::ItemViewCheckStyle(QStyle* base) : QProxyStyle(base ? base : fusion()) {}

void ItemViewCheckStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                       const QWidget* widget) const {
  if (element == PE_IndicatorItemViewItemCheck && option && painter) {
    paint_item_view_check(*option, *painter);
    return;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void paint_item_view_check(const QStyleOption& option, QPainter& painter) {
  const bool enabled = option.state.testFlag(QStyle::State_Enabled);
  const bool checked = option.state.testFlag(QStyle::State_On);  // partly checked counts as unchecked
  // The inset leaves room for the outline, which straddles the edge: a 16 by 16 option gives a 14
  // by 14 box. An option 2 pixels wide or less leaves nothing valid and is not drawn.
  const QRectF rect = QRectF(option.rect).adjusted(1, 1, -1, -1);
  if (!rect.isValid()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  if (checked && enabled) {
    painter.setBrush(ACCENT);
    painter.setPen(QPen(ACCENT, 1));
  } else {
    painter.setBrush(option.palette.color(QPalette::Base));
    painter.setPen(QPen(enabled ? TEXT_MUTED : BORDER, 1));
  }
  painter.drawRoundedRect(rect, RADIUS_SM, RADIUS_SM);
  if (checked && enabled) {
    const qreal w = rect.width();
    const qreal h = rect.height();
    // The tick scales with the box but its pen never gets thinner than 1.4. At a width of 14 the
    // pen is 1.68 and the tick runs from (3.08, 7.7) through (6.16, 10.36) to (10.92, 3.92).
    painter.setPen(QPen(MARK_ON_ACCENT, std::max(1.4, 0.12 * w)));
    painter.setBrush(Qt::NoBrush);
    const QPointF tick[] = {rect.topLeft() + QPointF(0.22 * w, 0.55 * h), rect.topLeft() + QPointF(0.44 * w, 0.74 * h),
                            rect.topLeft() + QPointF(0.78 * w, 0.28 * h)};
    painter.drawPolyline(tick, 3);
  }
  painter.restore();
}

}  // namespace corvane::ui::theme
