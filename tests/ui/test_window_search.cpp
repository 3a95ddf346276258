// The toolbar's archive search: section hits at once, archive hits from the worker, newest text
// wins, the popup and Return.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>

#include "domain/tasks/task_runtime_support.hpp"
#include "ui/window/search.hpp"
#include "ui/window_support.hpp"

using namespace corvane;
using namespace corvane::test;
using ui::window::MainWindow;
using ui::window::SearchField;

namespace {

// Drives a window's search field against a catalogue each test fills itself. Setting the text
// lists matching sections at once; from two characters on, a worker also reads the archive and its
// hits are added later. The helper therefore types and polls until no answer is outstanding, and
// results are compared as the lines a person would read. Rows have to be committed before a search
// can see them, which the last test shows with a transaction held open.
class Search : public WindowTest {
 protected:
  // The insert fills in the row's id, which is handed back so that a test can check which project
  // was opened.
  int64_t add_project(const std::string& name) {
    int64_t id = 0;
    write([&](db::Session& session) {
      db::Project project{.name = name};
      db::insert(session, project);
      id = project.id;
    });
    return id;
  }
  // Types `text` and waits for the archive answer, if one was asked for.
  static void type(SearchField& field, const QString& text) {
    field.setText(text);
    // A failed assertion here leaves this helper alone and not the test that called it; the checks
    // after the call still run.
    ASSERT_TRUE(wait_until([&] { return !field.searching(); }));
  }
  static QStringList entries(const SearchField& field) {
    QStringList out;
    for (const auto& hit : field.hits()) out << SearchField::entry_text(hit);
    return out;
  }
};

TEST_F(Search, OneCharacterListsOnlyOfferedSections) {
  add_project("Pelican");
  MainWindow window(test_workspaces());
  SearchField& field = *window.search_field();
  field.setText(QStringLiteral("p"));
  EXPECT_FALSE(field.searching());  // no archive read for one character
  // The letter may stand anywhere in the label, as in "copies" or "Backup". The group name is not
  // searched: Sites belongs to Capture planning and is not listed. Nor is the project Pelican, as
  // one character does not reach the archive.
  EXPECT_EQ(entries(field), (QStringList{"Projects  —  My projects", "Storage and copies  —  Data management",
                                         "Backup manager  —  Data management", "Equipment  —  Capture planning"}));

  // The optional area's planner is a hit only while it is offered.
  type(field, QStringLiteral("plan"));
  EXPECT_TRUE(field.hits().empty());
  window.set_talix_enabled(true);
  // Spaces around the text and its case make no difference: this finds what "plan" would.
  type(field, QStringLiteral(" PLAN "));
  EXPECT_EQ(entries(field), QStringList{"TALIX Planner  —  Capture planning"});

  // A second character adds the archive.
  type(field, QStringLiteral("pe"));
  EXPECT_EQ(entries(field), QStringList{"Pelican  —  My projects"});

  MainWindow bare(test_workspaces({Section::SITES}));
  bare.search_field()->setText(QStringLiteral("p"));
  EXPECT_TRUE(bare.search_field()->hits().empty());
}

TEST_F(Search, AnArchiveHitShowsOnlyWhileItsSectionIsOfferedAndOpensIt) {
  const int64_t pelican = add_project("Pelican");
  {
    // The project exists, but its section is not offered here, so there would be nowhere to open
    // it and the hit is dropped.
    MainWindow without(test_workspaces({Section::OVERVIEW, Section::NIGHTS}));
    type(*without.search_field(), QStringLiteral("pelic"));
    EXPECT_TRUE(without.search_field()->hits().empty());
  }
  MainWindow window(test_workspaces({Section::OVERVIEW, Section::PROJECTS}));
  SearchField& field = *window.search_field();
  type(field, QStringLiteral("pelic"));
  ASSERT_EQ(entries(field), QStringList{"Pelican  —  My projects"});
  field.activate_first();
  EXPECT_EQ(window.current_section(), Section::PROJECTS);
  // The page gets the id of the project that was found, so opening the section alone would not
  // pass.
  EXPECT_EQ(page_of(window, Section::PROJECTS)->calls.last(), QStringLiteral("show_project %1").arg(pelican));
}

TEST_F(Search, TheTextIsMatchedLiterally) {
  add_project("100% Ha");
  // As an SQL pattern the percent sign would stand for any run of characters, and "100%" would
  // find this name too.
  add_project("1000 stars");
  add_project("Tom & Jerry");
  MainWindow window(test_workspaces());
  SearchField& field = *window.search_field();
  type(field, QStringLiteral("100%"));
  EXPECT_EQ(entries(field), QStringList{"100% Ha  —  My projects"});
  type(field, QStringLiteral("& J"));
  ASSERT_EQ(field.popup()->actions().size(), 1);
  // The popup shows the ampersand, not a mnemonic.
  EXPECT_EQ(field.popup()->actions().first()->text(), QStringLiteral("Tom && Jerry  —  My projects"));
}

TEST_F(Search, TheListKeepsTenEntriesWithoutDuplicates) {
  // Nine, so that one more matches than the eight the archive contributes. Three sections and
  // eight hits make eleven, and the last is cut.
  for (int i = 1; i <= 9; ++i) add_project("Seagull " + std::to_string(i));
  MainWindow window(test_workspaces());
  SearchField& field = *window.search_field();
  type(field, QStringLiteral("se"));
  // Three sections first, then the archive's eight, cut to ten.
  ASSERT_EQ(field.hits().size(), 10u);
  // Sections stand before archive hits, and "File browser" is found through the middle of
  // "browser".
  EXPECT_EQ(entries(field).mid(0, 4), (QStringList{"Sessions  —  My projects", "File browser  —  Data management",
                                                   "Settings  —  Application", "Seagull 1  —  My projects"}));
  EXPECT_EQ(field.popup()->actions().size(), 10);

  // The same camera named by a confirmed name and by frames is listed once.
  write([](db::Session& session) {
    db::StorageLocation volume{.label = "Disk", .volume_id = "fsuuid-cam"};
    db::insert(session, volume);
    db::Frame frame{.storage_location_id = volume.id, .relative_path = "a.fits", .file_name = "a.fits"};
    frame.instrument = "VeilCam";
    db::insert(session, frame);
    // The raw name differs from the frame's just in case. Both sources lead to "VeilCam", so two
    // finds must become one line.
    db::EquipmentAlias alias{.kind = "instrument", .raw_name = "VEILCAM", .canonical_name = "VeilCam"};
    db::insert(session, alias);
  });
  type(field, QStringLiteral("veilc"));
  EXPECT_EQ(entries(field), QStringList{"VeilCam  —  Camera"});
}

TEST_F(Search, ReturnOpensTheFirstHitEvenWithThePopupClosed) {
  const int64_t pelican = add_project("Pelican");
  MainWindow window(test_workspaces());
  SearchField& field = *window.search_field();

  QTest::keyClick(&field, Qt::Key_Return);  // an empty list: nothing
  EXPECT_EQ(window.current_section(), Section::OVERVIEW);

  type(field, QStringLiteral("pelic"));
  // The hits are there although no popup is, so Return has to work from the hits and not from the
  // menu.
  EXPECT_FALSE(field.popup()->isVisible());
  QTest::keyClick(&field, Qt::Key_Return);
  EXPECT_EQ(window.current_section(), Section::PROJECTS);
  EXPECT_EQ(page_of(window, Section::PROJECTS)->calls.last(), QStringLiteral("show_project %1").arg(pelican));
  // Opening a hit empties the field and the list, so a second Return does not open it again.
  EXPECT_TRUE(field.text().isEmpty());
  EXPECT_TRUE(field.hits().empty());

  // A section hit opens its workspace.
  field.setText(QStringLiteral("sites"));
  // There is no wait for the archive here: the section hit is in the list as soon as the text is
  // set.
  QTest::keyClick(&field, Qt::Key_Return);
  EXPECT_EQ(window.current_section(), Section::SITES);

  // Return before the archive answered opens its first hit once it arrives.
  field.setText(QStringLiteral("pelic"));
  // Makes sure that the answer is still outstanding. No section matches "pelic", so Return has
  // nothing to open yet and must be remembered.
  ASSERT_TRUE(field.searching());
  QTest::keyClick(&field, Qt::Key_Return);
  ASSERT_TRUE(wait_until([&] { return window.current_section() == Section::PROJECTS; }));
  EXPECT_TRUE(field.text().isEmpty());
}

TEST_F(Search, TheNewestTextWins) {
  add_project("Pelican");
  add_project("Heart");
  MainWindow window(test_workspaces());
  SearchField& field = *window.search_field();
  field.setText(QStringLiteral("pelic"));
  // No events run between the two texts, so the first answer cannot have been shown yet; whenever
  // it comes, it must not replace the newer one.
  field.setText(QStringLiteral("hear"));
  ASSERT_TRUE(wait_until([&] { return !field.searching(); }));
  EXPECT_EQ(entries(field), QStringList{"Heart  —  My projects"});
  // Shortening below two characters drops whatever is still on its way.
  field.setText(QStringLiteral("pelic"));
  field.setText(QStringLiteral("x"));
  EXPECT_FALSE(field.searching());
  // Gives an answer to the dropped search the chance to arrive before the list is checked.
  QCoreApplication::processEvents();
  EXPECT_TRUE(field.hits().empty());
}

TEST_F(Search, ThePopupOpensBelowTheFocusedFieldAndTypingGoesOn) {
  add_project("Pelican");
  MainWindow window(test_workspaces());
  window.resize(1600, 1000);
  window.show();
  // A widget takes the keyboard focus only in the active window, and the focus is asserted below.
  QApplication::setActiveWindow(&window);
  SearchField& field = *window.search_field();

  // The action is found by its shortcut and triggered directly, so the test depends on the key
  // combination but not on how key presses are delivered.
  for (QAction* action : window.actions()) {
    if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_K)) action->trigger();
  }
  ASSERT_TRUE(field.hasFocus());
  QTest::keyClick(&field, Qt::Key_P);
  ASSERT_TRUE(field.popup()->isVisible());
  // The popup's top edge meets the field's bottom edge in screen coordinates, so it does not cover
  // the text being typed.
  EXPECT_EQ(field.popup()->pos().y(), field.mapToGlobal(QPoint(0, field.height())).y());
  // Keys reach the field while the popup is open.
  QTest::keyClicks(field.popup(), QStringLiteral("eli"));
  EXPECT_EQ(field.text(), QStringLiteral("peli"));
  ASSERT_TRUE(wait_until([&] { return !field.searching(); }));
  EXPECT_EQ(entries(field), QStringList{"Pelican  —  My projects"});
  // This takes the menu's own path: Down marks the first entry and Return chooses it, where other
  // tests press Return in the field.
  QTest::keyClick(field.popup(), Qt::Key_Down);
  QTest::keyClick(field.popup(), Qt::Key_Return);
  EXPECT_EQ(window.current_section(), Section::PROJECTS);
  EXPECT_FALSE(field.popup()->isVisible());
}

TEST_F(Search, AnswersWhileAScanWritesAndShowsWhatItCommitted) {
  add_project("Veil nebula");
  MainWindow window(test_workspaces());
  SearchField& field = *window.search_field();
  // An underscore matches any single character in an SQL pattern and would find the space in "Veil
  // nebula"; an empty list shows it is taken literally.
  type(field, QStringLiteral("veil_"));
  EXPECT_TRUE(field.hits().empty());

  // A scan in the middle of its write: frames inserted, the transaction still open.
  db::Session scan(db::init());
  db::StorageLocation volume{.label = "Disk", .volume_id = "fsuuid-scan"};
  db::insert(scan, volume);
  for (int i = 0; i < 3; ++i) {
    db::Frame frame{.storage_location_id = volume.id,
                    .relative_path = "veil/veil_" + std::to_string(i) + ".fits",
                    .file_name = "veil_" + std::to_string(i) + ".fits",
                    .captured_at = "2024-08-0" + std::to_string(i + 1) + "T22:00:00+00:00"};
    db::insert(scan, frame);
  }
  // Typing goes on at once; the answer comes from the worker, without the uncommitted frames.
  field.setText(QStringLiteral("veil"));
  // Shows that setting the text came back before the answer, so the open write does not hold up
  // typing.
  EXPECT_TRUE(field.searching());
  ASSERT_TRUE(wait_until([&] { return !field.searching(); }));
  EXPECT_EQ(entries(field), QStringList{"Veil nebula  —  My projects"});

  scan.commit();
  // The same text found nothing before the commit. Now it finds the three frames, newest capture
  // first: veil_2 is from 3 August, veil_0 from 1 August.
  type(field, QStringLiteral("veil_"));
  EXPECT_EQ(entries(field),
            (QStringList{"veil_2.fits  —  My projects", "veil_1.fits  —  My projects", "veil_0.fits  —  My projects"}));
}

}  // namespace
