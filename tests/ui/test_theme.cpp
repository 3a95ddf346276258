// Palettes, theme application, indicator images, window chrome and the item-view check.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFontInfo>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <filesystem>
#include <set>
#include <vector>

#include "platform/paths.hpp"
#include "ui/theme/indicators.hpp"
#include "ui/theme/palette.hpp"
#include "ui/theme/stylesheet.hpp"
#include "ui/theme/theme.hpp"
#include "ui/theme/window_chrome.hpp"
#include "ui/theme_support.hpp"
#include "util/error.hpp"

using namespace corvane;
namespace theme = corvane::ui::theme;
namespace fs = std::filesystem;

namespace {

// Every palette and night-chart value, in a fixed order, as "#aarrggbb".
std::vector<QString> all_values() {
  // The order has to match DARK and LIGHT below entry by entry, 19 in each. The pointers lead to
  // the theme's globals, so a call reports whichever palette is active at that moment.
  const QColor* values[] = {&theme::BACKGROUND, &theme::SURFACE,     &theme::SURFACE_ALT, &theme::BORDER,
                            &theme::TEXT,       &theme::TEXT_MUTED,  &theme::ACCENT,      &theme::ACCENT_SOFT,
                            &theme::WARNING,    &theme::GOOD,        &theme::DANGER,      &theme::MARK_ON_ACCENT,
                            &theme::TARGET,     &theme::MOON,        &theme::MOONLIGHT,   &theme::ASTRONOMICAL_NIGHT,
                            &theme::NAUTICAL_TWILIGHT, &theme::EXPOSED, &theme::EXPOSED_EDGE};
  std::vector<QString> out;
  for (const QColor* c : values) out.push_back(c->name(QColor::HexArgb));
  return out;
}

// The alpha digits come first: "#28d8ab61" is the MOON colour at alpha 40 of 255. A change to an
// accent, warning or text colour also touches the night-chart entries that repeat it, such as
// TARGET, MOON and EXPOSED.
const std::vector<QString> DARK = {
    "#ff0f1319", "#ff161c24", "#ff1c242f", "#ff2a3543", "#ffedf1f7", "#ff94a1b1", "#ff76a5f5",
    "#ff1d2b41", "#ffd8ab61", "#ff58c48b", "#ffdc7878", "#ff0f1319",
    // TARGET, MOON, MOONLIGHT, ASTRONOMICAL_NIGHT, NAUTICAL_TWILIGHT, EXPOSED, EXPOSED_EDGE
    "#ff76a5f5", "#ffd8ab61", "#28d8ab61", "#ff080a0e", "#ff0f1319", "#5aedf1f7", "#c8edf1f7"};
const std::vector<QString> LIGHT = {
    "#fff4f6f9", "#ffffffff", "#ffedf1f6", "#ffd5dde8", "#ff1c2633", "#ff637286", "#ff376fc4",
    "#ffe4edfb", "#ff9b681a", "#ff23835b", "#ffb84c4c", "#ffffffff",
    "#ff376fc4", "#ff9b681a", "#289b681a", "#ffaebfd8", "#ffd7e1f0", "#5a1c2633", "#c81c2633"};

// A folder that does not exist counts as empty, and a set makes comparisons independent of the
// order in which the directory is read.
std::set<std::string> files_in(const fs::path& folder) {
  std::set<std::string> names;
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

}  // namespace

// The suite takes its name from the fixture class, so this empty subclass gives the tests their
// own suite while keeping the set-up of ThemeTest.
class Palette : public test::ThemeTest {};

TEST_F(Palette, ModeChoosesTheTable) {
  // Only the exact string "light" selects the light table. The match is case-sensitive, so "Light"
  // ends up dark just like an empty or unknown mode.
  const std::pair<QString, const std::vector<QString>*> cases[] = {
      {"light", &LIGHT}, {"dark", &DARK}, {"", &DARK}, {"blue", &DARK}, {"Light", &DARK}};
  for (const auto& [mode, expected] : cases) {
    theme::activate(mode);
    EXPECT_EQ(all_values(), *expected) << mode.toStdString();
    EXPECT_EQ(theme::active_mode(), expected == &LIGHT ? "light" : "dark");
  }
}

TEST_F(Palette, SwitchingBackRestoresTheFirstValuesExactly) {
  theme::activate("dark");
  const auto first = all_values();
  theme::activate("light");
  // Without this check the test would also pass if activate() changed nothing at all.
  EXPECT_NE(all_values(), first);
  theme::activate("dark");
  EXPECT_EQ(all_values(), first);
}

TEST_F(Palette, UnlistedBandsTakeTheActiveAccent) {
  theme::activate("light");
  EXPECT_EQ(theme::hex(theme::line_colour("Ha")), "#c87584");
  EXPECT_EQ(theme::hex(theme::line_colour("RGB")), "#82a998");
  // "L" has no colour of its own and is looked up at call time, so the same call gives a different
  // result after a mode switch, while "Ha" and "RGB" have listed colours.
  EXPECT_EQ(theme::line_colour("L"), QColor("#376fc4"));
  theme::activate("dark");
  EXPECT_EQ(theme::line_colour("L"), QColor("#76a5f5"));
}

class Apply : public test::ThemeTest {};

TEST_F(Apply, InstallsFontPaletteAndSheetForTheMode) {
  apply("light");
  const QFont font = QApplication::font();
  EXPECT_EQ(font.pixelSize(), theme::FONT_BODY);
  // Only the first two faces are fixed by name; what follows them depends on the system, so just
  // its presence is required.
  ASSERT_GE(font.families().size(), 3);
  EXPECT_EQ(font.families().mid(0, 2), QStringList({"Segoe UI Variable Text", "Segoe UI"}));
  const QPalette p = QApplication::palette();
  EXPECT_EQ(p.color(QPalette::Active, QPalette::Window), QColor("#f4f6f9"));
  EXPECT_EQ(p.color(QPalette::Inactive, QPalette::Base), QColor("#ffffff"));
  // Highlighted text has the window background's colour, not the pure white of MARK_ON_ACCENT.
  // Placeholder text and disabled button text both use the muted text colour.
  EXPECT_EQ(p.color(QPalette::Active, QPalette::HighlightedText), QColor("#f4f6f9"));
  EXPECT_EQ(p.color(QPalette::Active, QPalette::PlaceholderText), QColor("#637286"));
  EXPECT_EQ(p.color(QPalette::Disabled, QPalette::ButtonText), QColor("#637286"));
  EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Base), QColor("#ffffff"));
  EXPECT_TRUE(test::application().styleSheet().contains("#376fc4"));
}

TEST_F(Apply, UnknownModeInstallsExactlyTheDarkTheme) {
  apply("dark");
  const QString sheet = test::application().styleSheet();
  const QPalette palette = QApplication::palette();
  const QFont font = QApplication::font();
  // Going through the light theme first forces the unknown mode to replace the sheet, palette and
  // font; otherwise the dark state left from above could pass unnoticed.
  apply("light");
  apply("blue");
  EXPECT_EQ(test::application().styleSheet(), sheet);
  EXPECT_EQ(QApplication::palette(), palette);
  // Re-applying keeps the interface face list stable instead of losing the system face.
  EXPECT_EQ(QApplication::font().families(), font.families());
  EXPECT_EQ(theme::active_mode(), "dark");
}

TEST_F(Apply, ControlHeightsFollowTheMeasuredFont) {
  apply("dark");
  // The heights come from the measured line height rather than from constants, so the expected
  // values are built from the same measurement and hold on systems with different fonts.
  const int line = theme::text_height(theme::FONT_BODY);
  EXPECT_GT(line, theme::FONT_BODY - 1);
  EXPECT_EQ(theme::control(), line + theme::SPACE_MD);
  EXPECT_EQ(theme::badge(), line + theme::SPACE_XS);
  EXPECT_GT(theme::text_height(theme::FONT_DISPLAY), line);
  EXPECT_TRUE(test::application().styleSheet().contains(
      QString("min-height: %1px").arg(theme::control())));
}

TEST_F(Apply, InstallsTheItemViewCheckStyle) {
  apply("dark");
  QImage image(20, 20, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QStyleOptionViewItem option;
  option.rect = QRect(0, 0, 20, 20);
  option.state = QStyle::State_Enabled | QStyle::State_On;
  QPainter painter(&image);
  // Drawing goes through the application's style instead of calling the check painter directly, so
  // this proves that apply() installed it. The white start colour cannot be mistaken for the
  // accent.
  QApplication::style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &option, &painter);
  painter.end();
  EXPECT_EQ(test::rgb_at(image, 16, 15), QColor("#76a5f5"));
}

class IndicatorImages : public test::ThemeTest {
 protected:
  fs::path ui_dir() const { return data_dir() / "ui"; }
};

TEST_F(IndicatorImages, EachColourIsWrittenOnceAtBothSizes) {
  apply("dark");
  // One theme gives eight files: four shapes at two sizes. Arrows carry the muted text colour in
  // their names and marks carry MARK_ON_ACCENT, so images of the two themes never share a file and
  // 16 exist after both.
  const std::set<std::string> dark = {
      "arrow-up-94a1b1.png", "arrow-up-94a1b1@2x.png", "arrow-down-94a1b1.png", "arrow-down-94a1b1@2x.png",
      "check-mark-0f1319.png", "check-mark-0f1319@2x.png", "radio-mark-0f1319.png", "radio-mark-0f1319@2x.png"};
  EXPECT_EQ(files_in(ui_dir()), dark);

  apply("light");
  std::set<std::string> both = dark;
  for (const char* name : {"arrow-up-637286.png", "arrow-up-637286@2x.png", "arrow-down-637286.png",
                           "arrow-down-637286@2x.png", "check-mark-ffffff.png", "check-mark-ffffff@2x.png",
                           "radio-mark-ffffff.png", "radio-mark-ffffff@2x.png"})
    both.insert(name);
  EXPECT_EQ(files_in(ui_dir()), both);

  // Existing files are never rewritten, whatever they hold.
  for (const auto& name : both) test::write_file(ui_dir() / name, "kept");
  apply("dark");
  EXPECT_EQ(files_in(ui_dir()), both);
  for (const auto& name : both) EXPECT_EQ(test::read_file(ui_dir() / name), "kept") << name;

  // With only the double-size file missing, just that one may be drawn again; its normal-size
  // partner has to keep the marker text.
  fs::remove(ui_dir() / "check-mark-0f1319@2x.png");
  apply("dark");
  for (const auto& name : both) {
    if (name == "check-mark-0f1319@2x.png") continue;
    EXPECT_EQ(test::read_file(ui_dir() / name), "kept") << name;
  }
  const QImage twin(QString::fromStdString((ui_dir() / "check-mark-0f1319@2x.png").string()));
  // The double-size image is twice the 14-pixel base size in each direction.
  EXPECT_EQ(twin.size(), QSize(28, 28));
}

TEST_F(IndicatorImages, PathsAndShapes) {
  theme::activate("dark");
  // Only the palette has been activated in this test, no sheet applied, and yet the images behind
  // the returned paths must be readable right away.
  const auto [up, down] = theme::stepper_arrows();
  const auto [check, radio] = theme::indicator_marks();
  const QString folder = QString::fromStdString(ui_dir().string());
  EXPECT_EQ(up, folder + "/arrow-up-94a1b1.png");
  EXPECT_EQ(down, folder + "/arrow-down-94a1b1.png");
  EXPECT_EQ(check, folder + "/check-mark-0f1319.png");
  EXPECT_EQ(radio, folder + "/radio-mark-0f1319.png");

  const QImage up_image = QImage(up).convertToFormat(QImage::Format_ARGB32);
  const QImage down_image = QImage(down).convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(up_image.size(), QSize(14, 14));
  // The up arrow is wide at the bottom, the down arrow at the top; nothing outside the triangle.
  EXPECT_EQ(up_image.pixel(7, 8), QColor("#94a1b1").rgba());
  EXPECT_EQ(qAlpha(up_image.pixel(4, 5)), 0);
  EXPECT_EQ(down_image.pixel(7, 5), QColor("#94a1b1").rgba());
  EXPECT_EQ(qAlpha(down_image.pixel(4, 8)), 0);
  EXPECT_EQ(qAlpha(up_image.pixel(0, 0)), 0);
  const QImage up_twin = QImage(folder + "/arrow-up-94a1b1@2x.png").convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(up_twin.size(), QSize(28, 28));
  // Pixel (14, 17) belongs to the 2 by 2 block that corresponds to (7, 8) in the normal-size
  // image.
  EXPECT_EQ(up_twin.pixel(14, 17), QColor("#94a1b1").rgba());

  const QImage radio_image = QImage(radio).convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(radio_image.pixel(7, 7), QColor("#0f1319").rgba());
  EXPECT_EQ(qAlpha(radio_image.pixel(2, 2)), 0);
  const QImage check_image = QImage(check).convertToFormat(QImage::Format_ARGB32);
  // The corner may be softened by antialiasing. Building a QColor from the pixel drops its alpha,
  // so the colour is compared here and the opacity separately below, with some tolerance.
  EXPECT_EQ(QColor(check_image.pixel(6, 10)).name(), "#0f1319");  // the tick's lowest corner
  EXPECT_GT(qAlpha(check_image.pixel(6, 10)), 200);
  EXPECT_EQ(qAlpha(check_image.pixel(10, 10)), 0);
}

TEST_F(IndicatorImages, UnwritableFolderLeavesTheSheetWorking) {
  // A data folder below a regular file cannot be created, not even by root.
  test::write_file(root() / "blocker", "x");
  // Creating the image folder has to fail here. The failure must stay inside apply(), which still
  // has to install a complete sheet.
  paths::set_data_dir(root() / "blocker" / "profile");
  EXPECT_NO_THROW(apply("dark"));
  EXPECT_TRUE(test::application().styleSheet().contains("QPushButton[component=\"primary-action\"]"));
}

TEST_F(IndicatorImages, HostileFolderNamesKeepTheSheetParsable) {
  // Quotes, braces, semicolons, parentheses and percent signs all have a meaning in a style sheet
  // or a URL, so an unescaped path would end a rule early or point to another file.
  const fs::path profile = root() / "data folder ;\"'}{ (x) é%_#?";
  paths::set_data_dir(profile);
  // The collector has to exist before apply(), or complaints made while the sheet is parsed would
  // be missed.
  test::WarningCollector warnings;
  apply("dark");
  QCheckBox box("x");
  box.setChecked(true);
  box.resize(80, 30);
  const QImage image = test::render(box);
  EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join("\n").toStdString();
  EXPECT_TRUE(fs::exists(profile / "ui" / "check-mark-0f1319.png"));
  // The mark is drawn on the accent fill of the indicator.
  int mark = 0;
  // Only the first 24 columns are scanned, where the indicator sits to the left of the caption.
  int accent = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < 24; ++x) {
      const QColor c = test::rgb_at(image, x, y);
      if (c == QColor("#0f1319")) ++mark;
      if (c == QColor("#76a5f5")) ++accent;
    }
  }
  EXPECT_GT(accent, 50);
  EXPECT_GT(mark, 3);
}

class WindowChrome : public test::ThemeTest {};

TEST_F(WindowChrome, OtherSystemsAskNothingAndCreateNoNativeWindow) {
  QWidget window;
  EXPECT_FALSE(theme::apply_window_chrome(window, "dark"));
  EXPECT_FALSE(theme::apply_window_chrome(window, "light"));
  // Asking for winId() would itself create the native window, so the test reads the attribute and
  // internalWinId(), which only report the present state.
  EXPECT_FALSE(window.testAttribute(Qt::WA_WState_Created));
  EXPECT_EQ(window.internalWinId(), 0u);
}

TEST_F(WindowChrome, CaptionRequestTriesTheNewerAttributeFirst) {
  struct Case {
    QString mode;
    std::vector<long> answers;  // per call; an answer of -2 throws
    bool result;
    std::vector<unsigned> attributes;
    int value;
  };
  // An answer of 0 means success and ends the attempts. With {-1, 0} the call for 20 fails, the
  // one for 19 succeeds and the result is true; with {-1, -1} both fail and the result is false.
  // An exception counts as a failed attempt, and the value stays the same across attempts.
  const Case cases[] = {
      {"dark", {0}, true, {20}, 1},
      {"blue", {0}, true, {20}, 1},
      {"light", {0}, true, {20}, 0},
      {"dark", {-1, 0}, true, {20, 19}, 1},
      {"dark", {-1, -1}, false, {20, 19}, 1},
      {"light", {-2, 0}, true, {20, 19}, 0},
  };
  for (const Case& c : cases) {
    std::vector<unsigned> attributes;
    std::vector<int> values;
    theme::chrome::SetAttribute call = [&](quintptr handle, unsigned attribute, const void* value,
                                           unsigned size) -> long {
      EXPECT_EQ(handle, quintptr(42));
      EXPECT_EQ(size, 4u);
      // The attribute is recorded before the answer is looked up, so a call beyond the listed
      // answers still lengthens the list and fails the comparison below, while at() prevents a
      // read past the end.
      attributes.push_back(attribute);
      values.push_back(*static_cast<const int*>(value));
      const long answer = c.answers.at(attributes.size() - 1);
      if (answer == -2) throw RuntimeError("call failed");
      return answer;
    };
    EXPECT_EQ(theme::chrome::request_caption(42, c.mode, call), c.result) << c.mode.toStdString();
    EXPECT_EQ(attributes, c.attributes);
    for (int v : values) EXPECT_EQ(v, c.value);
  }
  // An empty function has to be noticed before the call, since invoking it would throw
  // std::bad_function_call.
  EXPECT_FALSE(theme::chrome::request_caption(42, "dark", {}));
}

class ItemViewCheck : public test::ThemeTest {
 protected:
  // Paints one check into a 20 by 20 image. The magenta backdrop marks pixels that were never
  // touched, and the Base colour occurs in neither palette, so finding it proves that the fill
  // comes from the option and not from the theme.
  QImage draw(QStyle::State state, QRect rect = QRect(0, 0, 20, 20)) {
    QImage image(20, 20, QImage::Format_ARGB32);
    image.fill(QColor("#ff00ff"));
    QStyleOptionViewItem option;
    option.rect = rect;
    option.state = state;
    option.palette.setColor(QPalette::Base, QColor("#123456"));
    QPainter painter(&image);
    theme::paint_item_view_check(option, painter);
    return image;
  }
  static int count(const QImage& image, const QColor& colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += test::rgb_at(image, x, y) == colour;
    return n;
  }
};

TEST_F(ItemViewCheck, CheckedEnabledShowsTheAccentBoxWithTick) {
  theme::activate("dark");
  // A one-pixel inset turns the 20-pixel rectangle into an 18-pixel box, so the tick's middle
  // point falls at 1 + int(7.92) = 8 across and 1 + int(13.32) = 14 down.
  const QImage image = draw(QStyle::State_Enabled | QStyle::State_On);
  EXPECT_EQ(test::rgb_at(image, 16, 15), QColor("#76a5f5"));  // inside the box, off the tick
  EXPECT_EQ(test::rgb_at(image, 0, 0), QColor("#ff00ff"));    // the 1-pixel inset stays untouched
  // The tick passes its middle point (0.44 w, 0.74 h) of the inset box.
  EXPECT_EQ(test::rgb_at(image, 1 + int(0.44 * 18), 1 + int(0.74 * 18)), QColor("#0f1319"));
  EXPECT_GT(count(image, QColor("#0f1319")), 10);
}

TEST_F(ItemViewCheck, DisabledOrUncheckedShowsAnEmptyBox) {
  theme::activate("dark");
  const QColor muted("#94a1b1");
  const QColor border("#2a3543");
  struct Case {
    QStyle::State state;
    QColor frame;
    QColor not_frame;
  };
  // The enabled flag picks the frame: muted for enabled rows, border colour for disabled ones.
  // Being checked does not bring a tick on a disabled row, and a partly checked item looks the
  // same as an unchecked one.
  const Case cases[] = {
      {QStyle::State_On, border, muted},                                      // checked, disabled row
      {QStyle::State_Enabled | QStyle::State_Off, muted, border},             // unchecked
      {QStyle::State_Enabled | QStyle::State_NoChange, muted, border},        // partly checked
  };
  // Sums the differences of the three channels. Blended edge pixels may be off by rounding, so the
  // frame is judged by which candidate is nearer instead of by equality.
  const auto distance = [](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
  };
  for (const Case& c : cases) {
    const QImage image = draw(c.state);
    EXPECT_EQ(test::rgb_at(image, 10, 10), QColor("#123456"));  // the option's own Base colour
    EXPECT_EQ(count(image, QColor("#0f1319")), 0);               // no tick
    EXPECT_EQ(count(image, QColor("#76a5f5")), 0);
    // The 1-pixel frame straddles the inset box's left edge: its inner half shares pixel 1
    // with the fill.
    const auto over_fill = [](const QColor& pen) {
      const QColor fill("#123456");
      return QColor((pen.red() + fill.red()) / 2, (pen.green() + fill.green()) / 2, (pen.blue() + fill.blue()) / 2);
    };
    // Over the fill (18, 52, 86) the muted pen averages to (83, 106, 131) and the border pen to
    // (30, 52, 76). They lie 162 apart, which leaves ample room to tell them from each other.
    const QColor edge = test::rgb_at(image, 1, 10);
    EXPECT_LT(distance(edge, over_fill(c.frame)), distance(edge, over_fill(c.not_frame)));
  }
}

TEST_F(ItemViewCheck, TinyRectanglesDrawNothing) {
  // The inset takes one pixel from each side, so a side of 2 leaves nothing to draw and all 400
  // pixels of the image keep the backdrop. A side of 3 leaves one pixel and is the smallest that
  // draws.
  for (const QRect rect : {QRect(0, 0, 2, 20), QRect(0, 0, 20, 2), QRect(0, 0, 1, 1)}) {
    const QImage image = draw(QStyle::State_Enabled | QStyle::State_On, rect);
    EXPECT_EQ(count(image, QColor("#ff00ff")), 400);
  }
  const QImage smallest = draw(QStyle::State_Enabled | QStyle::State_On, QRect(0, 0, 3, 3));
  EXPECT_LT(count(smallest, QColor("#ff00ff")), 400);
}
