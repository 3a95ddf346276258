// Page and section widgets: title block, headings, glossary, cards keeping room for wrapped
// text, figure strips, step rails, level form rows, shortening and wrapping labels, star rating
// and colour button.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QTranslator>
#include <QVBoxLayout>

#include "platform/fs.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/text.hpp"
#include "ui/kit_support.hpp"

using namespace corvane;
using namespace corvane::ui::kit;

namespace {

// Long enough to wrap onto several lines at the narrow widths used below, so the card, form row
// and wrapping label tests work on text whose height really depends on its width.
const QString PARAGRAPH = QStringLiteral(
    "Copies on another volume protect the archive when a disk fails; copies on the same volume only protect "
    "against mistakes. Check the destinations before the next observing night so that every new frame has "
    "somewhere to go.");

class PageWidgets : public test::KitTest {};

}  // namespace

// isVisible() is false for every child of a window that is not shown, so show() has to come before
// these checks; without it the two EXPECT_FALSE lines would pass whatever the header does.
TEST_F(PageWidgets, PageHeaderShowsContextAndDescriptionOnlyWhenGiven) {
  PageHeader bare("Library");
  bare.show();
  EXPECT_FALSE(bare.context->isVisible());
  EXPECT_FALSE(bare.description->isVisible());
  EXPECT_EQ(bare.objectName(), "pageHeader");
  EXPECT_EQ(bare.title->objectName(), "pageTitle");
  EXPECT_EQ(bare.title->font().pixelSize(), 16);
  EXPECT_TRUE(bare.title->font().bold());

  // The fourth argument is the context line above the title; it is given as "Project" and shown in
  // capitals. The title carries markup characters, which must reach the reader as typed text
  // rather than as formatting.
  PageHeader full(test::HOSTILE, "A project dossier", nullptr, "Project");
  full.add_title_widget(new QLabel("v2"));
  full.show();
  EXPECT_TRUE(full.context->isVisible());
  EXPECT_EQ(full.context->text(), "PROJECT");
  EXPECT_EQ(full.context->objectName(), "pageContext");
  EXPECT_TRUE(full.description->isVisible());
  EXPECT_FALSE(full.description->isEnabled());
  EXPECT_EQ(test::shown_text(*full.title), test::HOSTILE);
}

TEST_F(PageWidgets, SectionHeaderLevels) {
  // Expected look of one level: the top margin in pixels, the text role of the label, and whether
  // the rule is drawn. "sub" and "subsection" must give the same result.
  struct Case {
    const char* level;
    int top;
    const char* role;
    bool rule;
  };
  for (const Case& c : {Case{"section", 12, "title", true}, Case{"sub", 8, "strong", false},
                        Case{"subsection", 8, "strong", false}}) {
    SectionHeader header("Copies", nullptr, "", c.level);
    header.show();
    EXPECT_EQ(header.layout()->contentsMargins(), QMargins(0, c.top, 0, 0)) << c.level;
    EXPECT_EQ(header.label->property("role").toString(), c.role) << c.level;
    EXPECT_EQ(header.property("component").toString(), "section-header");
    EXPECT_EQ(header.property("level").toString(), c.level);
    // The rule is found at every level and only its visibility differs, so the pointer is asserted
    // first and then asked whether it shows.
    auto* rule = header.findChild<QFrame*>("sectionRule");
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->isVisible(), c.rule) << c.level;
    EXPECT_FALSE(header.description->isVisible());
  }
  SectionHeader described("Copies", nullptr, "Where the copies are");
  described.show();
  EXPECT_TRUE(described.description->isVisible());
  EXPECT_EQ(described.description->property("role").toString(), "caption");
}

// The lookup is exact and an unknown term gives an empty string. HelpDot depends on that: with no
// explanation to offer, the dot hides itself instead of showing an empty tooltip.
TEST_F(PageWidgets, GlossaryMatchesExactKeysOnly) {
  EXPECT_EQ(glossary("SQM"),
            "Sky Quality Meter: the zenith sky brightness of the site in mag/arcsec², higher meaning darker. About "
            "21.5 is a genuinely dark site, 18 a town centre.");
  for (const char* term : {"TALIX", "Bortle", "Ha", "OIII", "SII", "Hb", "RGB"}) EXPECT_FALSE(glossary(term).isEmpty());
  EXPECT_TRUE(glossary("TALIX").startsWith("TALIX"));
  // "sqm" and "ha" differ from known keys only in case and "Halpha" only extends one, so neither
  // case folding nor prefix matching may creep into the lookup.
  for (const char* term : {"sqm", "", "Halpha", "ha"}) EXPECT_TRUE(glossary(term).isEmpty()) << term;

  QWidget parent;
  // The dots belong to the parent, which deletes them when the test ends. The parent is never
  // shown, so isHidden() is the question to ask: it reports an explicit hide, whereas isVisible()
  // would be false for both dots.
  auto& dot = *new HelpDot("Ha", &parent);
  EXPECT_EQ(dot.toolTip(), glossary("Ha"));
  EXPECT_EQ(dot.accessibleName(), "Ha");
  EXPECT_EQ(dot.size(), QSize(16, 16));
  EXPECT_EQ(dot.property("role").toString(), "help");
  EXPECT_FALSE(dot.isHidden());
  auto& unknown = *new HelpDot("Halpha", &parent);
  EXPECT_TRUE(unknown.isHidden());
  EXPECT_TRUE(unknown.toolTip().isEmpty());
}

// The height a card needs depends on the width it was given, so its minimum has to be worked out
// again after each resize. A minimum that only ever grew would leave a tall gap once the window is
// widened, hence the sequence 320, 900, 300.
TEST_F(PageWidgets, CardMinimumHeightFollowsItsDrawnWidthBothWays) {
  QWidget window;
  auto* outer = new QVBoxLayout(&window);
  auto* card = new Card("quiet");
  auto* text = card->add(new QLabel(PARAGRAPH));
  text->setWordWrap(true);
  outer->addWidget(card);
  outer->addStretch();
  EXPECT_EQ(card->property("card").toString(), "quiet");

  window.resize(320, 600);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  const int narrow = card->minimumHeight();
  EXPECT_EQ(narrow, card->layout()->totalMinimumHeightForWidth(card->width()));
  // Checks the effect and not just the number: the label really received the height its wrapped
  // text takes at this width.
  EXPECT_GE(text->height(), text->heightForWidth(text->width()));

  window.resize(900, 600);
  // Resizing a shown window reaches the card through events; they must be handled before the new
  // minimum is read, or the value for 320 px would still be there.
  QTest::qWait(0);
  QCoreApplication::processEvents();
  const int wide = card->minimumHeight();
  EXPECT_LT(wide, narrow);
  EXPECT_EQ(wide, card->layout()->totalMinimumHeightForWidth(card->width()));

  // Compared with the wide value only: 300 px is narrower than the first 320 px, so the text may
  // need more lines than it did then and need not match the first height.
  window.resize(300, 600);
  QCoreApplication::processEvents();
  EXPECT_GT(card->minimumHeight(), wide);
}

// Nothing in this card trades width for height, so its minimum stays at 0, the default of a
// widget, and the layout alone decides.
TEST_F(PageWidgets, CardWithoutWrappedContentKeepsItsMinimumHeight) {
  QWidget window;
  auto* card = new Card("plain", &window);
  card->add(new QCheckBox("Verify after copying"));
  card->resize(300, 80);
  window.show();
  EXPECT_EQ(card->minimumHeight(), 0);
}

// Squeezed by a narrow side panel, a cell still shows every word of its name and its value.
TEST_F(PageWidgets, MetricStripNeverCutsAWord) {
  QWidget panel;
  auto* column = new QVBoxLayout(&panel);
  auto* strip = new MetricStrip(&panel);
  column->addWidget(strip);
  strip->set_metrics({{"Nights", "2"}, {"Raw subframes", "1234"}, {"Integration", "12 h 05 min"}, {"Signal lines", "3"}});
  panel.resize(200, 200);  // far less than the strip needs
  panel.show();
  QCoreApplication::processEvents();
  for (QWidget* cell : strip->findChildren<QWidget*>("metricCell")) {
    const auto labels = cell->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    for (const QLabel* label : labels) {
      // A name may wrap between words, so "Raw subframes" is measured as two pieces, while a value
      // such as "12 h 05 min" has to fit as one. The first label of a cell is the name, the second
      // the value.
      for (const QString& word : label == labels[0] ? label->text().split(' ') : QStringList{label->text()}) {
        EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(word))
            << word.toStdString();
      }
    }
  }
  // The layout enforces its minimum size on the top-level panel, so the 200 px asked for gives way
  // to the strip's own minimum when that is larger.
  EXPECT_GE(panel.width(), strip->minimumSizeHint().width());
}

// While the number of metrics stays the same the strip writes new texts into the cells it has, so
// the widget pointers stay equal. A different number builds new cells.
TEST_F(PageWidgets, MetricStripKeepsCellsWhileTheCountStaysTheSame) {
  MetricStrip strip(nullptr, true);
  strip.set_metrics({{"Frames", "12"}, {"Nights", "3"}, {"Size", "1.0 GB"}});
  const QList<QWidget*> first = strip.findChildren<QWidget*>("metricCell");
  ASSERT_EQ(first.size(), 3);
  // The property is not set at all on the first cell, rather than set to false, so this asks
  // whether it is valid; the following cell carries it as true.
  EXPECT_FALSE(first[0]->property("divided").isValid());
  EXPECT_TRUE(first[1]->property("divided").toBool());
  strip.set_metrics({{"Frames", "13"}, {"Nights", "4"}, {"Size", "2.0 GB"}});
  EXPECT_EQ(strip.findChildren<QWidget*>("metricCell"), first);
  const auto labels = first[0]->findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), 2);
  EXPECT_EQ(labels[0]->text(), "FRAMES");
  EXPECT_EQ(labels[0]->objectName(), "metricLabel");
  EXPECT_EQ(labels[1]->text(), "13");
  EXPECT_EQ(labels[1]->property("role").toString(), "title");

  strip.set_metrics({{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}});
  EXPECT_EQ(strip.cell_count(), 4);
  // Widgets handed to deleteLater() stay children until their deferred delete event is delivered.
  // It is sent here so that findChildren() sees the remaining cells only; cell_count() above is
  // already right without it.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const QList<QWidget*> rebuilt = strip.findChildren<QWidget*>("metricCell");
  EXPECT_EQ(rebuilt.size(), 4);
  // The old pointers may dangle by now. They are compared as addresses and must not be
  // dereferenced.
  for (QWidget* old : first) EXPECT_FALSE(rebuilt.contains(old));
  strip.set_metrics({});
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(strip.findChildren<QWidget*>("metricCell").isEmpty());

  // The second constructor argument picks the role of the value: true gave "title" above, the
  // default gives "lead".
  MetricStrip plain;
  plain.set_metrics({{"x", "1"}});
  EXPECT_EQ(plain.findChildren<QLabel*>()[1]->property("role").toString(), "lead");
}

// The active index counts from 0 while the numbers shown count from 1. Steps before it are done
// and show a check mark, the step at it is active, and later ones are next. With 2 of four steps,
// the first two are done and the third shows "3".
TEST_F(PageWidgets, WorkflowRailMarksDoneActiveAndNextSteps) {
  const std::vector<std::pair<QString, QString>> steps = {{"Choose", "a"}, {"Plan", "b"}, {"Review", "c"},
                                                          {"Apply", "d"}};
  struct Case {
    int active;
    QStringList numbers;
    QStringList states;
  };
  // Both ends lie outside the steps on purpose: 4, the number of steps, means everything is done,
  // and -1 means nothing has begun.
  for (const Case& c : {Case{2, {"✓", "✓", "3", "4"}, {"done", "done", "active", "next"}},
                        Case{4, {"✓", "✓", "✓", "✓"}, {"done", "done", "done", "done"}},
                        Case{-1, {"1", "2", "3", "4"}, {"next", "next", "next", "next"}}}) {
    WorkflowRail rail(c.active, steps);
    EXPECT_EQ(rail.objectName(), "workflowRail");
    QStringList numbers, states;
    for (QWidget* step : rail.findChildren<QWidget*>("workflowStep")) {
      states.append(step->property("state").toString());
      numbers.append(step->findChild<QLabel*>("workflowNumber")->text());
      EXPECT_NE(step->findChild<QLabel*>("workflowTitle"), nullptr);
    }
    EXPECT_EQ(numbers, c.numbers) << c.active;
    EXPECT_EQ(states, c.states) << c.active;
  }
}

// A label gets its field's preferred height as its minimum, so its single line sits level with the
// field. Fields that wrap and labels placed above their field are left at 0.
TEST_F(PageWidgets, FormLayoutLevelsLabelsWithTheirFields) {
  QWidget form_host;
  auto* form = new FormLayout(&form_host);
  auto* spin_label = new QLabel("Gain");
  auto* spin = new QSpinBox;
  form->addRow(spin_label, spin);
  // The style sheet can change the size hint and is applied when the widget is polished, so this
  // comes before the hint is read for comparison.
  spin->ensurePolished();
  EXPECT_EQ(spin_label->minimumHeight(), spin->sizeHint().height());
  EXPECT_GT(spin_label->minimumHeight(), 0);

  auto* wrapped_label = new QLabel("Note");
  auto* wrapped = new QLabel(PARAGRAPH);
  wrapped->setWordWrap(true);
  form->addRow(wrapped_label, wrapped);
  EXPECT_EQ(wrapped_label->minimumHeight(), 0);

  // An insertion beyond the rows is appended and levelled as the last row.
  auto* appended = new QSpinBox;
  form->insertRow(99, "Offset", appended);
  // Qt builds the label itself when a row is given as a string, so it has to be fetched from the
  // layout. Two rows exist already; index 99 therefore lands at row 2, which is rowCount() - 1.
  auto* appended_label = qobject_cast<QLabel*>(form->itemAt(form->rowCount() - 1, QFormLayout::LabelRole)->widget());
  ASSERT_NE(appended_label, nullptr);
  EXPECT_EQ(appended_label->minimumHeight(), appended->sizeHint().height());
  auto* first = new QSpinBox;
  // Inserting at the front moves the other rows down, so the layout must level the row it has just
  // inserted and not simply the last one.
  form->insertRow(0, "Binning", first);
  EXPECT_EQ(form->itemAt(0, QFormLayout::LabelRole)->widget()->minimumHeight(), first->sizeHint().height());

  QWidget stacked_host;
  auto* stacked = new FormLayout(&stacked_host);
  // With this policy the label stands above its field, where a minimum height would only add empty
  // space. The policy is set before the row is added.
  stacked->setRowWrapPolicy(QFormLayout::WrapAllRows);
  auto* above = new QLabel("Gain");
  stacked->addRow(above, new QSpinBox);
  EXPECT_EQ(above->minimumHeight(), 0);
}

TEST_F(PageWidgets, ElidedLabelShortensToItsWidthAndKeepsTheWholeText) {
  ElidedLabel label("/archive/2024/M31 Andromeda/lights/very long folder name");
  // Qt holds back resize events of a hidden widget until it is shown, so the label is shown first
  // and every resize() then updates the shortened text.
  label.show();
  label.resize(120, 20);
  EXPECT_EQ(label.full_text(), "/archive/2024/M31 Andromeda/lights/very long folder name");
  EXPECT_EQ(label.toolTip(), label.full_text());
  EXPECT_TRUE(label.text().endsWith("…"));
  EXPECT_LE(label.fontMetrics().horizontalAdvance(label.text()), 120);
  // The small fixed minimum lets a layout squeeze the label, while the size hint still asks for
  // the whole text plus 2 px, so nothing is shortened when there is room.
  EXPECT_EQ(label.minimumSizeHint().width(), ElidedLabel::MINIMUM_WIDTH);
  EXPECT_EQ(label.sizeHint().width(), label.fontMetrics().horizontalAdvance(label.full_text()) + 2);
  // Widening must start again from the full text; working from the already shortened text() would
  // lose the rest of the path.
  label.resize(2000, 20);
  EXPECT_EQ(label.text(), label.full_text());

  ElidedLabel empty;
  empty.show();
  empty.resize(10, 20);
  EXPECT_EQ(empty.text(), "");
  EXPECT_EQ(empty.minimumSizeHint().width(), ElidedLabel::MINIMUM_WIDTH);

  // At 2000 px nothing is cut, so the shown text can be compared in full. The tooltip holds the
  // same outside text and must show it literally too.
  ElidedLabel hostile(test::HOSTILE);
  hostile.show();
  hostile.resize(2000, 20);
  EXPECT_EQ(test::shown_text(hostile), test::HOSTILE);
  EXPECT_EQ(test::shown_tooltip(hostile.toolTip()), test::HOSTILE);
}

TEST_F(PageWidgets, WrappingLabelMinimumIsItsWrappedHeight) {
  WrappingLabel label(PARAGRAPH);
  label.resize(0, 0);
  // At width 0 there is nothing to wrap to, so the label falls back to QLabel's own hint. The
  // qualified call bypasses the override to obtain that value.
  EXPECT_EQ(label.minimumSizeHint(), static_cast<QLabel&>(label).QLabel::minimumSizeHint());
  label.resize(200, 10);
  // The width of 0 leaves a layout free to make the label narrower; only the height for the
  // current width is claimed.
  EXPECT_EQ(label.minimumSizeHint(), QSize(0, label.heightForWidth(200)));
  // Makes sure the paragraph really wraps at 200 px; with a single line the check above would
  // prove little.
  EXPECT_GT(label.heightForWidth(200), 3 * label.fontMetrics().height());
  EXPECT_EQ(label.textFormat(), Qt::PlainText);
}

// A click only reports the wanted number, from 1 to 5; the stars change when the owner calls
// set_value(). That call emits nothing, so an owner may answer the signal with it without starting
// a loop.
TEST_F(PageWidgets, StarRatingReportsClicksAndShowsOnlyWhatItIsGiven) {
  StarRating rating;
  const auto stars = [&rating] {
    QString out;
    for (QToolButton* b : rating.buttons()) out += b->text();
    return out;
  };
  // No value means not rated, drawn as five hollow stars.
  rating.set_value(std::nullopt);
  EXPECT_EQ(stars(), "☆☆☆☆☆");
  EXPECT_EQ(rating.buttons()[2]->toolTip(), "3 of 5 stars");
  EXPECT_EQ(rating.buttons()[0]->objectName(), "starRatingButton");
  QSignalSpy changed(&rating, &StarRating::changed);
  rating.buttons()[2]->click();
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].toInt(), 3);
  EXPECT_EQ(stars(), "☆☆☆☆☆");
  rating.set_value(4);
  EXPECT_EQ(stars(), "★★★★☆");
  EXPECT_EQ(changed.count(), 1);
}

namespace {
// A colour button whose dialog answers from a script.
class ScriptedColorButton : public ColorButton {
 public:
  using ColorButton::ColorButton;
  // What the next click gets back; left empty it acts as a cancelled dialog. The colour the dialog
  // would have opened with is kept in offered.
  std::optional<QColor> answer;
  QColor offered;

 protected:
  // Takes the place of the dialog, so click() returns at once without waiting for a person.
  std::optional<QColor> choose(const QColor& current) override {
    offered = current;
    return answer;
  }
};
}  // namespace

TEST_F(PageWidgets, ColorButtonHoldsLowerCaseSixDigitColours) {
  // Each digit of the short form is doubled, so "#AbC" becomes "#aabbcc". It is stored in lower
  // case and shown in capitals.
  ScriptedColorButton button("#AbC");
  EXPECT_EQ(button.color(), "#aabbcc");
  EXPECT_EQ(button.text(), "#AABBCC");
  EXPECT_FALSE(button.icon().isNull());
  QSignalSpy changed(&button, &ColorButton::color_changed);
  // An unreadable colour is ignored: the earlier one stays and no signal goes out.
  button.set_color("no colour");
  EXPECT_EQ(button.color(), "#aabbcc");
  EXPECT_EQ(changed.count(), 0);

  button.click();  // cancelled
  EXPECT_EQ(button.offered, QColor("#aabbcc"));
  EXPECT_EQ(changed.count(), 0);
  button.answer = QColor("#aabbcc");
  button.click();
  button.click();
  EXPECT_EQ(changed.count(), 2);  // the same colour again still reports
  button.answer = QColor(1, 2, 3);
  button.click();
  EXPECT_EQ(changed.last()[0].toString(), "#010203");

  // With an unreadable start value color() still returns a usable default, but the button shows
  // neither text nor swatch.
  ScriptedColorButton invalid("nonsense");
  EXPECT_EQ(invalid.color(), "#4f8fda");
  EXPECT_TRUE(invalid.text().isEmpty());
  EXPECT_TRUE(invalid.icon().isNull());
}

TEST(KitText, PlainTooltipsShowOutsideTextLiterally) {
  // Qt guesses from the content whether a tooltip is rich text, so the samples cover real tags, a
  // lone less-than sign, plain text, and tags together with a line break. The shown text can hold
  // U+2029 where the source has a newline; it is turned back before comparing.
  for (const QString& text : {test::HOSTILE, QString("M 31"), QString("a < b"), QString("<p>x</p>\nline two")}) {
    EXPECT_EQ(test::shown_tooltip(plain_tooltip(text)).replace(QChar(0x2029), '\n'), text) << text.toStdString();
  }
  EXPECT_EQ(plain_tooltip("M 31"), "M 31");
  EXPECT_EQ(quoted_name("scan"), "'scan'");
  // A name holding an apostrophe is put in double quotes, so the apostrophe cannot be taken for
  // the closing quote.
  EXPECT_EQ(quoted_name("it's"), "\"it's\"");
  EXPECT_EQ(escaped(test::HOSTILE), "&lt;b&gt;M31&lt;/b&gt; &amp; &lt;img src=x&gt;");
}

// Texts must be looked up at each call and not kept from the first one, or a language change would
// reach only part of the interface. The glossary is therefore read both with the translator
// installed and after its removal.
TEST_F(PageWidgets, TextsFollowTheInstalledLanguageAtEachCall) {
  QTranslator german;
  ASSERT_TRUE(german.load(QString::fromStdString((platform::installed_data_dir() / "translations" / "corvane_de.qm").string())));
  QCoreApplication::installTranslator(&german);
  EXPECT_TRUE(glossary("Ha").startsWith("H-alpha bei 656 nm")) << glossary("Ha").toStdString();
  StarRating rating;
  EXPECT_EQ(rating.buttons()[2]->toolTip(), "3 von 5 Sternen");
  QCoreApplication::removeTranslator(&german);
  EXPECT_TRUE(glossary("Ha").startsWith("H-alpha at 656 nm"));
}
