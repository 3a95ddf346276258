#pragma once
// The interface's symbols: small monochrome line drawings painted at call time in the active
// palette (navigation icons 18 × 18, preference icons 28 × 28). Nothing is cached, so a holder
// asks again after a theme switch. GUI thread only.

#include <QColor>
#include <QIcon>
#include <QString>
#include <QRectF>
#include <QStringList>
#include <optional>

class QPainter;

namespace corvane::ui::icons {

inline constexpr int NAVIGATION_SIZE = 18;
inline constexpr int PREFERENCE_SIZE = 28;

// The navigation kinds ("overview", "projects", … "website") and the preference kinds ("dark",
// "light", "system", "de", "en").
const QStringList& navigation_kinds();
const QStringList& preference_kinds();

// The icon of a navigation kind in `colour` (default TEXT_MUTED). Throws ValueError naming the
// kind when it is not one of navigation_kinds().
QIcon navigation_icon(const QString& kind, std::optional<QColor> colour = std::nullopt);
// The icon of a preference kind in `colour` (default TEXT); the language badge of "de" and "en"
// always takes SURFACE and TEXT. Throws ValueError naming the kind when it is not one of
// preference_kinds().
QIcon preference_icon(const QString& kind, std::optional<QColor> colour = std::nullopt);

// Symbol characters shown as glyphs whose drawing the program paints itself, because common
// fonts have no shape for them ("🔭", "⧉"). `paint_symbol` draws one into `box` (a square is
// best) in `colour`; for any other text it draws nothing and answers false.
bool has_symbol(const QString& glyph);
bool paint_symbol(QPainter& painter, const QString& glyph, const QRectF& box, const QColor& colour);

}  // namespace corvane::ui::icons
