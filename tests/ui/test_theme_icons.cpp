// Painted navigation and preference icons.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <cmath>
#include <map>
#include <set>

#include "ui/kit/states.hpp"
#include "ui/theme/icons.hpp"
#include "ui/theme/palette.hpp"
#include "ui/theme_support.hpp"
#include "util/error.hpp"

using namespace corvane;
namespace theme = corvane::ui::theme;
namespace icons = corvane::ui::icons;

namespace {

QImage image_of(const QIcon& icon, int size) {
  EXPECT_FALSE(icon.isNull());
  const QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(image.size(), QSize(size, size));
  return image;
}

// Stroke at a point of the drawing: some pixel touching it is mostly covered.
bool ink_at(const QImage& image, QPointF p) {
  int best = 0;
  for (int y = int(std::floor(p.y() - 0.5)); y <= int(std::floor(p.y() + 0.5)); ++y)
    for (int x = int(std::floor(p.x() - 0.5)); x <= int(std::floor(p.x() + 0.5)); ++x)
      if (image.rect().contains(x, y)) best = std::max(best, qAlpha(image.pixel(x, y)));
  return best > 128;
}

// Opaque pixels carry the drawing colour (antialiased edges only lose alpha; where two of them
// overlap, premultiplied rounding may move a channel by a step or two).
bool drawn_in(const QImage& image, const QColor& colour) {
  int opaque = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = image.pixel(x, y);
      if (qAlpha(pixel) < 250) continue;
      ++opaque;
      if (std::abs(qRed(pixel) - colour.red()) > 2 || std::abs(qGreen(pixel) - colour.green()) > 2 ||
          std::abs(qBlue(pixel) - colour.blue()) > 2)
        return false;
    }
  }
  return opaque > 0;
}

struct Glyph {
  const char* kind;
  std::vector<QPointF> ink;   // points on the drawing's strokes
  std::vector<QPoint> blank;  // pixels well away from every stroke
};

// Points taken from the shapes each glyph is made of, on the 18-unit canvas.
const Glyph GLYPHS[] = {
    {"overview", {{3, 5}, {15, 13}}, {{8, 8}}},
    {"projects", {{2.5, 10}, {11, 7}, {9, 14.5}}, {{8, 10}}},
    {"folders", {{2.5, 10}, {11, 7}, {9, 14.5}}, {{8, 10}}},
    {"nights", {{2.8, 8}, {11.8, 2.7}}, {{13, 9}}},
    {"safety", {{9, 2.2}, {9, 16.2}, {8.2, 11.1}}, {{9, 5}}},
    {"backups", {{9, 2.2}, {9, 16.2}, {8.2, 11.1}}, {{9, 5}}},
    {"filters", {{2.5, 4}, {11, 9}, {15.5, 14}}, {{14, 6}}},
    {"equipment", {{2.5, 5.5}, {15, 5.5}, {5, 12.5}}, {{8, 12}}},
    {"sites", {{9, 16}, {3.8, 6.9}, {9, 4.9}}, {{8, 11}}},
    {"review", {{2.5, 9}, {8, 11.5}, {12.8, 6.5}}, {{8, 5}}},
    {"calibration", {{9, 2.5}, {9, 15.5}, {9, 11.5}}, {{3, 5}, {9, 13}}},
    {"organise", {{2.5, 5.5}, {15.5, 12.5}, {9, 8.75}}, {{4, 12}}},
    {"quarantine", {{9, 12.8}, {9, 15}, {9, 2.5}}, {{3, 5}, {16, 4}}},
    {"hygiene", {{13.6, 2.4}, {8.6, 9}, {16, 9.6}}, {{4, 4}}},
    {"planner", {{3, 7}, {10.8, 3.5}, {9, 13}}, {{15, 2}, {3, 14}}},
    {"guide", {{2.5, 9}, {12, 6}, {6, 12}}, {{9, 4}}},
    {"talix-guide", {{2.5, 12.5}, {9, 4.5}, {12.6, 8.2}}, {{9, 14}}},
    {"settings", {{9, 1.5}, {6, 9}, {3, 9}, {16.5, 9}}, {{1, 1}, {8, 8}}},
    {"website", {{2.5, 9}, {9, 9}, {5.8, 9}}, {{16, 16}, {1, 1}}},
};

}  // namespace

class Icons : public test::ThemeTest {};

TEST_F(Icons, NavigationGlyphs) {
  theme::activate("dark");
  ASSERT_EQ(icons::navigation_kinds().size(), std::size(GLYPHS));
  std::map<QString, QImage> images;
  for (const Glyph& glyph : GLYPHS) {
    const QImage image = image_of(icons::navigation_icon(glyph.kind), icons::NAVIGATION_SIZE);
    for (const QPointF& p : glyph.ink) EXPECT_TRUE(ink_at(image, p)) << glyph.kind << " at " << p.x() << "," << p.y();
    for (const QPoint& p : glyph.blank)
      EXPECT_EQ(qAlpha(image.pixel(p)), 0) << glyph.kind << " at " << p.x() << "," << p.y();
    EXPECT_TRUE(drawn_in(image, theme::TEXT_MUTED)) << glyph.kind;
    images[glyph.kind] = image;
  }
  // Kinds that share a glyph draw the same picture; every other pair differs.
  EXPECT_EQ(images["projects"], images["folders"]);
  EXPECT_EQ(images["safety"], images["backups"]);
  for (auto a = images.begin(); a != images.end(); ++a) {
    for (auto b = std::next(a); b != images.end(); ++b) {
      const std::set<QString> pair = {a->first, b->first};
      if (pair == std::set<QString>{"projects", "folders"} || pair == std::set<QString>{"safety", "backups"}) continue;
      EXPECT_NE(a->second, b->second) << a->first.toStdString() << " and " << b->first.toStdString();
    }
  }
}

TEST_F(Icons, ColourComesFromTheCallOrThePaletteOfThatMoment) {
  theme::activate("dark");
  const QImage before = image_of(icons::navigation_icon("overview"), icons::NAVIGATION_SIZE);
  apply("light");
  const QImage after = image_of(icons::navigation_icon("overview"), icons::NAVIGATION_SIZE);
  EXPECT_TRUE(drawn_in(before, QColor("#94a1b1")));
  EXPECT_TRUE(drawn_in(after, QColor("#637286")));
  EXPECT_TRUE(drawn_in(image_of(icons::navigation_icon("overview", QColor("#ff0000")), 18), QColor("#ff0000")));
  EXPECT_TRUE(drawn_in(image_of(icons::preference_icon("light"), icons::PREFERENCE_SIZE), QColor("#1c2633")));
}

TEST_F(Icons, PreferenceGlyphs) {
  apply("dark");
  const int size = icons::PREFERENCE_SIZE;
  const QImage moon = image_of(icons::preference_icon("dark"), size);
  const QImage sun = image_of(icons::preference_icon("light"), size);
  EXPECT_TRUE(ink_at(moon, {4.2, 12.7}));
  EXPECT_EQ(qAlpha(moon.pixel(22, 14)), 0);
  EXPECT_TRUE(ink_at(sun, {14, 4}));
  EXPECT_TRUE(ink_at(sun, {9, 14}));
  EXPECT_EQ(qAlpha(sun.pixel(14, 14)), 0);  // the sun's disc is open

  // The language globe; "de" and "en" add a badge over its lower right, "system" does not.
  const QImage system = image_of(icons::preference_icon("system", QColor("#ff0000")), size);
  const QImage de = image_of(icons::preference_icon("de", QColor("#ff0000")), size);
  const QImage en = image_of(icons::preference_icon("en", QColor("#ff0000")), size);
  EXPECT_TRUE(ink_at(system, {3, 14}));
  EXPECT_TRUE(drawn_in(system, QColor("#ff0000")));
  const QRect badge(10, 14, 17, 12);
  int surface = 0;
  int text = 0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const QRgb a = system.pixel(x, y);
      if (!badge.contains(x, y)) {
        EXPECT_EQ(de.pixel(x, y), a) << x << "," << y;
        continue;
      }
      const QColor d(de.pixel(x, y));
      surface += qAlpha(de.pixel(x, y)) == 255 && d == theme::SURFACE;
      text += qAlpha(de.pixel(x, y)) == 255 && d == theme::TEXT;
    }
  }
  EXPECT_GT(surface, 60);  // the badge keeps the palette's colours whatever the caller asked for
  EXPECT_GT(text, 5);
  EXPECT_NE(de, en);
}

TEST_F(Icons, UnknownKindsFail) {
  theme::activate("dark");
  for (const char* kind : {"projets", "", "Overview", "dark"}) {
    try {
      icons::navigation_icon(kind);
      ADD_FAILURE() << "no error for " << kind;
    } catch (const ValueError& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("'") + kind + "'"), std::string::npos) << e.what();
    }
  }
  for (const char* kind : {"fr", "overview", "DE"}) EXPECT_THROW(icons::preference_icon(kind), ValueError) << kind;
}

// The symbols common fonts lack are drawn by a glyph label, in the colour the style sheet gives
// it; a font's empty box would read the same for every symbol, the drawings differ.
TEST_F(Icons, SymbolsTheFontsLackArePaintedByTheGlyphLabel) {
  theme::activate("dark");
  const QColor ink(0xd0, 0x40, 0x20);
  std::map<QString, QImage> drawn;
  for (const QString& symbol : {QStringLiteral("\U0001F52D"), QStringLiteral("\u29C9")}) {
    SCOPED_TRACE(symbol.toStdString());
    ASSERT_TRUE(icons::has_symbol(symbol));
    ui::kit::GlyphLabel label(symbol);
    label.setStyleSheet(QStringLiteral("QLabel { font-size: 28px; color: %1; }").arg(ink.name()));
    label.ensurePolished();
    label.resize(label.sizeHint());
    EXPECT_GE(label.sizeHint().width(), 28);
    EXPECT_EQ(label.text(), symbol);  // read and announced as the symbol
    QImage image(label.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    label.render(&image, {}, {}, QWidget::DrawChildren);
    EXPECT_TRUE(drawn_in(image, ink));
    drawn[symbol] = image;
  }
  EXPECT_NE(drawn.begin()->second, drawn.rbegin()->second);
  // Symbols the fonts have stay text.
  for (const QString& symbol : {QStringLiteral("\u2261"), QStringLiteral("\u21C9"), QStringLiteral("A")}) {
    EXPECT_FALSE(icons::has_symbol(symbol));
    QImage image(8, 8, QImage::Format_ARGB32);
    QPainter painter(&image);
    EXPECT_FALSE(icons::paint_symbol(painter, symbol, QRectF(0, 0, 8, 8), ink));
  }
}
