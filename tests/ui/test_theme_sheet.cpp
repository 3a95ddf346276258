// The application style sheet: its sections and their order, and the looks that style properties
// and object names resolve to once the sheet is installed (read back from polished and rendered
// widgets).

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdlib>

#include "ui/theme/palette.hpp"
#include "ui/theme/stylesheet.hpp"
#include "ui/theme_support.hpp"

using namespace corvane;
namespace theme = corvane::ui::theme;

namespace {

// Polishing resolves the application sheet into the widget's palette, so the colour can be read
// without showing the widget. ensurePolished() does nothing on a widget that is already polished,
// so a property set after the first call does not change the answer until the caller repolishes.
QColor text_colour(QWidget& widget) {
  widget.ensurePolished();
  return widget.palette().color(QPalette::Active, widget.foregroundRole());
}

// Names are wrapped in QByteArray so that they compare by content; comparing the char pointers
// would depend on where the literals are stored. Names the class does not declare become dynamic
// properties, which the sheet's attribute selectors can match. Call this before the first polish,
// or the selectors will not see the values.
void set_properties(QObject& object, std::initializer_list<std::pair<const char*, QVariant>> properties) {
  for (const auto& [name, value] : properties) {
    if (QByteArray(name) == "objectName")
      object.setObjectName(value.toString());
    else
      object.setProperty(name, value);
  }
}

}  // namespace

class Sheet : public test::ThemeTest {};

// The sheet must be the plain concatenation of the sections, with nothing between them, and
// apply() must have installed that same text on the application. Since later rules win ties in a
// style sheet, moving a section changes the looks.
TEST_F(Sheet, FourSectionsInOrder) {
  apply("dark");
  const auto sections = theme::style_sheet_sections();
  const QString sheet = theme::style_sheet();
  EXPECT_EQ(sheet, sections[0] + sections[1] + sections[2] + sections[3]);
  EXPECT_EQ(test::application().styleSheet(), sheet);

  // Rules that belong to one section only.
  const std::pair<int, const char*> markers[] = {
      {0, "QMainWindow::separator {"},
      {0, "QPushButton {"},
      {0, "QTreeWidget#mainNavigation {"},
      {0, "QWidget#fieldPreview {"},
      {1, "QPushButton[component=\"primary-action\"] {"},
      {1, "QLabel[chip] {"},
      {1, "QCheckBox::indicator:disabled, QRadioButton::indicator:disabled {"},
      {2, "QPushButton:focus, QToolButton:focus,"},
      {2, "QTableView:focus {"},
      {3, "QScrollBar:vertical {"},
      {3, "QToolTip {"},
  };
  // Checking all four sections for each marker proves both that the rule is present where it
  // belongs and that it was not repeated elsewhere. The primary action marker, for instance, must
  // be found for i = 1 and be absent for 0, 2 and 3.
  for (const auto& [section, rule] : markers) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(sections[i].contains(rule), i == section) << rule << " in section " << i;
  }
  EXPECT_GT(sheet.indexOf("QToolTip {"), sheet.lastIndexOf("QScrollBar"));
  // The pattern finds the last line that opens a block. Its match starts at the preceding newline,
  // hence the + 1 to reach the selector. Equality means that the first mention of the tooltip rule
  // is also the last rule of the sheet.
  EXPECT_EQ(sheet.indexOf("QToolTip {"), sheet.lastIndexOf(QRegularExpression("\n[^\n]+\\{")) + 1);
}

TEST_F(Sheet, ValuesAreWrittenOut) {
  apply("light");
  const QString sheet = theme::style_sheet();
  // Qt's style sheet syntax has neither variables nor colour functions, so placeholders and
  // lighter() or darker() calls must have been replaced by plain values before the sheet is
  // installed.
  EXPECT_FALSE(sheet.contains('$'));
  EXPECT_FALSE(sheet.contains("lighter(") || sheet.contains("darker("));
  // Colour values follow a colon or a blank; object names follow their type name.
  for (auto it = QRegularExpression("(?<=[:\\s])#\\w+").globalMatch(sheet); it.hasNext();) {
    // The capture takes the whole word after the hash, so a short form such as #fff, an
    // eight-digit value or upper-case digits all fail the six-digit test. The lookbehind skips
    // QLabel#workflowNumber, where a letter precedes the hash.
    const QString colour = it.next().captured();
    EXPECT_TRUE(QRegularExpression("^#[0-9a-f]{6}$").match(colour).hasMatch()) << colour.toStdString();
  }
  EXPECT_TRUE(sheet.contains("QPushButton[component=\"primary-action\"] { background: #376fc4; color: #f4f6f9;"));
  // The hover fill is derived from the normal one: lighter(110) raises the brightness by a tenth.
  // The expected value is computed here with the same QColor call, so rounding cannot make the two
  // differ.
  EXPECT_TRUE(sheet.contains("QPushButton[component=\"primary-action\"]:hover { background: " +
                             theme::hex(QColor("#376fc4").lighter(110)) + "; }"));
  EXPECT_TRUE(sheet.contains("QScrollBar::handle:vertical:hover { background: " +
                             theme::hex(QColor("#637286").darker(135)) + "; }"));
  EXPECT_TRUE(sheet.contains(QString("QLabel#workflowNumber { border: 1px solid #d5dde8; border-radius: 10px; "
                                     "min-width: %1px;")
                                 .arg(theme::badge())));
  // Images as url() of the 14-pixel files of the light palette.
  EXPECT_TRUE(sheet.contains(QString("image: url(\"%1/check-mark-ffffff.png\")")
                                 .arg(QString::fromStdString((data_dir() / "ui").string()))));
  // File names carry the colour without its hash, here the same 637286 that the scroll bar
  // handle's hover colour is derived from.
  EXPECT_TRUE(sheet.contains("arrow-up-637286.png"));
}

// When selectors are equally specific, the later rule wins. These pairs can match the same widget
// with equal weight, so their position in the text alone decides the look, and sorting or
// regrouping rules would change it without any error.
TEST_F(Sheet, OrderThatDecidesBetweenEqualRules) {
  apply("dark");
  const QString roles = theme::style_sheet_sections()[1];
  // A missing rule gives -1, which would pass as the smaller side of EXPECT_LT, so the lambda
  // reports it itself. It uses EXPECT because gtest's ASSERT macros cannot be used in a function
  // that returns a value.
  const auto at = [&](const QString& rule) {
    const auto i = roles.indexOf(rule);
    EXPECT_GE(i, 0) << rule.toStdString();
    return i;
  };
  // A frame with both properties takes the general card look; the first case of PanelsAndCards
  // shows the result in pixels.
  EXPECT_LT(at("QFrame[component=\"planner-window-card\"]"), at("QFrame[card=\"true\"]"));
  EXPECT_LT(at("QFrame[card=\"plain\"]"), at("QFrame[component=\"backup-hero\"] {"));
  const auto first_tone = at("QLabel[tone=\"muted\"]");
  const auto blocker = at("QLabel[role=\"blocker\"]");
  // Roles come before tones so that a tone can recolour any of them: a caption with tone "good"
  // keeps its size but turns to the good colour. The blocker role stands after the tones, so its
  // own colour survives whatever tone is set.
  for (const char* role : {"eyebrow", "help", "muted", "caption", "label", "body", "strong", "lead", "title",
                           "headline", "display"})
    EXPECT_LT(at(QString("QLabel[role=\"%1\"]").arg(role)), first_tone) << role;
  for (const char* tone : {"muted", "accent", "good", "warning", "danger"})
    EXPECT_LT(at(QString("QLabel[tone=\"%1\"]").arg(tone)), blocker) << tone;
  // Both selectors match a box that is checked and disabled. With the disabled rule last, such a
  // box loses the accent fill.
  EXPECT_LT(at("QCheckBox::indicator:checked {"), at("QCheckBox::indicator:disabled"));
  const QString focus = theme::style_sheet_sections()[2];
  // Type selectors also match subclasses, so a focused table matches both rules and the more
  // specific view type has to come later to have its say.
  EXPECT_LT(focus.indexOf("QAbstractItemView:focus"), focus.indexOf("QTableView:focus"));
}

TEST_F(Sheet, PrimaryActionFollowsTheActiveTheme) {
  for (const auto& [mode, fill, text] :
       {std::tuple{"dark", "#76a5f5", "#0f1319"}, std::tuple{"light", "#376fc4", "#f4f6f9"}}) {
    apply(mode);
    QPushButton button("Run");
    button.setProperty("component", "primary-action");
    button.resize(120, 40);
    const QImage image = test::render(button);
    // Three rows below the top edge at mid-width lies inside the fill but above the caption, so
    // neither frame nor text can be sampled by mistake.
    EXPECT_EQ(test::rgb_at(image, 60, 3), QColor(fill)) << mode;
    EXPECT_EQ(button.palette().color(QPalette::Active, QPalette::ButtonText), QColor(text)) << mode;
  }
}

TEST_F(Sheet, PlainPushButtons) {
  apply("dark");
  QPushButton button("Open");
  button.resize(120, 40);
  QImage image = test::render(button);
  EXPECT_EQ(test::rgb_at(image, 60, 0), theme::BORDER);
  EXPECT_EQ(test::rgb_at(image, 60, 4), theme::SURFACE_ALT);
  button.setEnabled(false);
  image = test::render(button);
  // Row 4 is sampled again after disabling, because the fill changes as well as the text.
  EXPECT_EQ(test::rgb_at(image, 60, 4), theme::SURFACE);
  // Names are compared instead of QColor objects. darker() works on 16-bit channels, while the
  // sheet passes the colour on as eight-bit hex, so two colours with the same name may still be
  // unequal as objects.
  EXPECT_EQ(button.palette().color(QPalette::Disabled, QPalette::ButtonText).name(),
            theme::TEXT_MUTED.darker(125).name());
}

TEST_F(Sheet, DisabledQuietActionsLookDisabled) {
  for (const char* mode : {"dark", "light"}) {
    apply(mode);
    QPushButton button("Undo");
    button.setProperty("component", "quiet-action");
    button.resize(120, 40);
    // The image is dropped; rendering serves to bring the button's palette up to date with its
    // current state before it is read, both here and after disabling.
    test::render(button);
    const QColor active = button.palette().color(QPalette::Active, QPalette::ButtonText);
    button.setEnabled(false);
    test::render(button);
    const QColor disabled = button.palette().color(QPalette::Disabled, QPalette::ButtonText);
    EXPECT_EQ(active, theme::TEXT_MUTED) << mode;
    EXPECT_NE(disabled, active) << mode;
    // Fainter: nearer the background than the enabled text is.
    const auto distance = [](const QColor& a, const QColor& b) {
      // Sum of the channel differences: two greys 20 steps apart are 60 apart. Comparing distances
      // lets the same check work in both modes, where fading means getting darker in one and
      // lighter in the other.
      return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    EXPECT_LT(distance(disabled, theme::BACKGROUND), distance(active, theme::BACKGROUND)) << mode;
  }
}

TEST_F(Sheet, DestructiveButtonsShowTheDangerColourWhileTheyCanBePressed) {
  apply("dark");
  QPushButton button("Delete");
  button.setProperty("tone", "danger");
  button.resize(120, 40);
  EXPECT_EQ(test::rgb_at(test::render(button), 60, 0), theme::DANGER);
  EXPECT_EQ(button.palette().color(QPalette::Active, QPalette::ButtonText), theme::DANGER);
  // Disabling must return the frame to the plain border colour, so the danger look is bound to the
  // enabled state and not to the property alone.
  button.setEnabled(false);
  EXPECT_EQ(test::rgb_at(test::render(button), 60, 0), theme::BORDER);
}

TEST_F(Sheet, ComboBoxDropDownUsesThePaletteArrow) {
  apply("light");
  QComboBox combo;
  combo.addItems({"All frames"});
  combo.resize(160, 34);
  const QImage image = test::render(combo);
  int arrow = 0;
  int dark = 0;
  for (int y = 2; y < image.height() - 2; ++y) {
    // Scans columns 138 to 157 of the 160, leaving out the two outermost pixels on each side as
    // frame. The item text starts at the left and stays outside this strip.
    for (int x = image.width() - 22; x < image.width() - 2; ++x) {
      const QColor pixel = test::rgb_at(image, x, y);
      arrow += pixel == theme::TEXT_MUTED;
      // The light palette's muted colour #637286 has a grey value of 111, well above 80, so the
      // palette arrow is not counted as dark, whereas a black arrow drawn by the base style would
      // be.
      dark += qGray(pixel.rgb()) < 80;
    }
  }
  // Only exact matches count, and smoothed edge pixels are blends, so the threshold asks for a few
  // solid pixels and not for the full arrow shape.
  EXPECT_GT(arrow, 4);
  EXPECT_EQ(dark, 0);
}

TEST_F(Sheet, LabelRolesAndTones) {
  apply("dark");
  struct Case {
    // An initializer_list does not own its elements. The arrays behind these lists live as long as
    // the local array of cases they initialise, so a Case must not be copied out to something that
    // outlives it.
    std::initializer_list<std::pair<const char*, QVariant>> properties;
    QColor colour;
    int pixels;
    int weight;
  };
  // Expected values combine several rules: size and weight come from the role while the tone sets
  // the colour, except for the blocker. An unknown role falls back to the body look, and the
  // object name of the empty state glyph outranks its title role, since an id selector is more
  // specific than an attribute.
  const Case cases[] = {
      {{{"role", "caption"}, {"tone", "good"}}, theme::GOOD, theme::FONT_CAPTION, QFont::Normal},
      {{{"role", "blocker"}, {"tone", "good"}}, theme::WARNING, theme::FONT_LABEL, QFont::Normal},
      {{{"role", "caption"}}, theme::TEXT_MUTED, theme::FONT_CAPTION, QFont::Normal},
      {{{"role", "lead"}}, theme::TEXT, theme::FONT_LEAD, QFont::DemiBold},
      {{{"role", "display"}, {"tone", "accent"}}, theme::ACCENT, theme::FONT_DISPLAY, QFont::DemiBold},
      {{{"tone", "danger"}}, theme::DANGER, theme::FONT_BODY, QFont::Normal},
      {{{"role", "shout"}}, theme::TEXT, theme::FONT_BODY, QFont::Normal},  // outside the vocabulary
      {{{"chip", "warning"}}, theme::WARNING, theme::FONT_CAPTION, QFont::DemiBold},
      {{{"techniqueTone", "ha"}}, QColor("#d94f55"), theme::FONT_BODY, QFont::Normal},
      {{{"component", "session-status"}}, theme::DANGER, theme::FONT_BODY, QFont::DemiBold},
      {{{"component", "session-status"}, {"complete", true}}, theme::GOOD, theme::FONT_BODY, QFont::DemiBold},
      {{{"component", "calibration-pill"}, {"state", "short"}}, theme::WARNING, theme::FONT_CAPTION, QFont::Normal},
      {{{"component", "calibration-pill"}, {"state", "not-needed"}}, theme::TEXT_MUTED, theme::FONT_CAPTION,
       QFont::Normal},
      {{{"objectName", "nightWindowLine"}, {"line", "Ha"}}, QColor("#d98a98"), theme::FONT_BODY, QFont::DemiBold},
      {{{"objectName", "nightWindowLine"}, {"line", "RGB"}}, theme::TEXT, theme::FONT_BODY, QFont::DemiBold},
      {{{"objectName", "emptyStateGlyph"}, {"role", "title"}}, theme::BORDER, theme::FONT_DISPLAY, QFont::DemiBold},
  };
  int row = 0;
  for (const Case& c : cases) {
    QLabel label("Label");
    set_properties(label, c.properties);
    // This must run before the font checks, as text_colour() is what polishes the label and so
    // gives it the sheet's font.
    EXPECT_EQ(text_colour(label), c.colour) << "case " << row;
    EXPECT_EQ(label.font().pixelSize(), c.pixels) << "case " << row;
    EXPECT_EQ(label.font().weight(), c.weight) << "case " << row;
    ++row;
  }
}

TEST_F(Sheet, ChipsAndTagsDrawTheirToneFrames) {
  apply("light");
  const std::pair<const char*, QColor> chips[] = {{"neutral", theme::BORDER},   {"good", theme::GOOD},
                                                  {"warning", theme::WARNING},  {"danger", theme::DANGER},
                                                  {"accent", theme::ACCENT}};
  for (const auto& [tone, frame] : chips) {
    QLabel chip("chip");
    chip.setProperty("chip", tone);
    chip.resize(80, 24);
    const QImage image = test::render(chip);
    EXPECT_EQ(test::rgb_at(image, 40, 0), frame) << tone;
  }
  QLabel neutral("chip");
  neutral.setProperty("chip", "neutral");
  neutral.resize(80, 24);
  // Half-way down and six pixels in from the left: inside the frame, yet clear of the text, so
  // this reads the fill.
  EXPECT_EQ(test::rgb_at(test::render(neutral), 6, 12), theme::SURFACE_ALT);

  const std::pair<const char*, QColor> lines[] = {{"Ha", QColor("#c87584")}, {"OIII", QColor("#70aeb2")},
                                                  {"RGB", theme::ACCENT}};
  for (const auto& [line, frame] : lines) {
    QLabel tag(line);
    tag.setObjectName("nightWindowLine");
    tag.setProperty("line", line);
    tag.resize(80, 24);
    EXPECT_EQ(test::rgb_at(test::render(tag), 40, 0), frame) << line;
    // RGB is excluded because its frame is the palette's accent and not a colour of its own.
    if (QString(line) != "RGB") {
      EXPECT_EQ(theme::LINE_COLOURS.at(line), frame);  // the tag frames use the chart's line colours
    }
  }
}

TEST_F(Sheet, ChangedPropertiesNeedARepolish) {
  apply("dark");
  QLabel chip("chip");
  chip.setProperty("chip", "good");
  EXPECT_EQ(text_colour(chip), theme::GOOD);
  chip.setProperty("chip", "danger");
  // Still the old colour: Qt does not re-evaluate property selectors when a dynamic property
  // changes, and ensurePolished() has nothing left to do. Code that changes such a property at run
  // time has to unpolish and polish the widget, in that order.
  EXPECT_EQ(text_colour(chip), theme::GOOD);
  chip.style()->unpolish(&chip);
  chip.style()->polish(&chip);
  EXPECT_EQ(text_colour(chip), theme::DANGER);
  // Setting an invalid QVariant removes a dynamic property, so after the repolish no chip rule
  // matches and the label returns to the ordinary text colour.
  chip.setProperty("chip", QVariant());
  chip.style()->unpolish(&chip);
  chip.style()->polish(&chip);
  EXPECT_EQ(text_colour(chip), theme::TEXT);
}

TEST_F(Sheet, PanelsAndCards) {
  apply("dark");
  struct Case {
    const char* name;
    std::initializer_list<std::pair<const char*, QVariant>> properties;
    QPoint at;
    QColor colour;
  };
  // The sample point selects what is tested: (60, 30) is the middle of the fill and (60, 0) the
  // top frame. The points one pixel in, (1, 30) and (60, 1), demand an edge wider than a single
  // pixel, since a thinner one would show the fill there.
  const Case cases[] = {
      {"card beats planner card", {{"card", true}, {"component", "planner-window-card"}}, {60, 30}, theme::SURFACE},
      {"planner time metric", {{"component", "planner-time-metric"}}, {60, 30}, theme::SURFACE_ALT},
      {"quiet card", {{"card", "quiet"}}, {60, 0}, theme::BORDER},
      {"selected block frame", {{"component", "session-block"}, {"selected", true}}, {60, 0}, theme::ACCENT},
      {"incomplete selected block",
       {{"component", "session-block"}, {"selected", true}, {"complete", false}},
       {1, 30},
       theme::DANGER},
      {"plain block frame", {{"component", "session-block"}, {"selected", false}}, {60, 0}, theme::BORDER},
      {"selected night card", {{"component", "night-card"}, {"selected", true}}, {60, 30}, theme::ACCENT_SOFT},
      {"attention tile", {{"objectName", "dashboardTask"}, {"state", "attention"}}, {60, 1}, theme::WARNING},
      {"neutral tile", {{"objectName", "dashboardTask"}, {"state", "neutral"}}, {60, 0}, theme::BORDER},
  };
  for (const Case& c : cases) {
    QFrame frame;
    set_properties(frame, c.properties);
    frame.resize(120, 60);
    EXPECT_EQ(test::rgb_at(test::render(frame), c.at.x(), c.at.y()), c.colour) << c.name;
  }

  QFrame tile;
  tile.setObjectName("dashboardTask");
  tile.setProperty("state", "attention");
  auto* count = new QLabel("3", &tile);
  count->setObjectName("dashboardTaskCount");
  // The label has no state of its own; its colour depends on the state property of the tile around
  // it. The tile's properties are therefore set before the label is first polished.
  EXPECT_EQ(text_colour(*count), theme::WARNING);
  EXPECT_EQ(count->font().pixelSize(), theme::FONT_HEADLINE);
}

TEST_F(Sheet, MetricStripLosesItsLinesInsideTheStackingSummary) {
  apply("dark");
  for (const bool inside : {true, false}) {
    QFrame panel;
    if (inside) panel.setObjectName("stackingSummaryPanel");
    auto* layout = new QVBoxLayout(&panel);
    layout->setContentsMargins(10, 10, 10, 10);
    auto* strip = new QWidget;
    strip->setObjectName("metricStrip");
    strip->setMinimumHeight(30);
    layout->addWidget(strip);
    panel.resize(140, 60);
    // The panel is never shown, so the layout is activated by hand to settle the strip's geometry
    // before it is read. With margins of 10 the strip's top row lies at y = 10.
    panel.layout()->activate();
    const QImage image = test::render(panel);
    const int top = strip->geometry().top();
    // Inside the summary the top row shows the panel's surface where the strip's line would
    // otherwise be.
    EXPECT_EQ(test::rgb_at(image, 70, top), inside ? theme::SURFACE : theme::BORDER) << inside;
  }
}

TEST_F(Sheet, CheckBoxIndicators) {
  apply("dark");
  struct Case {
    bool checked;
    bool enabled;
    QColor fill;
    bool mark;
  };
  const Case cases[] = {{true, true, theme::ACCENT, true},
                        {true, false, theme::SURFACE_ALT, true},
                        {false, true, theme::SURFACE, false},
                        {false, false, theme::SURFACE_ALT, false}};
  for (const Case& c : cases) {
    QCheckBox box("Option");
    box.setChecked(c.checked);
    box.setEnabled(c.enabled);
    box.resize(120, 30);
    const QImage image = test::render(box);
    QStyleOptionButton option;
    option.initFrom(&box);
    const QRect indicator = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
    ASSERT_EQ(indicator.size(), QSize(18, 18));  // 16 pixels inside a 1-pixel frame
    int fill = 0;
    int mark = 0;
    // Insetting by two pixels on each side leaves 14 by 14, or 196, of the 18 by 18 pixels, free
    // of the frame. Asking for more than 60 fill pixels leaves room for the mark and its blended
    // edges.
    for (int y = indicator.top() + 2; y <= indicator.bottom() - 2; ++y) {
      for (int x = indicator.left() + 2; x <= indicator.right() - 2; ++x) {
        const QColor pixel = test::rgb_at(image, x, y);
        fill += pixel == c.fill;
        mark += pixel == theme::MARK_ON_ACCENT;
      }
    }
    EXPECT_GT(fill, 60) << c.checked << c.enabled;
    EXPECT_EQ(mark > 3, c.mark) << c.checked << c.enabled;
    // The frame: muted while enabled and unchecked, border when disabled.
    const QColor frame = test::rgb_at(image, indicator.center().x(), indicator.top());
    // Disabled is tested first because it overrides checked, just as the order of the sheet's
    // rules does.
    EXPECT_EQ(frame, !c.enabled ? theme::BORDER : c.checked ? theme::ACCENT : theme::TEXT_MUTED);
  }
}

TEST_F(Sheet, KeyboardFocusFrames) {
  apply("dark");
  QWidget host;
  auto* layout = new QVBoxLayout(&host);
  auto* quiet = new QPushButton("Quiet");
  quiet->setProperty("component", "quiet-action");
  auto* table = new QTableWidget(3, 2);
  auto* catalog = new QTableWidget(3, 2);
  catalog->setProperty("component", "catalog-table");
  // A visible row header would cover the left edge of a table without a frame, and left_edge()
  // would then read the header.
  for (auto* view : {table, catalog}) view->verticalHeader()->hide();
  layout->addWidget(quiet);
  layout->addWidget(table);
  layout->addWidget(catalog);
  host.resize(300, 400);
  host.show();
  // hasFocus() is true only in the active window, so without this wait the focus steps below could
  // fail for reasons unrelated to the sheet.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host));

  // Read from the whole window, so that a see-through widget shows what lies beneath it.
  const auto at = [&host](QWidget& w, QPoint p) {
    const QPoint q = w.mapTo(&host, p);
    // Renders anew on each call, so every reading reflects the focus at that moment.
    return test::rgb_at(test::render(host), q.x(), q.y());
  };
  const auto left_edge = [&](QWidget& w) { return at(w, QPoint(0, w.height() / 2)); };
  const auto top_edge = [&](QWidget& w) { return at(w, QPoint(w.width() / 2, 0)); };
  const auto focus = [](QWidget* w) {
    w->setFocus();
    return w->hasFocus();
  };

  ASSERT_TRUE(focus(catalog));
  EXPECT_EQ(left_edge(*catalog), theme::BACKGROUND);  // neither frame nor fill of its own, focused or not
  EXPECT_EQ(top_edge(*quiet), theme::BORDER);
  EXPECT_EQ(left_edge(*table), theme::BORDER);

  ASSERT_TRUE(focus(quiet));
  EXPECT_EQ(top_edge(*quiet), theme::ACCENT);
  EXPECT_EQ(left_edge(*catalog), theme::BACKGROUND);

  // Moving the focus on also checks the way back: the quiet button must return to its plain border
  // once it loses focus.
  ASSERT_TRUE(focus(table));
  EXPECT_EQ(left_edge(*table), theme::ACCENT);
  EXPECT_EQ(top_edge(*quiet), theme::BORDER);
}

TEST_F(Sheet, OnlyTheNamedTimeFieldsHaveAFieldFrame) {
  apply("dark");
  QTimeEdit named;
  named.setObjectName("analysisIntervalStart");
  named.resize(120, 34);
  QImage image = test::render(named);
  EXPECT_EQ(test::rgb_at(image, 40, 0), theme::BORDER);
  EXPECT_EQ(test::rgb_at(image, 40, 2), theme::BACKGROUND);
  QTimeEdit plain;
  plain.resize(120, 34);
  image = test::render(plain);
  // Without the object name, the field must not pick up the frame. The check is only that the
  // border colour is absent, since the rest of its look is not fixed here.
  EXPECT_NE(test::rgb_at(image, 40, 0), theme::BORDER);
}
