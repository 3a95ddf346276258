/*
 * Keeps the colours of the active theme in one object and offers them to the program as constant
 * references to its fields. Activating a mode overwrites those fields from one of two fixed
 * tables, so every reference shows the new colours at once. Nothing is signalled: copies of a
 * colour, painted images and finished style sheets keep the old values until their holders renew
 * them. The sizes further down are worked out from the application font on each call.
 */
#include "ui/theme/palette.hpp"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>

namespace corvane::ui::theme {
namespace {

// Both tables are filled by position, so a field that is added or moved needs the same change in
// each of them.
struct Table {
  QColor background, surface, surface_alt, border, text, muted, accent, accent_soft, warning, good, danger,
      mark_on_accent, astronomical_night, nautical_twilight;
};

const Table& table(bool light) {
  // Being local to the function, the tables are built on first use, which is already during
  // start-up when the active colours are initialised.
  static const Table dark_table{
      QColor(0x0f, 0x13, 0x19), QColor(0x16, 0x1c, 0x24), QColor(0x1c, 0x24, 0x2f), QColor(0x2a, 0x35, 0x43),
      QColor(0xed, 0xf1, 0xf7), QColor(0x94, 0xa1, 0xb1), QColor(0x76, 0xa5, 0xf5), QColor(0x1d, 0x2b, 0x41),
      QColor(0xd8, 0xab, 0x61), QColor(0x58, 0xc4, 0x8b), QColor(0xdc, 0x78, 0x78), QColor(0x0f, 0x13, 0x19),
      QColor(0x08, 0x0a, 0x0e), QColor(0x0f, 0x13, 0x19)};
  static const Table light_table{
      QColor(0xf4, 0xf6, 0xf9), QColor(0xff, 0xff, 0xff), QColor(0xed, 0xf1, 0xf6), QColor(0xd5, 0xdd, 0xe8),
      QColor(0x1c, 0x26, 0x33), QColor(0x63, 0x72, 0x86), QColor(0x37, 0x6f, 0xc4), QColor(0xe4, 0xed, 0xfb),
      QColor(0x9b, 0x68, 0x1a), QColor(0x23, 0x83, 0x5b), QColor(0xb8, 0x4c, 0x4c), QColor(0xff, 0xff, 0xff),
      QColor(0xae, 0xbf, 0xd8), QColor(0xd7, 0xe1, 0xf0)};
  return light ? light_table : dark_table;
}

struct Active {
  QString mode;
  QColor background, surface, surface_alt, border, text, muted, accent, accent_soft, warning, good, danger,
      mark_on_accent;
  QColor target, moon, moonlight, astronomical_night, nautical_twilight, exposed, exposed_edge;
};

QColor with_alpha(QColor c, int alpha) {
  c.setAlpha(alpha);
  return c;
}

// Every value is taken from the fixed table, never from the previous state, so any sequence of
// switches ends in exactly the values of the last mode.
void bind(Active& a, const QString& mode) {
  // The mode is normalised here, so an unrecognised text selects the dark table and is stored as
  // "dark".
  const bool light = normalised_mode(mode) == QLatin1String("light");
  const Table& t = table(light);
  a.mode = light ? QStringLiteral("light") : QStringLiteral("dark");
  a.background = t.background;
  a.surface = t.surface;
  a.surface_alt = t.surface_alt;
  a.border = t.border;
  a.text = t.text;
  a.muted = t.muted;
  a.accent = t.accent;
  a.accent_soft = t.accent_soft;
  a.warning = t.warning;
  a.good = t.good;
  a.danger = t.danger;
  a.mark_on_accent = t.mark_on_accent;
  a.target = a.accent;
  a.moon = a.warning;
  // The derived colours keep the theme's hue and vary in opacity out of 255: 40 is about 16 %, 90
  // about 35 % and 200 about 78 %.
  a.moonlight = with_alpha(a.warning, 40);
  a.exposed = with_alpha(a.text, 90);
  a.exposed_edge = with_alpha(a.text, 200);
  a.astronomical_night = t.astronomical_night;
  a.nautical_twilight = t.nautical_twilight;
}

Active make_initial() {
  Active a;
  bind(a, QStringLiteral("dark"));
  return a;
}

// Filled with the dark theme during static initialisation. Static initialisers in other source
// files may run earlier, so they must not read the colours.
Active active = make_initial();

}  // namespace

// These names refer to fields of the active object, which must therefore stay the same object and
// only have its values replaced. Storing one in a plain QColor freezes the colour of that moment.
const QColor& BACKGROUND = active.background;
const QColor& SURFACE = active.surface;
const QColor& SURFACE_ALT = active.surface_alt;
const QColor& BORDER = active.border;
const QColor& TEXT = active.text;
const QColor& TEXT_MUTED = active.muted;
const QColor& ACCENT = active.accent;
const QColor& ACCENT_SOFT = active.accent_soft;
const QColor& WARNING = active.warning;
const QColor& GOOD = active.good;
const QColor& DANGER = active.danger;
const QColor& MARK_ON_ACCENT = active.mark_on_accent;

const QColor& TARGET = active.target;
const QColor& MOON = active.moon;
const QColor& MOONLIGHT = active.moonlight;
const QColor& ASTRONOMICAL_NIGHT = active.astronomical_night;
const QColor& NAUTICAL_TWILIGHT = active.nautical_twilight;
const QColor& EXPOSED = active.exposed;
const QColor& EXPOSED_EDGE = active.exposed_edge;

// These colours are the same in both modes.
const std::map<QString, QColor> LINE_COLOURS = {
    {QStringLiteral("Ha"), QColor(0xc8, 0x75, 0x84)},   {QStringLiteral("SII"), QColor(0xbd, 0x87, 0x90)},
    {QStringLiteral("OIII"), QColor(0x70, 0xae, 0xb2)}, {QStringLiteral("Hb"), QColor(0x83, 0x9f, 0xc6)},
    {QStringLiteral("RGB"), QColor(0x82, 0xa9, 0x98)},
};

// The match is exact, including case: "Ha" has its own colour while "ha" gets the accent. The
// result is a copy, so a fallback accent does not follow a later switch.
QColor line_colour(const QString& band) {
  const auto it = LINE_COLOURS.find(band);
  return it == LINE_COLOURS.end() ? ACCENT : it->second;
}

// Only the exact text "light" selects the light theme; "Light", an empty text or "system" all give
// "dark".
QString normalised_mode(const QString& mode) {
  return mode == QLatin1String("light") ? QStringLiteral("light") : QStringLiteral("dark");
}

QString active_mode() { return active.mode; }

void activate(const QString& mode) { bind(active, mode); }

// Opacity is dropped, so MOONLIGHT and WARNING give the same text. The indicator file names rely
// on the leading "#" and the six digits after it.
QString hex(const QColor& colour) { return colour.name(QColor::HexRgb).toLower(); }

// Needs the application object to exist, and measures its current font, so results can change when
// that font does.
int text_height(int pixel_size) {
  QFont font = QApplication::font();
  font.setPixelSize(pixel_size);
  return QFontMetrics(font).height();
}

// Each control height is the line height of its text plus a fixed spacing, so larger glyphs make
// the control taller instead of being cut off.
int control() { return text_height(FONT_BODY) + SPACE_MD; }
int control_compact() { return text_height(FONT_BODY) + SPACE_SM; }
int control_lead_compact() { return text_height(FONT_LEAD) + SPACE_SM; }
int pill() { return text_height(FONT_LABEL) + SPACE_XS; }
int badge() { return text_height(FONT_BODY) + SPACE_XS; }

QStringList interface_families(const QString& own_family) {
#if defined(__APPLE__)
  // Naming any other family on macOS would replace the system face.
  return {own_family};
#else
  // The order is the order of preference: the program's own family comes last and serves where
  // neither system family is installed.
  return {QStringLiteral("Segoe UI Variable Text"), QStringLiteral("Segoe UI"), own_family};
#endif
}

}  // namespace corvane::ui::theme
