// The Sessions page against a catalogue of its own: what a reload shows, which block a night
// opens at, the writes of one block and their one-night refresh, and the archive-wide actions
// with their dialogs answered by the test.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTranslator>

#include "db/sqlite.hpp"
#include "domain/nights/session_merge.hpp"
#include "domain/tasks/task_controller.hpp"
#include "generated_archive.hpp"
#include "platform/fs.hpp"
#include "ui/equipment/filter_assignment_dialog.hpp"
#include "ui/equipment/filter_dialog.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/nights/assignment_dialog.hpp"
#include "ui/nights/nights_page.hpp"
#include "ui/nights/session_merge_dialog.hpp"
#include "ui/nights/target_dialog.hpp"
#include "ui/overview/activity_heatmap.hpp"
#include "ui/sessions_support.hpp"
#include "ui/tasks/catalogue_read.hpp"

using namespace corvane;
using namespace corvane::ui::nights;

namespace {

// Each test fills the catalogue behind `engine` first and then opens a page on it. The page reads
// nothing of later direct edits until it is reloaded, so the order of seeding, opening and
// reloading matters.
class SessionsPage : public test::SessionsTest {
 protected:
  // The page gets a size but is not shown, which is why the tests ask isVisibleTo() for its
  // widgets. A test that depends on layout shows it itself.
  std::unique_ptr<NightsPage> page() {
    auto shown = std::make_unique<NightsPage>(nullptr, engine);
    shown->resize(1200, 900);
    return shown;
  }
  // A block of `night` with `count` science lights from 22:00 UTC on, on the project `target`.
  int64_t night_block(const std::string& night, std::optional<int64_t> target, int count = 2,
                      db::ObservingSession b = {}, const std::string& hour = "22") {
    const int64_t id = block(night, target, b);
    // Minutes start at 10 to keep them at two digits: two lights at hour 22 are taken at 22:10 and
    // 22:11. More than 50 lights would run past minute 59.
    for (int i = 0; i < count; ++i)
      light(id, night + "T" + hour + ":" + std::to_string(10 + i) + ":00+00:00", {.filter = "Ha"});
    return id;
  }
  // Each block that the page's panel shows a card for, in the night's order.
  static std::vector<int64_t> card_ids(const NightsPage& page) {
    // A night must be shown and have records, or the lookup throws. Going through the records
    // gives the order of the night, which the map of cards is not asked for.
    std::vector<int64_t> ids;
    for (const NightSummary& summary : page.records_by_date().at(*page.shown_day()))
      if (page.blocks().contains(summary.session_id)) ids.push_back(summary.session_id);
    return ids;
  }
  // Every later connection gives up at once on SQLite's own lock instead of waiting for it.
  void give_up_at_once_on_locks() {
    // The leases are held until the function returns. Giving each back at once could hand the same
    // connection out again and leave the others with their old waiting time.
    std::vector<db::Engine::Lease> leases;
    for (int i = 0; i < 4; ++i) {
      leases.push_back(engine->checkout());
      // With a timeout of zero SQLite reports a busy database at once, so a test of a refused
      // write does not sit through the wait.
      leases.back()->set_busy_timeout(0);
    }
  }
  // Another connection that holds SQLite's write lock until it is dropped.
  std::unique_ptr<db::Connection> lock_catalogue() {
    give_up_at_once_on_locks();
    // This connection is opened apart from the engine's own, so its lock stands against the page
    // as that of another program would.
    auto outside = db::Connection::open(engine->path());
    // BEGIN IMMEDIATE takes the write lock now and not at the first write. Nothing is committed;
    // closing the connection ends the transaction and frees the lock, so the scope of the returned
    // pointer decides how long writes fail.
    outside->exec_script("BEGIN IMMEDIATE");
    return outside;
  }

  // These ids stay 0 until a test creates the project, setup or site it needs.
  int64_t m42 = 0;
  int64_t setup_a = 0;
  int64_t home = 0;
};

TEST_F(SessionsPage, AnEmptyCatalogueShowsNoActionsAndNoNight) {
  auto shown = page();
  shown->reload();
  for (QPushButton* button : {shown->assign_button(), shown->filter_button(), shown->merge_button()})
    EXPECT_FALSE(button->isVisibleTo(shown.get()));
  EXPECT_FALSE(shown->outstanding_line()->isVisibleTo(shown.get()));
  EXPECT_TRUE(shown->calendar()->emptiness()->isVisibleTo(shown.get()));
  EXPECT_EQ(shown->night_title()->text(), QStringLiteral("No session selected"));
  EXPECT_EQ(shown->night_summary()->text(), QString());
  EXPECT_EQ(shown->selected_session(), std::nullopt);
  EXPECT_EQ(shown->count(), 0);
  // The anchor is set even while the button is hidden.
  EXPECT_EQ(shown->assign_button()->property("guideAnchor").toString(), QStringLiteral("nights.assign"));
}

TEST_F(SessionsPage, TheOutstandingLineCountsBlocksLackingASetupOrASite) {
  m42 = project("M 42");
  setup_a = setup("A");
  home = site("Home");
  night_block("2024-01-10", m42, 2, {.site_id = home, .setup_id = setup_a});
  // This block lacks both a setup and a site, yet the line below says 1: it counts blocks, not
  // missing answers.
  const int64_t open = night_block("2024-01-11", m42, 2);
  auto shown = page();
  shown->reload();
  EXPECT_TRUE(shown->assign_button()->isVisibleTo(shown.get()));
  EXPECT_EQ(shown->outstanding_line()->text(), QStringLiteral("Capture blocks still without a setup or a site: 1"));
  EXPECT_TRUE(shown->outstanding_line()->isVisibleTo(shown.get()));
  EXPECT_EQ(shown->count(), 2);
  EXPECT_EQ(shown->model()->rowCount(), 2);

  // Once every block is assigned the buttons stay and the line goes.
  edit([&](db::Session& s) {
    // The edit goes straight to the catalogue, so the page learns of it only through the reload
    // that follows.
    s.exec("UPDATE session SET setup_id = ?, site_id = ? WHERE id = ?", {setup_a, home, open});
  });
  shown->reload();
  EXPECT_TRUE(shown->assign_button()->isVisibleTo(shown.get()));
  EXPECT_FALSE(shown->outstanding_line()->isVisibleTo(shown.get()));
}

TEST_F(SessionsPage, ANightOpensAtItsFirstIncompleteBlock) {
  m42 = project("M 42");
  const int64_t m31 = project("M 31");
  setup_a = setup("A");
  home = site("Home");
  // The complete block starts at 20:10 and the one without a site at 23:10. Opening at the later
  // one can then only come from its missing site, not from the order of time.
  const int64_t ready = night_block("2024-01-10", m42, 2, {.site_id = home, .setup_id = setup_a}, "20");
  const int64_t no_site = night_block("2024-01-10", m31, 2, {.setup_id = setup_a}, "23");
  const int64_t newest = night_block("2024-02-01", std::nullopt, 1);
  auto shown = page();
  shown->reload();
  // The earliest block of the newest night is shown first.
  EXPECT_EQ(shown->selected_session(), newest);
  // The newest night has one block without a project, so it counts no target but still one capture
  // block.
  EXPECT_EQ(shown->night_summary()->text(), QStringLiteral("0 targets · 1 capture block · 0 auxiliary exposures"));
  EXPECT_EQ(shown->night_title()->text(), QStringLiteral("Thursday, February 1, 2024"));

  const auto day = [&](const std::string& date) {
    for (const activity::SessionActivity& d : shown->calendar()->records())
      if (d.date == date) return d;
    // A date that the calendar does not hold gives an empty activity, without any session ids.
    return activity::SessionActivity{};
  };
  shown->activate_day(QStringLiteral("2024-01-10"), day("2024-01-10"));
  EXPECT_EQ(shown->selected_session(), no_site);
  EXPECT_EQ(card_ids(*shown), (std::vector<int64_t>{ready, no_site}));
  EXPECT_TRUE(shown->blocks().at(no_site)->property("selected").toBool());
  EXPECT_FALSE(shown->blocks().at(ready)->property("selected").toBool());
  EXPECT_EQ(shown->calendar()->canvas()->selected_day(), QDate(2024, 1, 10));

  // With every block complete the day's first block (the lowest id) is chosen.
  edit([&](db::Session& s) { s.exec("UPDATE session SET site_id = ? WHERE id = ?", {home, no_site}); });
  shown->reload();
  activity::SessionActivity later_first = day("2024-01-10");
  // Handing the ids over in reverse shows what decides once no block is incomplete: the first id
  // of the list is taken. The calendar's own record lists the other block first and leads to that
  // one.
  later_first.session_ids = {no_site, ready};
  shown->activate_day(QStringLiteral("2024-01-10"), later_first);
  EXPECT_EQ(shown->selected_session(), no_site);
  shown->activate_day(QStringLiteral("2024-01-10"), day("2024-01-10"));
  EXPECT_EQ(shown->selected_session(), ready);
}

TEST_F(SessionsPage, TheNightHeadingCountsTargetsBlocksAndAuxiliaryExposures) {
  m42 = project("M 42");
  const int64_t m31 = project("M 31");
  night_block("2024-01-10", m42, 2);
  const int64_t second = night_block("2024-01-10", m31, 1);
  // The second block keeps one science light beside its three auxiliary exposures, so it still
  // counts as a block of the night with a target.
  for (int i = 0; i < 3; ++i)
    light(second, "2024-01-10T23:3" + std::to_string(i) + ":00+00:00", {.capture_purpose = "auxiliary"});
  auto shown = page();
  shown->reload();
  EXPECT_EQ(shown->night_summary()->text(), QStringLiteral("2 targets · 2 capture blocks · 3 auxiliary exposures"));
  // Two blocks give two timeline records; the auxiliary exposures do not add one of their own.
  EXPECT_EQ(shown->timeline()->records().size(), 2u);
}

TEST_F(SessionsPage, ShowingABlockScrollsItsCardIntoViewAndCardsFollowTheAssessmentSwitch) {
  m42 = project("M 42");
  std::vector<int64_t> ids;
  // The blocks start at hours 18 to 23, so the front of `ids` is the earliest card and the back
  // the latest.
  for (int i = 0; i < 6; ++i) ids.push_back(night_block("2024-01-10", m42, 1, {}, std::to_string(18 + i)));
  auto shown = page();
  shown->resize(1100, 700);
  // Scrolling needs real geometry, so here the page is shown, and at a height that six cards do
  // not fit into.
  shown->show();
  shown->set_talix_enabled(false);
  shown->reload();
  // The layout has to be finished before the scroll bar is read, or its value would say nothing
  // about where the cards are.
  test::settle();
  EXPECT_EQ(shown->detail_scroll()->verticalScrollBar()->value(), 0);
  // With the switch off a card has no quality value at all, and the lookup answers with null.
  EXPECT_EQ(shown->blocks().at(ids.front())->panel_value(QStringLiteral("quality")), nullptr);

  shown->show_session(ids.back());
  EXPECT_EQ(shown->selected_session(), ids.back());
  EXPECT_GT(shown->detail_scroll()->verticalScrollBar()->value(), 0);

  shown->set_talix_enabled(true);
  shown->reload();
  // The card is looked up again after the reload instead of being held from before, as this test
  // does not rely on cards surviving a full reload.
  EXPECT_NE(shown->blocks().at(ids.front())->panel_value(QStringLiteral("quality")), nullptr);
}

TEST_F(SessionsPage, ASiteChosenOnACardReReadsOnlyItsNight) {
  m42 = project("M 42");
  setup_a = setup("A");
  home = site("Home");
  const int64_t first = night_block("2024-01-10", m42, 2, {.setup_id = setup_a}, "20");
  const int64_t second = night_block("2024-01-10", m42, 2, {.setup_id = setup_a}, "23");
  auto shown = page();
  shown->reload();
  ASSERT_EQ(shown->shown_day(), QStringLiteral("2024-01-10"));
  // The second block is chosen because the night opens at the first, which lacks a site too. The
  // pointer is held to tell a card patched in place from a new one.
  SessionBlock* card = shown->blocks().at(second);
  QSignalSpy changed(shown.get(), &ui::window::Page::changed);
  // Changing the index is what triggers the write; there is no separate button to confirm it.
  card->site_chooser()->setCurrentIndex(card->site_chooser()->findText(QStringLiteral("Home")));

  EXPECT_EQ(stored(second).site_id, home);
  EXPECT_EQ(changed.count(), 1);
  // The same cards, patched in place, with the block acted on selected.
  EXPECT_EQ(shown->blocks().at(second), card);
  // The selection has moved from the first block to the one whose card was used.
  EXPECT_EQ(shown->selected_session(), second);
  EXPECT_EQ(card->dossier().site_name, "Home");
  EXPECT_EQ(card->site_chooser()->currentText(), QStringLiteral("Home"));
  EXPECT_EQ(shown->records().at(second).site_id, home);
  // Both blocks lacked a site before. One has it now, so the count falls from 2 to 1 without a
  // full reload.
  EXPECT_EQ(shown->outstanding_line()->text(), QStringLiteral("Capture blocks still without a setup or a site: 1"));
  EXPECT_EQ(shown->records().at(first).site_id, std::nullopt);

  // Clearing it again is a write like any other.
  card->site_chooser()->setCurrentIndex(0);
  // Index 0 of the chooser stands for no site, and choosing it stores a null.
  EXPECT_EQ(stored(second).site_id, std::nullopt);
  EXPECT_EQ(changed.count(), 2);
}

TEST_F(SessionsPage, TheCapturePurposeIsStatedByHandAndANightThatLosesItsScienceGoes) {
  m42 = project("M 42");
  const int64_t older = night_block("2024-01-09", m42, 1);
  const int64_t both_a = night_block("2024-01-10", m42, 2, {}, "20");
  const int64_t both_b = night_block("2024-01-10", m42, 2, {}, "23");
  auto shown = page();
  shown->reload();
  shown->blocks().at(both_b)->purpose_button()->click();
  // The block has two lights, and both must carry the new purpose together with the mark that it
  // was set by hand.
  EXPECT_EQ(purposes(both_b), (std::vector<std::pair<std::string, std::string>>(2, {"auxiliary", "manual"})));
  // The block keeps its record because the other block still gives the night science exposures.
  EXPECT_TRUE(shown->records().at(both_b).is_auxiliary());
  EXPECT_EQ(shown->blocks().at(both_b)->purpose_button()->text(), QStringLiteral("Treat as project exposures"));

  // The night's only science block made auxiliary: the night leaves the list, the page reloads in
  // full and falls back to the earliest block of the newest night.
  shown->blocks().at(both_a)->purpose_button()->click();
  EXPECT_FALSE(shown->records_by_date().contains(QStringLiteral("2024-01-10")));
  EXPECT_EQ(shown->selected_session(), older);
  EXPECT_EQ(shown->shown_day(), QStringLiteral("2024-01-09"));
  // A purpose request for a block without a record does nothing.
  shown->toggle_capture_purpose(both_a);
  // The purpose is unchanged. Had the request been carried out, it would have turned the exposures
  // back into project ones.
  EXPECT_EQ(purposes(both_a), (std::vector<std::pair<std::string, std::string>>(2, {"auxiliary", "manual"})));
}

TEST_F(SessionsPage, ARefusedSiteChoiceLeavesTheStoredSiteInTheChooser) {
  m42 = project("M 42");
  home = site("Home");
  const int64_t other = site("Other");
  const int64_t id = night_block("2024-01-10", m42, 2, {.site_id = home});
  auto shown = page();
  shown->reload();
  QComboBox* chooser = shown->blocks().at(id)->site_chooser();
  QSignalSpy changed(shown.get(), &ui::window::Page::changed);
  {
    // The lock is taken after the page has loaded and ends with this block, so it meets the write
    // of the site and neither the reading before nor the second attempt below.
    const auto outside = lock_catalogue();
    chooser->setCurrentIndex(chooser->findText(QStringLiteral("Other")));
  }
  // The chooser is back on the stored site before any event is processed. The retry depends on
  // this too: with the refused site still showing, choosing it again would be no change and would
  // write nothing.
  EXPECT_EQ(chooser->currentText(), QStringLiteral("Home"));
  // The refusal reaches the application's handler from the event loop.
  EXPECT_ANY_THROW(QCoreApplication::sendPostedEvents(shown.get(), QEvent::MetaCall));
  EXPECT_EQ(stored(id).site_id, home);
  // A refused write must not announce a change, since listeners would read the catalogue again for
  // nothing.
  EXPECT_EQ(changed.count(), 0);
  // Once the lock is gone the same choice goes through.
  chooser->setCurrentIndex(chooser->findText(QStringLiteral("Other")));
  EXPECT_EQ(stored(id).site_id, other);
}

TEST_F(SessionsPage, BulkAssignmentWritesTheChoicesAndLeavesKeptGroupsAlone) {
  setup_a = setup("A");
  const int64_t setup_b = setup("B");
  m42 = project("M 42");
  std::vector<int64_t> on_a;
  // Three nights, 10 to 12 January, form one group by their instrument, all on setup A.
  for (int i = 0; i < 3; ++i)
    on_a.push_back(night_block("2024-01-1" + std::to_string(i), m42, 1, {.instrument = "Cam A", .setup_id = setup_a}));
  // This group disagrees with itself: two blocks are on setup A and one has none. With no common
  // answer its card starts at keeping things as they are.
  const int64_t mixed_a = night_block("2024-02-01", m42, 1, {.instrument = "Cam M", .setup_id = setup_a});
  const int64_t mixed_b = night_block("2024-02-02", m42, 1, {.instrument = "Cam M", .setup_id = setup_a});
  const int64_t mixed_none = night_block("2024-02-03", m42, 1, {.instrument = "Cam M"});
  auto shown = page();
  shown->reload();
  test::WorkLog work(shown->work());
  QSignalSpy changed(shown.get(), &ui::window::Page::changed);

  QString summary;
  QString replaced;
  QString mixed_start;
  // The answer has to be registered before the click that opens the dialog. The texts are copied
  // out because the dialog is not there to be asked afterwards.
  answer_with([&](QDialog& dialog) {
    // Casting to a reference throws if some other dialog appears, so a wrong dialog cannot pass
    // unnoticed.
    auto& bulk = dynamic_cast<AssignmentsDialog&>(dialog);
    for (GroupCard* card : bulk.rig_cards()) {
      // The cards are told apart by the start of their accessible names. Cam M is only read, and
      // Cam A is moved to setup B.
      if (card->combo->accessibleName().startsWith(QStringLiteral("Cam M"))) mixed_start = card->combo->currentText();
      if (card->combo->accessibleName().startsWith(QStringLiteral("Cam A")))
        card->combo->setCurrentIndex(card->combo->findText(QStringLiteral("B")));
    }
    summary = bulk.summary()->text();
    replaced = bulk.replacement()->text();
    bulk.apply_button()->click();
  });
  shown->assign_button()->click();

  EXPECT_EQ(mixed_start, QStringLiteral("Keep as is"));
  // The three blocks of Cam A are counted and the three of Cam M are not, because a kept group
  // gets nothing written. All three counted blocks had setup A, hence the same number as replaced.
  EXPECT_EQ(summary, QStringLiteral("Blocks that get a setup: 3"));
  EXPECT_EQ(replaced,
            QStringLiteral("Of those, blocks that already carried a different answer and have it replaced: 3"));
  for (const int64_t id : on_a) EXPECT_EQ(stored(id).setup_id, setup_b);
  EXPECT_EQ(stored(mixed_a).setup_id, setup_a);
  EXPECT_EQ(stored(mixed_b).setup_id, setup_a);
  // The block without a setup stays without one: keeping a group does not spread the answer of its
  // other blocks.
  EXPECT_EQ(stored(mixed_none).setup_id, std::nullopt);
  EXPECT_EQ(work.finished, QStringList{QStringLiteral("Setups assigned: 3 · Sites assigned: 0")});
  // Three blocks are written, but the page announces them as one change.
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(shown->records().at(on_a.front()).setup_id, setup_b);
}

TEST_F(SessionsPage, ABulkAssignmentMeetingALockedCatalogueChangesNothing) {
  setup_a = setup("A");
  m42 = project("M 42");
  const int64_t id = night_block("2024-01-10", m42, 1, {.instrument = "Cam"});
  auto shown = page();
  shown->reload();
  test::WorkLog work(shown->work());
  QSignalSpy changed(shown.get(), &ui::window::Page::changed);
  test::LogCollector log;
  // Comparing all blocks before and after also catches a write that was carried out in part, which
  // the check of one setup would miss.
  const auto before = blocks();
  answer_with([&](QDialog& dialog) {
    auto& bulk = dynamic_cast<AssignmentsDialog&>(dialog);
    QComboBox* combo = bulk.rig_cards().front()->combo;
    combo->setCurrentIndex(combo->findText(QStringLiteral("A")));
    bulk.apply_button()->click();
  });
  {
    // Opening the dialog only reads, which the other connection's write lock allows; it is the
    // write after applying that is refused.
    const auto outside = lock_catalogue();
    shown->assign_in_bulk();
  }
  EXPECT_EQ(work.failed, QStringList{QStringLiteral("The assignment was not carried out")});
  ASSERT_EQ(work.details.size(), 1);
  EXPECT_TRUE(work.details.front().startsWith(QStringLiteral("Nothing was changed. The details are in the log.\n\n")));
  // The text for the user comes first and SQLite's own message follows it after a blank line.
  EXPECT_TRUE(work.details.front().contains(QStringLiteral("database is locked")));
  EXPECT_TRUE(log.contains("assigning setups and sites in bulk failed"));
  EXPECT_EQ(blocks(), before);
  EXPECT_EQ(stored(id).setup_id, std::nullopt);
  EXPECT_EQ(changed.count(), 0);
}

TEST_F(SessionsPage, AFilterIsStatedForTheChosenSessions) {
  m42 = project("M 42");
  const int64_t a = night_block("2024-01-10", m42, 1);
  const int64_t b = night_block("2024-01-11", m42, 1);
  const int64_t untouched = night_block("2024-01-12", m42, 1);
  auto shown = page();
  shown->reload();
  test::WorkLog work(shown->work());
  QSignalSpy changed(shown.get(), &ui::window::Page::changed);
  std::vector<int64_t> offered;
  answer_with([&](QDialog& dialog) {
    auto& statement = dynamic_cast<ui::equipment::FilterAssignmentDialog&>(dialog);
    QTableWidget* table = statement.table();
    QItemSelection rows;
    for (int row = 0; row < table->rowCount(); ++row) {
      offered.push_back(table->item(row, 0)->data(Qt::UserRole).toLongLong());
      const int64_t id = offered.back();
      // All three sessions are listed, but only two go into the selection. The third shows that
      // applying leaves unselected rows alone.
      if (id == a || id == b) rows.select(table->model()->index(row, 0), table->model()->index(row, 0));
    }
    table->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    statement.add_filter(QStringLiteral("Ha"));
    statement.apply_button()->click();
  });
  shown->filter_button()->click();
  EXPECT_EQ(work.finished, QStringList{QStringLiteral("Filter “Ha” set for 2 sessions. Changed filters need "
                                                      "reassessment. Manual decisions have been kept.")});
  // The lights already carry Ha themselves, so the effective filter would prove nothing. The
  // stored override shows that the statement was written.
  EXPECT_EQ(stored(a).filter_override, "Ha");
  EXPECT_EQ(stored(b).filter_override, "Ha");
  EXPECT_EQ(stored(untouched).filter_override, std::nullopt);
  EXPECT_EQ(changed.count(), 1);
  // The source of the filter changes to manual in the page's record, which shows that the page has
  // read the written blocks again.
  EXPECT_EQ(shown->records().at(a).filter_source(), "manual");
}

TEST_F(SessionsPage, AFilterStatementMeetingALockedCatalogueSaysTheCatalogueIsBusy) {
  m42 = project("M 42");
  const int64_t id = night_block("2024-01-10", m42, 1);
  auto shown = page();
  shown->reload();
  test::WorkLog work(shown->work());
  test::LogCollector log;
  answer_with([&](QDialog& dialog) {
    auto& statement = dynamic_cast<ui::equipment::FilterAssignmentDialog&>(dialog);
    statement.table()->selectRow(0);
    statement.add_filter(QStringLiteral("Ha"));
    statement.apply_button()->click();
  });
  {
    // The lock covers just the action. The checks after this scope read the catalogue with the
    // lock released.
    const auto outside = lock_catalogue();
    shown->assign_filter_to_sessions();
  }
  EXPECT_EQ(work.failed, QStringList{QStringLiteral("The filter was not assigned")});
  ASSERT_EQ(work.details.size(), 1);
  // Here the cause is given in the catalogue's own wording for a lock, not as the raw database
  // message that the bulk assignment shows.
  EXPECT_EQ(work.details.front(), QStringLiteral("Nothing was changed. The details are in the log.\n\n") +
                                      QString::fromStdString(db::locked_text()));
  EXPECT_TRUE(log.contains("assigning a filter to sessions failed"));
  EXPECT_EQ(stored(id).filter_override, std::nullopt);
}

TEST_F(SessionsPage, AFilterMadeInACancelledStatementStillCountsAsAChange) {
  m42 = project("M 42");
  const int64_t id = night_block("2024-01-10", m42, 1);
  auto shown = page();
  shown->reload();
  test::WorkLog work(shown->work());
  QSignalSpy changed(shown.get(), &ui::window::Page::changed);
  std::optional<QString> offered_after;
  // This answer is called for two dialogs, one inside the other: the statement, and the form that
  // its button opens.
  answer_with([&](QDialog& dialog) {
    // The pointer cast gives null for the statement, so only the form takes this branch. It must
    // return here, or the reference cast below would throw.
    if (auto* form = dynamic_cast<ui::equipment::FilterDialog*>(&dialog)) {
      form->name_field()->setText(QStringLiteral("  Optolong   L-eXtreme "));
      form->accept();
      return;
    }
    auto& statement = dynamic_cast<ui::equipment::FilterAssignmentDialog&>(dialog);
    // The click returns once the form has been accepted, so the new filter can be read from the
    // statement on the next line.
    statement.new_filter_button()->click();
    offered_after = statement.chosen_filter();
    statement.reject();
  });
  shown->assign_filter_to_sessions();
  // The typed name loses its outer spaces and has the inner run reduced to one, and the statement
  // offers it in that form straight away.
  EXPECT_EQ(offered_after, QStringLiteral("Optolong L-eXtreme"));
  // Cancelling undoes only the statement. The filter itself is already stored, so the rest of the
  // program has to hear of it, although no work is reported as finished.
  EXPECT_EQ(changed.count(), 1);
  EXPECT_TRUE(work.finished.isEmpty());
  EXPECT_EQ(stored(id).filter_override, std::nullopt);
  EXPECT_EQ(edit([](db::Session& s) {
              return s.scalar("SELECT COUNT(*) FROM filter_definition WHERE raw_name = 'Optolong L-eXtreme'");
            }),
            db::Value(int64_t{1}));
}

TEST_F(SessionsPage, MergingKeepsTheNightOpenAndAnUndoTakesItBack) {
  m42 = project("M 42");
  // Two lights against three make the second block the kept one. The shared project and instrument
  // keep the plan free of blockers.
  const int64_t first = night_block("2024-01-10", m42, 2, {.instrument = "Cam"}, "20");
  const int64_t second = night_block("2024-01-10", m42, 3, {.instrument = "Cam"}, "23");
  const int64_t lone = night_block("2024-01-11", m42, 1, {.instrument = "Cam"});
  auto shown = page();
  shown->reload();
  // A night with one block and no merge of it offers nothing.
  EXPECT_EQ(shown->shown_day(), QStringLiteral("2024-01-11"));
  EXPECT_FALSE(shown->merge_button()->isEnabled());
  shown->show_session(first);
  EXPECT_TRUE(shown->merge_button()->isEnabled());

  test::WorkLog work(shown->work());
  QSignalSpy changed(shown.get(), &ui::window::Page::changed);
  answer_with([&](QDialog& dialog) {
    auto& merge = dynamic_cast<SessionMergeDialog&>(dialog);
    merge.table->selectAll();
    ASSERT_EQ(merge.target_id(), second);  // the most lights
    merge.merge_button->click();
  });
  shown->merge_button()->click();
  EXPECT_EQ(work.finished, QStringList{QStringLiteral("Capture blocks merged")});
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(shown->shown_day(), QStringLiteral("2024-01-10"));
  // The first block was selected before the merge. It no longer exists, so the selection passes to
  // the block that took in its frames.
  EXPECT_EQ(shown->selected_session(), second);
  EXPECT_EQ(card_ids(*shown), (std::vector<int64_t>{second}));
  // One block left, whose merge can be taken back.
  EXPECT_TRUE(shown->merge_button()->isEnabled());
  // The block merged away is gone for good.
  shown->show_session(lone);
  // The page is moved to the other night first so that this request has something to fail against:
  // the selection stays on `lone` because `first` has no record any more.
  shown->show_session(first);
  EXPECT_EQ(shown->selected_session(), lone);

  shown->show_session(second);
  answer_with([&](QDialog& dialog) {
    auto& merge = dynamic_cast<SessionMergeDialog&>(dialog);
    merge.tabs->setCurrentIndex(1);
    // The night has had a single merge, so row 0 is that one.
    merge.history->selectRow(0);
    merge.undo_button->click();
  });
  shown->merge_blocks_of_night();
  EXPECT_EQ(work.finished.last(), QStringLiteral("The merge was undone"));
  // The undo brings the block back under its old id, which is why the id from before the merge can
  // be compared.
  EXPECT_EQ(card_ids(*shown), (std::vector<int64_t>{first, second}));
  // The merged block was selected before the undo; afterwards the night is open at the restored
  // one.
  EXPECT_EQ(shown->selected_session(), first);
}

TEST_F(SessionsPage, ARefusedMergeIsWordedBlockerByBlocker) {
  m42 = project("M 42");
  const int64_t m31 = project("M 31");
  night_block("2024-01-10", m42, 2);
  night_block("2024-01-10", m31, 3);
  auto shown = page();
  shown->reload();
  test::WorkLog work(shown->work());
  // The dialog only previews; the block changes under it before the page merges.
  answer_with([&](QDialog& dialog) {
    auto& merge = dynamic_cast<SessionMergeDialog&>(dialog);
    merge.table->selectAll();
    EXPECT_FALSE(merge.merge_button->isEnabled());
    // Calling accept() goes past the disabled button, so the page receives a choice that the
    // dialog's own plan refused. The failure below shows that the page checks the merge itself and
    // does not rely on the button.
    merge.accept();
  });
  shown->merge_blocks_of_night();
  EXPECT_EQ(work.failed, QStringList{QStringLiteral("The capture blocks were not merged")});
  EXPECT_EQ(work.details, QStringList{QStringLiteral("These capture blocks belong to different targets.")});
}

TEST_F(SessionsPage, ATargetChosenForABlockFilesItUnderThatName) {
  // The block gets no target, and its frames carry a position instead, from which the candidates
  // are found.
  const int64_t id = block("2024-01-10");
  for (int i = 0; i < 2; ++i)
    light(id, "2024-01-10T22:1" + std::to_string(i) + ":00+00:00", {.frame_ra_deg = 83.82, .frame_dec_deg = -5.39});
  auto shown = page();
  shown->reload();
  SessionBlock* card = shown->blocks().at(id);
  ASSERT_TRUE(card->target_button()->isVisibleTo(card));
  QStringList listed;
  answer_with([&](QDialog& dialog) {
    auto& choice = dynamic_cast<TargetDialog&>(dialog);
    for (int row = 0; row < choice.candidates()->count(); ++row) listed.append(choice.candidates()->item(row)->text());
    // No row is selected first, so confirming takes the candidate that the dialog has already
    // chosen.
    choice.ok_button()->click();
  });
  QSignalSpy changed(shown.get(), &ui::window::Page::changed);
  card->target_button()->click();
  // The frames lie at the centre of the object to within a rounded arc minute, hence the distance
  // of 0′ in the first entry.
  EXPECT_EQ(listed.first(), QStringLiteral("M 42 (Orion Nebula) - 0′ from centre, HII region"));
  EXPECT_EQ(edit([&](db::Session& s) {
              return s.scalar("SELECT p.name FROM session AS s JOIN project AS p ON p.id = s.project_id WHERE s.id = ?",
                              {id});
            }),
            db::Value(std::string("M 42")));
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(shown->records().at(id).project_name, "M 42");

  // A block that has a target by now opens no dialog.
  bool asked = false;
  answer_with([&](QDialog&) { asked = true; });
  shown->assign_selected_target(id);
  // The flag is set only if a dialog opens. The block was given its target above, so the request
  // must end before that point.
  EXPECT_FALSE(asked);
}

TEST_F(SessionsPage, TheRuntimeFillsThePageAndAnEarlyShowSessionWaitsForIt) {
  const bench::ArchiveShape shape{.frames = 3000, .blocks = 90, .projects = 30};
  edit([&](db::Session& s) { bench::fill_archive(s, shape); });
  // The same catalogue is read directly on this thread, and the page filled by the runtime is
  // compared with that result. `wanted` refers into it, so it has to live until the end of the
  // test.
  const NightsData direct = edit([](db::Session& s) { return read_nights(s); });
  ASSERT_GT(direct.summaries.size(), 10u);
  const NightSummary& wanted = direct.summaries.back();

  auto shown = page();
  test::TaskController& rt = ready_runtime();
  // Binding the runtime gives the page its reader. It must come before the reload, which would
  // otherwise fill the page on this thread as in the other tests.
  shown->bind_tasks(&rt, {});
  ASSERT_NE(shown->reader(), nullptr);
  // The spy is set up before the reload so that the signal cannot be missed.
  QSignalSpy loaded(shown.get(), &ui::window::Page::loaded);
  shown->reload();
  // No records have arrived yet, so the page has to remember the id and open it when they do;
  // otherwise the request would be lost and the default night would show.
  shown->show_session(wanted.session_id);
  EXPECT_EQ(shown->count(), 0);  // nothing read on this thread
  ASSERT_TRUE(test::wait_until([&] { return loaded.count() == 1; }));

  EXPECT_EQ(shown->count(), static_cast<int>(direct.summaries.size()));
  EXPECT_EQ(shown->calendar()->records(), direct.activity);
  EXPECT_EQ(shown->selected_session(), wanted.session_id);
  EXPECT_EQ(shown->shown_day(), QString::fromStdString(*wanted.night));
  EXPECT_TRUE(shown->blocks().contains(wanted.session_id));
  EXPECT_EQ(shown->outstanding_line()->text(),
            QStringLiteral("Capture blocks still without a setup or a site: %1").arg(direct.outstanding));
}

TEST_F(SessionsPage, TextsFollowTheInstalledLanguage) {
  m42 = project("M 42");
  const int64_t a = night_block("2024-01-10", m42, 1);
  const int64_t b = night_block("2024-01-10", m42, 2);
  QTranslator german;
  // The test stops here if the translation cannot be loaded, because each text would then appear
  // in the source language and fail for the wrong reason.
  ASSERT_TRUE(german.load(
      QString::fromStdString((platform::installed_data_dir() / "translations" / "corvane_de.qm").string())));
  // The translator is installed before the page is built, as widgets take their texts when they
  // are created.
  QCoreApplication::installTranslator(&german);
  auto shown = page();
  shown->reload();
  test::WorkLog work(shown->work());
  QStringList titles;
  // One answer serves all three dialogs. The first two only give their titles, and just the filter
  // statement is filled in and applied.
  answer_with([&](QDialog& dialog) {
    titles.append(dialog.windowTitle());
    if (auto* statement = dynamic_cast<ui::equipment::FilterAssignmentDialog*>(&dialog)) {
      statement->table()->selectRow(0);
      statement->add_filter(QStringLiteral("Ha"));
      statement->apply_button()->click();
    }
  });
  shown->assign_button()->click();
  shown->merge_button()->click();
  shown->filter_button()->click();
  // The translator is taken out before the checks, so a failed assertion that leaves the test
  // early cannot carry German texts into other tests.
  QCoreApplication::removeTranslator(&german);

  EXPECT_EQ(shown->header()->title->text(), QStringLiteral("Sitzungen"));
  EXPECT_EQ(shown->night_summary()->text(), QStringLiteral("1 Ziel · 2 Aufnahmeblöcke · 0 Hilfsaufnahmen"));
  // The first two titles follow the order of the clicks above: assignment, then merge.
  EXPECT_EQ(titles.mid(0, 2), (QStringList{QStringLiteral("Setups und Standorte zuordnen"),
                                           QStringLiteral("Aufnahmeblöcke zusammenführen")}));
  ASSERT_EQ(work.finished.size(), 1);
  EXPECT_TRUE(work.finished.front().contains(QStringLiteral("neu bewertet"))) << work.finished.front().toStdString();
  // The newest block comes first in the statement's list.
  EXPECT_EQ(stored(a).filter_override, std::nullopt);
  // Row 0 was the one selected, and the filter landed on the block created last.
  EXPECT_EQ(stored(b).filter_override, "Ha");
}

}  // namespace
