// The dialog kit and the painted coverage and usage figures.

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "ui/kit/dialogs.hpp"
#include "ui/kit/figures.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit_support.hpp"
#include "ui/theme/palette.hpp"

using namespace corvane;
using namespace corvane::ui::kit;
namespace theme = corvane::ui::theme;

namespace {

class DialogKit : public test::KitTest {};

// Long enough to need at least three lines at a width of 200, which the wrapping tests below
// depend on. A much shorter text would make their height comparisons meaningless.
const QString SENTENCE = QStringLiteral(
    "The copy is verified against its checksum before the original may be removed, so a failing disk never "
    "takes the only good version of a frame with it.");

}  // namespace

TEST_F(DialogKit, LabelIsWrappedPlainTextWithRoleAndTone) {
  // Created without a parent, so the test owns the label and has to delete it.
  std::unique_ptr<QLabel> body(label(test::HOSTILE));
  EXPECT_EQ(body->property("role").toString(), "body");
  // Without a tone the property is absent, not empty, so a style rule that selects on it cannot
  // match by accident.
  EXPECT_FALSE(body->property("tone").isValid());
  EXPECT_TRUE(body->wordWrap());
  EXPECT_EQ(body->textFormat(), Qt::PlainText);
  EXPECT_EQ(test::shown_text(*body), test::HOSTILE);
  std::unique_ptr<QLabel> warning(label("x", "caption", "warning"));
  EXPECT_EQ(warning->property("role").toString(), "caption");
  EXPECT_EQ(warning->property("tone").toString(), "warning");
}

// Only the first label meets all the conditions. The others each break one: hidden, not wrapped,
// or of zero width, where no sensible height can be worked out. The host has no layout, so nothing
// but the tested function can change a minimum height.
TEST_F(DialogKit, FitWrappedLabelsTouchesOnlyVisibleWrappedLaidOutLabels) {
  QWidget host;
  auto* wrapped = new QLabel(SENTENCE, &host);
  wrapped->setWordWrap(true);
  auto* hidden = new QLabel(SENTENCE, &host);
  hidden->setWordWrap(true);
  hidden->hide();
  auto* flat = new QLabel(SENTENCE, &host);
  auto* zero = new QLabel(SENTENCE, &host);
  zero->setWordWrap(true);
  host.show();
  // Resized after the host is shown, and to a height too small for the text, so that the function
  // has something to correct.
  wrapped->resize(200, 10);
  zero->resize(0, 10);
  fit_wrapped_labels(&host);
  EXPECT_EQ(wrapped->minimumHeight(), wrapped->heightForWidth(200));
  EXPECT_GE(wrapped->minimumHeight(), 3 * wrapped->fontMetrics().lineSpacing());
  EXPECT_EQ(hidden->minimumHeight(), 0);
  EXPECT_EQ(flat->minimumHeight(), 0);
  EXPECT_EQ(zero->minimumHeight(), 0);
}

TEST_F(DialogKit, FittedDialogGivesWrappedSentencesTheirHeightAtEveryWidth) {
  FittedDialog dialog;
  auto* column = new QVBoxLayout(&dialog);
  QLabel* sentence = label(SENTENCE);
  column->addWidget(sentence);
  column->addWidget(label(SENTENCE + " " + SENTENCE, "caption"));
  auto* card = new Card;
  card->add(label(SENTENCE, "muted"));
  column->addWidget(card);
  // Computes afresh what the card's layout needs at its current width, for comparison with the
  // minimum height that was set on the card.
  const auto card_need = [card] { return card->layout()->totalMinimumHeightForWidth(card->width()); };
  dialog.resize(600, 100);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  const int wide = sentence->minimumHeight();
  EXPECT_EQ(wide, sentence->heightForWidth(sentence->width()));
  const int card_wide = card->minimumHeight();
  EXPECT_EQ(card_wide, card_need());
  dialog.resize(260, dialog.height());
  // Resizing posts layout requests; they have to run before the new heights can be read.
  QCoreApplication::processEvents();
  const int narrow = sentence->minimumHeight();
  EXPECT_GT(narrow, wide);
  EXPECT_EQ(narrow, sentence->heightForWidth(sentence->width()));
  EXPECT_GE(sentence->height(), narrow);
  EXPECT_GT(card->minimumHeight(), card_wide);
  dialog.resize(600, dialog.height());
  QCoreApplication::processEvents();
  EXPECT_LT(sentence->minimumHeight(), narrow);
  // Back at 600 the first height must return exactly. A fit that only ever raised the minimum
  // would leave the dialog padded after it had once been narrow.
  EXPECT_EQ(sentence->minimumHeight(), wide);
  // The card gives the height back too, once its label was refitted.
  EXPECT_EQ(card->minimumHeight(), card_wide);
  EXPECT_EQ(card->minimumHeight(), card_need());
}

TEST_F(DialogKit, MoreButtonListsActionsAndKeepsDisabledOnesInert) {
  MoreButton plain;
  EXPECT_EQ(plain.toolTip(), "More actions");
  EXPECT_EQ(plain.text(), "More");
  EXPECT_EQ(plain.popupMode(), QToolButton::InstantPopup);
  EXPECT_EQ(plain.property("component").toString(), "catalog-menu-button");
  EXPECT_EQ(plain.property("variant").toString(), "quiet");
  EXPECT_TRUE(plain.actions_menu->toolTipsVisible());

  MoreButton named(test::HOSTILE);
  EXPECT_EQ(named.accessibleName(), "More actions for " + test::HOSTILE);
  EXPECT_EQ(test::shown_tooltip(named.toolTip()), "More actions for " + test::HOSTILE);

  // The two actions add different amounts, so the total tells which of them ran: 1 is rename
  // alone, 10 remove alone, 11 both.
  int calls = 0;
  QAction* rename = named.add("Rename", [&calls] { ++calls; }, "Give the project another name");
  named.separator();
  QAction* remove = named.add("Remove", [&calls] { calls += 10; }, "Not while copies run", false);
  // The separator is itself an action in the menu, hence 3 for two entries.
  EXPECT_EQ(named.actions_menu->actions().size(), 3);
  EXPECT_EQ(rename->toolTip(), "Give the project another name");
  EXPECT_EQ(rename->statusTip(), "Give the project another name");
  rename->trigger();
  // Triggering a disabled action does nothing, so the total stays at 1.
  remove->trigger();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(remove->isEnabled());
}

TEST_F(DialogKit, DisclosureShowsItsBodyOnlyWhileOpen) {
  Disclosure open("Details", nullptr, true);
  open.add(new QLabel("inside"));
  open.show();
  EXPECT_TRUE(open.body->isVisible());
  EXPECT_EQ(open.button->arrowType(), Qt::DownArrow);
  EXPECT_EQ(open.button->property("component").toString(), "quiet-action");
  QSignalSpy toggled(&open, &Disclosure::toggled);
  open.button->click();
  EXPECT_FALSE(open.body->isVisible());
  EXPECT_EQ(open.button->arrowType(), Qt::RightArrow);
  ASSERT_EQ(toggled.count(), 1);
  // The signal carries the new state, false after closing.
  EXPECT_FALSE(toggled[0][0].toBool());

  Disclosure closed("Details");
  closed.show();
  EXPECT_FALSE(closed.body->isVisible());
  EXPECT_EQ(closed.button->arrowType(), Qt::RightArrow);
}

TEST_F(DialogKit, PageTabsHoldOnlyThePageOnShow) {
  PageTabs tabs;
  std::vector<QWidget*> pages;
  // Three different heights make it possible to tell from the size hint which page was measured.
  for (int height : {40, 80, 200}) {
    auto* page = new QWidget;
    page->setFixedHeight(height);
    pages.push_back(page);
  }
  QSignalSpy changed(&tabs, &PageTabs::currentChanged);
  EXPECT_EQ(tabs.currentIndex(), -1);
  EXPECT_EQ(tabs.currentWidget(), nullptr);
  EXPECT_EQ(tabs.addTab(pages[0], "One"), 0);
  EXPECT_EQ(tabs.addTab(pages[1], "Two"), 1);
  EXPECT_EQ(tabs.addTab(pages[2], "Three"), 2);
  tabs.show();
  EXPECT_EQ(tabs.count(), 3);
  EXPECT_EQ(tabs.currentIndex(), 0);
  EXPECT_TRUE(pages[0]->isVisible());
  EXPECT_FALSE(pages[1]->isVisible());
  EXPECT_FALSE(pages[2]->isVisible());
  // The first page becomes current when it is added and gives the only signal. Adding the other
  // two does not move the selection.
  EXPECT_EQ(changed.count(), 1);

  tabs.setCurrentIndex(2);
  EXPECT_FALSE(pages[0]->isVisible());
  EXPECT_TRUE(pages[2]->isVisible());
  EXPECT_EQ(tabs.currentWidget(), pages[2]);
  // With the third page current, the hint is the tab bar plus that page's 200.
  EXPECT_EQ(tabs.sizeHint().height(), tabs.tabBar()->sizeHint().height() + 200);
  EXPECT_EQ(changed.last()[0].toInt(), 2);
  // An index past the end is ignored: the current page stays at 2 instead of being cleared or
  // clamped.
  tabs.setCurrentIndex(5);
  EXPECT_EQ(tabs.currentIndex(), 2);
  EXPECT_EQ(tabs.widget(3), nullptr);
  EXPECT_EQ(tabs.widget(1), pages[1]);
  // Pages that are not on show remain children of the tabs, which therefore still delete them.
  EXPECT_EQ(pages[1]->parentWidget(), &tabs);
}

TEST_F(DialogKit, ChoiceReportsEveryClick) {
  Choice choice({"Dark", "Light", "System"}, 1);
  ASSERT_EQ(choice.buttons.size(), 3u);
  EXPECT_TRUE(choice.buttons[1]->isChecked());
  EXPECT_TRUE(choice.group->exclusive());
  EXPECT_EQ(choice.buttons[0]->property("component").toString(), "preference-choice");
  QSignalSpy changed(&choice, &Choice::changed);
  // Button 1 is already checked, so this click changes no state and must be reported all the same.
  // Reporting only on a change of the checked state would lose it.
  choice.buttons[1]->click();
  choice.buttons[2]->click();
  ASSERT_EQ(changed.count(), 2);
  EXPECT_EQ(changed[0][0].toInt(), 1);
  EXPECT_EQ(changed[1][0].toInt(), 2);
  EXPECT_TRUE(choice.buttons[2]->isChecked());
  EXPECT_FALSE(choice.buttons[1]->isChecked());
}

TEST_F(DialogKit, CoverageRingFigureAndSegments) {
  CoverageRing ring;
  EXPECT_EQ(ring.figure(), "—");
  EXPECT_TRUE(ring.segments().empty());
  EXPECT_EQ(ring.accessibleName(), "Backup coverage");
  EXPECT_EQ(ring.minimumSize(), QSize(190, 190));
  EXPECT_EQ(ring.sizeHint(), QSize(210, 210));

  ring.set_counts(8, 1, 0);
  EXPECT_EQ(ring.figure(), "12%");  // 12.5 to the even neighbour
  EXPECT_EQ(ring.accessibleDescription(), "1 of 8 files with copy evidence; 0 on another volume.");
  EXPECT_EQ(ring.toolTip(), ring.accessibleDescription());
  ring.set_counts(8, 3, 0);
  // 3 of 8 is 37.5, and its even neighbour lies above, so this half goes up where the previous one
  // went down.
  EXPECT_EQ(ring.figure(), "38%");
  // One file short is never "100%", beside a headline that says a file still needs a backup.
  ring.set_counts(536, 535, 535);
  // 535 of 536 is 99.8 percent, which plain rounding would turn into 100.
  EXPECT_EQ(ring.figure(), "99%");
  ring.set_counts(1, 1, 1);
  EXPECT_EQ(ring.accessibleDescription(), "1 of 1 file with copy evidence; 1 on another volume.");

  ring.set_counts(8, 6, 2);
  using S = CoverageRing::Segment;
  // Angles are in sixteenths of a degree, as Qt's arc drawing takes them, start at the top (90)
  // and run clockwise as negative spans. Of 8 files, 2 are independent (90 degrees), 6 - 2 = 4 are
  // only copied (180) and 2 have no copy (90). Each arc begins one degree late and is two degrees
  // shorter, which leaves gaps: 90 becomes 89 with span -88, 0 becomes -1 with -178, and -180
  // becomes -181 with -88.
  EXPECT_EQ(ring.segments(), (std::vector<S>{{theme::GOOD, 89 * 16, -88 * 16},
                                             {theme::ACCENT, -1 * 16, -178 * 16},
                                             {theme::WARNING, -181 * 16, -88 * 16}}));
  ring.set_counts(8, 6, 2, false);
  // The counts are the same as before; the flag alone empties the ring and replaces figure and
  // description.
  EXPECT_TRUE(ring.segments().empty());
  EXPECT_EQ(ring.figure(), "—");
  EXPECT_EQ(ring.accessibleDescription(), "Copy coverage has not been checked.");
  // No files means no share to compute, so the dash is shown instead of a percentage.
  ring.set_counts(0, 0, 0);
  EXPECT_EQ(ring.figure(), "—");
}

TEST_F(DialogKit, UsageBarTurnsToWarningAtNinetyPercent) {
  struct Case {
    int64_t total, free;
    const char* name;
    const QColor* fill;  // null: only the track
  };
  // Used is total minus free: 100 and 10 give 90, the first value in the warning colour, while 89
  // still has the accent. A total of zero gives 0% and no fill.
  for (const Case& c : {Case{100, 10, "Destination storage: 90% used", &theme::WARNING},
                        Case{100, 11, "Destination storage: 89% used", &theme::ACCENT},
                        Case{0, 0, "Destination storage: 0% used", nullptr},
                        Case{8, 7, "Destination storage: 12% used", &theme::ACCENT},  // 12.5 to even
                        Case{8, 5, "Destination storage: 38% used", &theme::ACCENT}}) {
    UsageBar bar(c.total, c.free);
    EXPECT_EQ(bar.accessibleName(), c.name);
    EXPECT_EQ(bar.toolTip(), c.name);
    EXPECT_EQ(bar.height(), 8);
    bar.resize(200, 8);
    const QImage image = test::render(bar);
    const QColor left = test::rgb_at(image, 1, 4);
    // The bar is 200 pixels wide, so share times 200 is the width of the fill. The pixel at x = 1
    // is compared only when that is at least 4; one eighth, for example, gives 25.
    if (c.fill && bar.share() * 200 >= 4) {
      EXPECT_EQ(left, *c.fill) << c.name;
    } else if (!c.fill) {
      EXPECT_EQ(left, theme::BORDER) << c.name;
    }
    // Pixel 190 lies at 95 percent of the width. Even the fullest case ends at 180, so the track
    // has to show there.
    EXPECT_EQ(test::rgb_at(image, 190, 4) == theme::BORDER, bar.share() < 0.95) << c.name;
  }
}

TEST_F(DialogKit, CoverageBarFillsCopiedThenIndependentShares) {
  // Of 20 files, 4 are independent and 10 copied in all. On 200 pixels that is 0 to 40 in the
  // first colour, 40 to 100 in the second, and track after that; the samples at 20, 60 and 150
  // each fall well inside one part.
  CoverageBar bar(10, 4, 20);
  EXPECT_EQ(bar.accessibleName(), "10 of 20 files with copy evidence");
  bar.resize(200, 8);
  const QImage image = test::render(bar);
  EXPECT_EQ(test::rgb_at(image, 20, 4), theme::GOOD);      // left fifth
  EXPECT_EQ(test::rgb_at(image, 60, 4), theme::ACCENT);    // up to half
  EXPECT_EQ(test::rgb_at(image, 150, 4), theme::BORDER);   // the rest is track
  CoverageBar unchecked(10, 4, 20, nullptr, false);
  EXPECT_EQ(unchecked.toolTip(), "Copy coverage has not been checked.");
  unchecked.resize(200, 8);
  // The same pixel was filled above. With identical counts but coverage unchecked, only the track
  // is painted.
  EXPECT_EQ(test::rgb_at(test::render(unchecked), 20, 4), theme::BORDER);
}
