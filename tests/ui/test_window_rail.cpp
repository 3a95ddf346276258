// The navigation rail: groups and entries by what is offered, the two modes and their
// persistence, tooltips with shortcut hints and counts, and items that are not workspaces.

#include <gtest/gtest.h>

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QStackedWidget>
#include <QStyleOptionViewItem>
#include <QToolButton>
#include <QTranslator>
#include <QTreeWidget>

#include "platform/fs.hpp"
#include "ui/window/status_bar.hpp"

#include "ui/window/navigation_rail.hpp"
#include "ui/window_support.hpp"

using namespace corvane;
using namespace corvane::test;
using ui::window::MainWindow;
using ui::window::NavigationRail;

namespace {

using Rail = WindowTest;

// Group header text → the entry texts under it (expanded mode).
std::vector<std::pair<QString, QStringList>> groups(const NavigationRail& rail) {
  // A vector keeps the rail's order, so comparing two results checks the order of groups and
  // entries too. In collapsed mode the entries themselves are top-level items, so this would
  // return them as groups with empty names.
  std::vector<std::pair<QString, QStringList>> out;
  QTreeWidget* tree = rail.tree();
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* header = tree->topLevelItem(i);
    QStringList entries;
    for (int j = 0; j < header->childCount(); ++j) entries << header->child(j)->text(0);
    out.emplace_back(header->text(0), entries);
  }
  return out;
}

// Takes the workspaces by value, adds a tour factory and hands the result back. The factory keeps
// a reference to the log, so a test declares its log before the window that uses it.
Workspaces with_tours(Workspaces workspaces, TourLog& log) {
  workspaces.set_guides([&log](MainWindow&, Extra) { return std::make_unique<TestGuide>(log); });
  return workspaces;
}

// Compares the complete rail, so an entry that is missing, extra or in the wrong place fails.
// Switching the optional area on adds three entries inside their groups, not at the end: 13 become
// 16.
TEST_F(Rail, GroupsHoldTheOfferedEntriesInRailOrder) {
  TourLog log;
  MainWindow window(with_tours(test_workspaces(), log));
  using Groups = std::vector<std::pair<QString, QStringList>>;
  EXPECT_EQ(groups(*window.navigation()),
            (Groups{{"MY PROJECTS", {"Overview", "Projects", "Sessions"}},
                    {"DATA MANAGEMENT", {"File browser", "Storage and copies", "Backup manager", "Assistant",
                                         "Data hygiene"}},
                    {"CALIBRATION FRAMES", {"Calibration"}},
                    {"CAPTURE PLANNING", {"Equipment", "Sites"}},
                    {"APPLICATION", {"Getting started", "Settings"}}}));
  // The switch is made on a window that already exists, so this also checks that its rail is
  // refilled.
  window.set_talix_enabled(true);
  EXPECT_EQ(groups(*window.navigation()),
            (Groups{{"MY PROJECTS", {"Overview", "Projects", "Sessions"}},
                    {"DATA MANAGEMENT", {"File browser", "Storage and copies", "Backup manager", "Assistant",
                                         "Quarantine", "Data hygiene"}},
                    {"CALIBRATION FRAMES", {"Calibration"}},
                    {"CAPTURE PLANNING", {"TALIX Planner", "Equipment", "Sites"}},
                    {"APPLICATION", {"Getting started", "TALIX explained", "Settings"}}}));

  // A group without offered entries is left out whole; without tours there are none.
  MainWindow few(test_workspaces({Section::SITES, Section::SETTINGS}));
  EXPECT_EQ(groups(*few.navigation()), (Groups{{"CAPTURE PLANNING", {"Sites"}}, {"APPLICATION", {"Settings"}}}));
}

// At the window's default size every entry's icon and label fit the expanded rail, in English and
// in German (whose labels are the longer ones): none is elided.
TEST_F(Rail, EveryEntryFitsTheExpandedRailAtTheDefaultSize) {
  // Declared outside the loop so that it outlives the window that uses its texts. Should an
  // assertion leave the test early, the translator's destructor takes it out of the application.
  QTranslator german;
  ASSERT_TRUE(german.load(
      QString::fromStdString((platform::installed_data_dir() / "translations" / "corvane_de.qm").string())));
  for (const bool in_german : {false, true}) {
    SCOPED_TRACE(in_german ? "German" : "English");
    // The rail takes its texts while the window is built, so the translator has to be installed
    // before that.
    if (in_german) QCoreApplication::installTranslator(&german);
    TourLog log;
    MainWindow window(with_tours(test_workspaces(), log));
    // The optional entries are added so that their labels are measured as well.
    window.set_talix_enabled(true);
    window.resize(1600, 1000);
    window.show();
    // The viewport gets its final width when the pending layout events run; measuring earlier
    // would compare with a stale width.
    QCoreApplication::processEvents();
    QTreeWidget& tree = *window.navigation()->tree();
    ASSERT_TRUE(window.navigation()->expanded());
    // The delegate measures an entry from an option like the one used for painting. It needs the
    // tree's own font, style and icon size, or the width would be that of a differently drawn
    // entry.
    QStyleOptionViewItem option;
    option.initFrom(&tree);
    option.widget = &tree;
    option.decorationSize = tree.iconSize();
    option.features |= QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    int entries = 0;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
      QTreeWidgetItem* header = tree.topLevelItem(i);
      for (int j = 0; j < header->childCount(); ++j, ++entries) {
        // An entry's index is relative to its header, so the header's index is fetched first and
        // passed as the parent.
        const QModelIndex index = tree.model()->index(j, 0, tree.model()->index(i, 0));
        // The size hint covers the item alone. Entries sit one level below their header, so one
        // indentation is added before comparing with the viewport.
        const int needed = tree.indentation() + tree.itemDelegate()->sizeHint(option, index).width();
        EXPECT_LE(needed, tree.viewport()->width()) << header->child(j)->text(0).toStdString();
      }
    }
    // Guards against a loop that measured nothing: 3 + 6 + 1 + 3 + 3 entries with tours and the
    // optional area on.
    EXPECT_EQ(entries, 16);
    if (in_german) QCoreApplication::removeTranslator(&german);
  }
}

TEST_F(Rail, ItemsCarryValuesIconsAndTooltips) {
  TourLog log;
  MainWindow window(with_tours(test_workspaces(), log));
  NavigationRail& rail = *window.navigation();
  // The section's value and its label differ: the item stores "filters" and shows "Equipment".
  // Code that looks up an entry should use the stored value, which does not change with the
  // language.
  QTreeWidgetItem* filters = rail.item(Section::FILTERS);
  EXPECT_EQ(filters->data(0, NavigationRail::ENTRY_ROLE).toString(), QStringLiteral("filters"));
  EXPECT_FALSE(filters->icon(0).isNull());
  // Showing the Overview refreshed the counts; a refill brings the shortcut hints back.
  EXPECT_EQ(filters->toolTip(0), QStringLiteral("Equipment"));
  rail.rebuild();
  // The item is looked up again because a refill may replace the items, and the earlier pointer
  // would then dangle. A shortcut hint is set off by two spaces, a count by one.
  EXPECT_EQ(rail.item(Section::FILTERS)->toolTip(0), QStringLiteral("Equipment  (Ctrl+7)"));
  // An entry without a shortcut hint keeps its bare label, with no empty brackets.
  EXPECT_EQ(rail.item(Section::HYGIENE)->toolTip(0), QStringLiteral("Data hygiene"));
  // Refilling the tree must not move the window to another section.
  EXPECT_EQ(window.current_section(), Section::OVERVIEW);
  QTreeWidgetItem* guide = rail.item(Extra::GUIDE);
  // A tour starts something instead of showing a page, so its item cannot be selected like a
  // section.
  EXPECT_FALSE(guide->flags().testFlag(Qt::ItemIsSelectable));
  EXPECT_TRUE(guide->toolTip(0).startsWith(QStringLiteral("A short walk through the first steps")));
  QTreeWidgetItem* header = rail.tree()->topLevelItem(0);
  EXPECT_EQ(header->data(0, NavigationRail::GROUP_ROLE).toString(), QStringLiteral("group"));
  EXPECT_FALSE(header->flags().testFlag(Qt::ItemIsSelectable));
  EXPECT_TRUE(header->font(0).bold());
}

// Collapses through the button, checks that the page behind it is left alone, then opens a second
// window to see whether the mode was stored.
TEST_F(Rail, CollapsingKeepsTheSectionAndIsRemembered) {
  MainWindow window(test_workspaces());
  window.resize(1600, 1000);
  window.show();
  window.select_section(Section::SITES);
  TestPage* sites = page_of(window, Section::SITES);
  // The page widget is remembered so that it can be compared by identity after the collapse; an
  // equal section alone would not reveal a rebuilt page.
  QWidget* shown = static_cast<QStackedWidget*>(window.centralWidget())->currentWidget();
  NavigationRail& rail = *window.navigation();

  rail.toggle_button()->click();
  EXPECT_FALSE(rail.expanded());
  EXPECT_FALSE(window.expanded_navigation_action()->isChecked());
  EXPECT_EQ(window.current_section(), Section::SITES);
  // The one reload came from selecting the section. A second would mean that refilling the rail
  // had selected it again.
  EXPECT_EQ(sites->reloads, 1);
  EXPECT_EQ(static_cast<QStackedWidget*>(window.centralWidget())->currentWidget(), shown);
  // Without tours or the optional area there are 3 + 5 + 1 + 2 + 1 entries.
  EXPECT_EQ(rail.tree()->topLevelItemCount(), 12);  // entries only, no headers
  for (int i = 0; i < rail.tree()->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = rail.tree()->topLevelItem(i);
    EXPECT_TRUE(item->text(0).isEmpty());
    // With the text gone, the tooltip is what still names the entry.
    EXPECT_FALSE(item->toolTip(0).isEmpty());
    EXPECT_EQ(item->textAlignment(0), static_cast<int>(Qt::AlignCenter));
  }
  EXPECT_EQ(rail.maximumWidth(), 74);
  EXPECT_EQ(rail.tree()->maximumWidth(), 66);
  EXPECT_EQ(rail.toggle_button()->text(), QStringLiteral("›"));
  EXPECT_EQ(rail.toggle_button()->toolTip(), QStringLiteral("Expand navigation"));
  // This says something because the window was shown; in a window never shown, isVisible is false
  // for any child.
  EXPECT_FALSE(rail.footer_label()->isVisible());

  // The mode survives into the next window; the View action leads back.
  MainWindow next(test_workspaces());
  // The first window is still open here, so the mode must be stored when it changes and not when a
  // window closes.
  EXPECT_FALSE(next.navigation()->expanded());
  EXPECT_FALSE(next.expanded_navigation_action()->isChecked());
  next.expanded_navigation_action()->trigger();
  EXPECT_TRUE(next.navigation()->expanded());
  EXPECT_EQ(next.navigation()->maximumWidth(), 226);
  EXPECT_EQ(next.navigation()->toggle_button()->text(), QStringLiteral("‹"));
  EXPECT_EQ(next.navigation()->tree()->topLevelItem(0)->text(0), QStringLiteral("MY PROJECTS"));
}

// Moves the tree's current item onto a header and then a tour, as arrow keys would, and checks
// that breadcrumb and page stay with Projects.
TEST_F(Rail, HeadersAndToursNeverBecomeTheSection) {
  TourLog log;
  MainWindow window(with_tours(test_workspaces(), log));
  window.select_section(Section::PROJECTS);
  NavigationRail& rail = *window.navigation();
  rail.tree()->setCurrentItem(rail.tree()->topLevelItem(0));  // a header, reached by keyboard
  rail.tree()->setCurrentItem(rail.item(Extra::GUIDE));
  EXPECT_EQ(window.breadcrumb()->text(), QStringLiteral("My projects / Projects"));
  EXPECT_EQ(static_cast<QStackedWidget*>(window.centralWidget())->currentWidget(),
            window.built_page(Section::PROJECTS));
  EXPECT_EQ(log.starts, 0);  // only a click starts a tour
}

TEST_F(Rail, CountsReplaceTheShortcutHintUntilTheRailIsRefilled) {
  MainWindow window(test_workspaces());
  window.select_section(Section::PROJECTS);
  // Changing the number announces nothing, so the counts have to be refreshed by hand on the next
  // line.
  page_of(window, Section::PROJECTS)->rows = 3;
  window.refresh_nav_counts();
  NavigationRail& rail = *window.navigation();
  EXPECT_EQ(rail.item(Section::PROJECTS)->toolTip(0), QStringLiteral("Projects (3)"));
  EXPECT_EQ(rail.item(Section::NIGHTS)->toolTip(0), QStringLiteral("Sessions"));  // never built
  EXPECT_EQ(rail.item(Section::OVERVIEW)->toolTip(0), QStringLiteral("Overview"));  // built, 0 rows

  // The Storage and copies page's "loaded" refreshes the counts too.
  window.select_section(Section::SAFETY);
  // The number is set before the signal, because the refresh it triggers reads the count at that
  // moment.
  page_of(window, Section::SAFETY)->rows = 2;
  emit page_of(window, Section::SAFETY)->loaded();
  EXPECT_EQ(rail.item(Section::SAFETY)->toolTip(0), QStringLiteral("Storage and copies (2)"));

  // Changing the mode refills the tree, which drops the count and brings the shortcut hint back.
  rail.set_expanded(false);
  EXPECT_EQ(rail.item(Section::PROJECTS)->toolTip(0), QStringLiteral("Projects  (Ctrl+2)"));
}

TEST_F(Rail, TextsFollowTheLanguageInstalledAtConstruction) {
  QTranslator german;
  ASSERT_TRUE(german.load(
      QString::fromStdString((platform::installed_data_dir() / "translations" / "corvane_de.qm").string())));
  QCoreApplication::installTranslator(&german);
  {
    // The inner block destroys the window before the translator is removed, so the window never
    // sees the language change back.
    MainWindow window(test_workspaces());
    window.select_section(Section::PROJECTS);
    EXPECT_EQ(window.navigation()->tree()->topLevelItem(0)->text(0), QStringLiteral("MEINE PROJEKTE"));
    EXPECT_EQ(window.navigation()->item(Section::PROJECTS)->text(0), QStringLiteral("Projekte"));
    EXPECT_EQ(window.breadcrumb()->text(), QStringLiteral("Meine Projekte / Projekte"));
    // This text is translated at the moment of the call, so it has to be asked for while the
    // translator is installed.
    EXPECT_EQ(ui::window::archive_text({}), QStringLiteral("Kein Archiv eingelesen"));
  }
  QCoreApplication::removeTranslator(&german);
}

}  // namespace
