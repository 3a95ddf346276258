#pragma once
// The one application style sheet, built from the active palette. Widgets select their look by
// style properties (`component`, `card`, `role`, `tone`, `chip`, `techniqueTone` and the state
// properties `selected`, `complete`, `status`, `state`, `variant`, `divided`, `line`) and by
// object names; a widget whose property changes after it was shown must be unpolished and
// polished again by its owner. No page installs a sheet of its own. GUI thread only.

#include <QString>
#include <array>

namespace corvane::ui::theme {

// The four sections in the order they stand in the sheet: base controls and named widgets,
// role-based rules, keyboard focus, scroll bars and tool tips. Building writes any missing
// indicator images and measures control heights with the installed application font, so call
// it only after the interface font is set (`apply` does).
std::array<QString, 4> style_sheet_sections();
// The whole sheet: the four sections joined in order.
QString style_sheet();

// The value of a style-sheet image property for the file at `path` ("url(...)").
QString image_url(const QString& path);

}  // namespace corvane::ui::theme
