#pragma once
// Design tokens of the interface: the active palette, night-chart colours, fixed emission-line
// colours, spacing, type and radius scales, rail widths and the measured control heights.
//
// The palette is one process-wide set of values that only `apply` (theme.hpp) re-binds. The
// colour names below are read-only views of it: read them each time you paint and keep no copy
// across a theme switch. GUI thread only.

#include <QColor>
#include <QString>
#include <QStringList>
#include <array>
#include <map>

namespace corvane::ui::theme {

// Palette of the active theme.
extern const QColor& BACKGROUND;
extern const QColor& SURFACE;
extern const QColor& SURFACE_ALT;
extern const QColor& BORDER;
extern const QColor& TEXT;
extern const QColor& TEXT_MUTED;
extern const QColor& ACCENT;
extern const QColor& ACCENT_SOFT;
extern const QColor& WARNING;
extern const QColor& GOOD;
extern const QColor& DANGER;
extern const QColor& MARK_ON_ACCENT;

// Night-chart colours, derived from the palette at every activation.
extern const QColor& TARGET;
extern const QColor& MOON;
extern const QColor& MOONLIGHT;
extern const QColor& ASTRONOMICAL_NIGHT;
extern const QColor& NAUTICAL_TWILIGHT;
extern const QColor& EXPOSED;
extern const QColor& EXPOSED_EDGE;

// Emission-line colours, the same in both themes.
extern const std::map<QString, QColor> LINE_COLOURS;
// The colour a band is drawn in: its line colour, else ACCENT.
QColor line_colour(const QString& band);

// Spacing scale in pixels; SPACES[i] is step i (SPACES[5] == SPACE_LG).
inline constexpr int SPACE_HAIR = 2;
inline constexpr int SPACE_XS = 4;
inline constexpr int SPACE_SM = 8;
inline constexpr int SPACE_MD = 12;
inline constexpr int SPACE_LG = 16;
inline constexpr int SPACE_XL = 24;
inline constexpr int SPACE_XXL = 32;
inline constexpr std::array<int, 8> SPACES = {0,        SPACE_HAIR, SPACE_XS, SPACE_SM,
                                              SPACE_MD, SPACE_LG,   SPACE_XL, SPACE_XXL};

// Type scale, pixel sizes.
inline constexpr int FONT_CAPTION = 11;
inline constexpr int FONT_LABEL = 12;
inline constexpr int FONT_BODY = 13;
inline constexpr int FONT_LEAD = 15;
inline constexpr int FONT_TITLE = 18;
inline constexpr int FONT_HEADLINE = 22;
inline constexpr int FONT_DISPLAY = 28;

inline constexpr int RADIUS_SM = 6;
inline constexpr int RADIUS_MD = 8;
inline constexpr int RADIUS_LG = 10;
inline constexpr int FOCUS_WIDTH = 2;

// Layout widths in pixels.
inline constexpr int NAV_RAIL_MIN = 214;
inline constexpr int NAV_TREE_MAX = 220;
inline constexpr int NAV_DOCK_MAX = 226;
inline constexpr int NAV_RAIL_COLLAPSED = 66;
inline constexpr int NAV_DOCK_COLLAPSED_MAX = 74;
inline constexpr int NAV_INDENT = 12;
inline constexpr int BROWSER_RAIL_MIN = 220;
inline constexpr int BROWSER_RAIL_MAX = 336;
inline constexpr int LIST_RAIL_MIN = 288;
inline constexpr int LIST_RAIL_MAX = 420;
inline constexpr int CATALOG_SIDEBAR_MIN = 320;
inline constexpr int CATALOG_TREE_MIN = 288;

// Theme modes and the setting that stores the choice.
inline constexpr std::array<const char*, 2> MODES = {"dark", "light"};
inline constexpr const char* THEME_SETTING = "appearance/theme";
inline constexpr const char* DEFAULT_MODE = "dark";

// "light" for "light", "dark" for any other text.
QString normalised_mode(const QString& mode);
// The mode of the last activation ("dark" before the first).
QString active_mode();

// Re-binds every palette and night-chart colour for `mode` (light for "light", dark for anything
// else). Only `apply` calls it; every value comes from the fixed tables.
void activate(const QString& mode);

// "#rrggbb", lower case, as the style sheet receives colours.
QString hex(const QColor& colour);

// Line height in pixels of the application font at `pixel_size`. Meaningful once `apply` has
// installed the interface face.
int text_height(int pixel_size);

// Measured heights of one-line controls (text_height plus one spacing step).
int control();               // FONT_BODY + SPACE_MD
int control_compact();       // FONT_BODY + SPACE_SM
int control_lead_compact();  // FONT_LEAD + SPACE_SM
int pill();                  // FONT_LABEL + SPACE_XS
int badge();                 // FONT_BODY + SPACE_XS

// Families asked for, in order, for the interface face; `own_family` is the font's present one.
QStringList interface_families(const QString& own_family);

}  // namespace corvane::ui::theme
