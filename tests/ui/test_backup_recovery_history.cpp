/*
 * Drives a RecoveryHistoryPanel against a small database of recovery records and reads back what
 * the panel built. A test writes rows through the fixture, calls reload() or works one of the
 * panel's controls, then collects cards, labels and buttons from the widget tree with the free
 * helpers below. The database is shared by the whole process, so the fixture opens it before a
 * test and resets it afterwards. Rows written after a reload show up once the panel reads the
 * database again. Because a reload replaces cards, tests fetch them afresh after a step that may
 * rebuild the list.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include "db/crud.hpp"
#include "db/engine.hpp"
#include "db/records.hpp"
#include "db/session.hpp"
#include "ui/backup/records/recovery_history.hpp"
#include "ui/gallery_support.hpp"
#include "ui/kit/dialogs.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/states.hpp"
#include "ui/kit_support.hpp"

using namespace corvane;
using corvane::ui::backup::RecoveryHistoryPanel;

namespace {

// The panel's fixture: the process-wide catalogue of a profile of its own, no drive at all.
class RecoveryHistory : public test::KitTest {
 protected:
  // The base set-up runs first, and the database is then opened inside data_dir(). A panel built
  // in a test reads the same process-wide database, so no handle is passed to it.
  void SetUp() override {
    KitTest::SetUp();
    db::init(data_dir() / "corvane.sqlite3");
  }
  // Undoes SetUp in reverse: the database is let go before the base class tears down its own part.
  void TearDown() override {
    db::reset();
    KitTest::TearDown();
  }

  // Records `count` recoveries started one minute apart from `first` on, newest last.
  void recoveries(int count, int first = 0, const std::string& kind = "recovery") {
    // The whole batch goes through one session. Ids and times both come from the record number, so
    // batches in one test need separate number ranges, such as 0 to 39 and then 40 to 42.
    db::session_scope([&](db::Session& session) {
      for (int i = first; i < first + count; ++i) {
        // The counts agree with each other: 10 copied and 2 reused make the 12 selected. The
        // number at the end of the destination lets a test tell from a card's labels which record
        // it shows.
        db::BackupRecovery row{.id = id(i),
                               .name = "Archive → Offsite drive",
                               .source_root = "/media/offsite/Backups",
                               .destination = "/media/offsite/Recovered " + std::to_string(i),
                               .started_at = stamp(i),
                               .finished_at = stamp(i),
                               .kind = kind,
                               .status = "complete",
                               .total_files = 120,
                               .selected_files = 12,
                               .copied_files = 10,
                               .reused_files = 2};
        db::insert(session, row);
      }
    });
  }
  void add(db::BackupRecovery row) {
    db::session_scope([&](db::Session& session) { db::insert(session, row); });
  }
  // Keeps the oldest rows, because the inner query sorts by ascending start time before the limit.
  // After records 0 to 30 and a keep of 5, records 0 to 4 remain.
  void remove_all_but(int keep) {
    db::session_scope([&](db::Session& session) {
      session.exec("DELETE FROM backup_recovery WHERE id NOT IN (SELECT id FROM backup_recovery ORDER BY "
                      "started_at LIMIT ?)",
                      db::Params{int64_t{keep}});
    });
  }

  // Zero-padded to 32 hexadecimal digits, with one more byte for the terminator. The number is
  // written in base 16, so record 100 gets an id that ends in 64.
  static std::string id(int i) {
    char text[33];
    std::snprintf(text, sizeof text, "%032x", i);
    return text;
  }
  // Treats the number as minutes after the start of November 2024. 40 gives 2024-11-01T00:40, and
  // 1500 gives day 1 + 1, hour 25 % 24 = 1, so 2024-11-02T01:00. The fixed width makes text order
  // equal time order. Numbers from 43200 on would run past day 30 and stop being real dates.
  static std::string stamp(int i) {
    char text[40];
    std::snprintf(text, sizeof text, "2024-11-%02dT%02d:%02d:00+00:00", 1 + i / 1440, i / 60 % 24, i % 60);
    return text;
  }
};

// The cards on show; a reload hides the ones it replaces at once and deletes them later.
std::vector<ui::kit::Card*> cards(RecoveryHistoryPanel& panel) {
  std::vector<ui::kit::Card*> out;
  // isHidden() alone is not enough: a child widget that has not been shown yet also counts as
  // hidden, and several tests never show the panel. The explicit show/hide attribute tells a card
  // that was deliberately hidden from one that is merely waiting for its parent.
  for (auto* card : panel.body->findChildren<ui::kit::Card*>())
    if (!(card->testAttribute(Qt::WA_WState_ExplicitShowHide) && card->isHidden())) out.push_back(card);
  return out;
}

// Searches at any depth and does not look at visibility, so a result may include labels that are
// not on screen.
QStringList texts(QWidget* widget) {
  QStringList out;
  for (const QLabel* label : widget->findChildren<QLabel*>()) out.append(label->text());
  return out;
}

// The caption must match in full, including the single ellipsis character in "Report…". The first
// match wins, so pass one card rather than the panel when several cards carry the same button.
QPushButton* button(QWidget* widget, const QString& text) {
  for (auto* candidate : widget->findChildren<QPushButton*>())
    if (candidate->text() == text) return candidate;
  return nullptr;
}

}  // namespace

// Building the panel does not fill it. The note appears with the first reload(), and without
// records there is no page caption.
TEST_F(RecoveryHistory, EmptyHistoryShowsItsNote) {
  RecoveryHistoryPanel panel;
  EXPECT_TRUE(cards(panel).empty());
  panel.reload();
  const auto empty = panel.body->findChildren<ui::kit::EmptyState*>();
  ASSERT_EQ(empty.size(), 1);
  EXPECT_EQ(empty.front()->title_label()->text(), "Recovered files and test results will appear here.");
  EXPECT_EQ(panel.page_caption, nullptr);
}

// Covers both sides of the page limit: 30 records fit on one page and leave the caption null,
// while the 31st makes a second page.
TEST_F(RecoveryHistory, PagesOfThirty) {
  recoveries(30);
  RecoveryHistoryPanel panel;
  panel.reload();
  EXPECT_EQ(cards(panel).size(), 30u);
  EXPECT_EQ(panel.page_caption, nullptr);

  recoveries(1, 30);
  panel.reload();
  ASSERT_NE(panel.page_caption, nullptr);
  EXPECT_EQ(panel.page_caption->text(), "Page 1 of 2");
  EXPECT_FALSE(panel.newer->isEnabled());
  EXPECT_TRUE(panel.older->isEnabled());
  // Newest first: the card of record 30 leads.
  EXPECT_TRUE(texts(cards(panel).front()).contains("/media/offsite/Recovered 30"));

  // The offset counts records, not pages, so one step goes from 0 to 30. Of records 30 down to 0,
  // the first page holds 30 to 1, which leaves record 0 alone here.
  panel.older->click();
  EXPECT_EQ(panel.offset(), 30);
  EXPECT_EQ(panel.page_caption->text(), "Page 2 of 2");
  EXPECT_TRUE(panel.newer->isEnabled());
  EXPECT_FALSE(panel.older->isEnabled());
  ASSERT_EQ(cards(panel).size(), 1u);
  EXPECT_TRUE(texts(cards(panel).front()).contains("/media/offsite/Recovered 0"));

  // Records removed past the offset: the next reload shows the first page.
  remove_all_but(5);
  // The offset is still 30 while 5 records are left, so it points past the end and falls back to
  // 0.
  panel.reload();
  EXPECT_EQ(panel.offset(), 0);
  EXPECT_EQ(cards(panel).size(), 5u);
  EXPECT_EQ(panel.page_caption, nullptr);

  // A step back from the first page would give -30; the offset stays at 0.
  panel.page(-30);
  EXPECT_EQ(panel.offset(), 0);
}

// Uses 40 recoveries and 3 tests. Changing the filter reloads the cards by itself and drops the
// offset of 30, which would lie beyond the 3 tests.
TEST_F(RecoveryHistory, TheKindFilterGoesBackToTheFirstPage) {
  recoveries(40);
  recoveries(3, 40, "test");
  RecoveryHistoryPanel panel;
  panel.reload();
  panel.page(30);
  EXPECT_EQ(panel.page_caption->text(), "Page 2 of 2");
  panel.kind->setCurrentIndex(2);
  EXPECT_EQ(panel.kind->currentText(), "Recovery tests");
  EXPECT_EQ(panel.offset(), 0);
  EXPECT_EQ(cards(panel).size(), 3u);
  EXPECT_EQ(panel.page_caption, nullptr);
  // The 40 recoveries need two pages again, so the caption that was null for the tests comes back.
  panel.kind->setCurrentIndex(1);
  EXPECT_EQ(cards(panel).size(), 30u);
  EXPECT_EQ(panel.page_caption->text(), "Page 1 of 2");
}

// Three records cover an unfinished recovery, a failed test and a test full of unknown codes.
// "Recovered" adds copied and reused files, so the first reads 1 + 1 = 2 and the second 8 + 0 = 8.
TEST_F(RecoveryHistory, CardsTellKindStateScopeAndTest) {
  add({.id = id(1), .name = "Nightly", .destination = "/tmp/Recovered", .started_at = "2024-11-04T19:00:00+00:00",
       .kind = "recovery", .mode = "selected", .status = "running", .total_files = 100, .selected_files = 4,
       .copied_files = 1, .reused_files = 1});
  add({.id = id(2), .name = "Nightly", .destination = "/tmp/Tests", .started_at = "2024-11-05T19:00:00+00:00",
       .kind = "test", .mode = "sample", .status = "failed", .total_files = 100, .selected_files = 8,
       .copied_files = 8, .fits_files = 6, .catalogue_status = "pending", .scheduled = true});
  // Unknown mode, status and catalogue codes, and a time that can't be parsed, are shown as
  // stored. The rotation counts from 0, so 2 reads as Test 3.
  add({.id = id(3), .name = "Nightly", .destination = "/tmp/Tests 2", .started_at = "not a time",
       .kind = "test", .mode = "odd", .status = "weird", .catalogue_status = "unusual", .scheduled = true,
       .rotation = 2});
  RecoveryHistoryPanel panel;
  panel.reload();
  // Order is newest first, with the start time compared as text: the letter n sorts above the
  // digit 2. The cards therefore come in the reverse of the order they were added.
  const auto shown = cards(panel);
  ASSERT_EQ(shown.size(), 3u);
  // "not a time" sorts after the dates, so it comes first.
  const QStringList odd = texts(shown[0]);
  EXPECT_TRUE(odd.contains("Recovery test · not a time")) << odd.join(" | ").toStdString();
  EXPECT_TRUE(odd.contains("Automatic rotating sample · Test 3"));
  EXPECT_TRUE(odd.contains("odd · 0 of 0 files · 0 recovered"));
  EXPECT_TRUE(odd.contains("FITS files read: 0 · Catalogue: unusual"));
  EXPECT_EQ(shown[0]->findChild<ui::kit::StatusChip*>()->text(), "weird");

  const QStringList test = texts(shown[1]);
  EXPECT_TRUE(test.contains("Automatic rotating sample · Test 1"));
  EXPECT_TRUE(test.contains("Sample · 8 of 100 files · 8 recovered"));
  EXPECT_TRUE(test.contains("FITS files read: 6 · Catalogue: Not completed"));
  EXPECT_EQ(shown[1]->findChild<ui::kit::StatusChip*>()->text(), "Failed");
  EXPECT_EQ(shown[1]->findChild<ui::kit::StatusChip*>()->property("chip").toString(), "danger");

  // A status still saying running is shown as Interrupted. The FITS and rotation lines belong to
  // tests, so a recovery must have neither.
  const QStringList recovery = texts(shown[2]);
  EXPECT_TRUE(recovery.contains("Selection · 4 of 100 files · 2 recovered"));
  EXPECT_TRUE(recovery.contains("/tmp/Recovered"));
  EXPECT_FALSE(recovery.join("|").contains("FITS files read"));
  EXPECT_FALSE(recovery.join("|").contains("Automatic rotating sample"));
  EXPECT_EQ(shown[2]->findChild<ui::kit::StatusChip*>()->text(), "Interrupted");
  EXPECT_EQ(shown[2]->findChild<ui::kit::StatusChip*>()->property("chip").toString(), "warning");

  QStringList reports;
  QStringList folders;
  // The two buttons send different things: the report signal carries the record's id, the folder
  // signal its destination path.
  QObject::connect(&panel, &RecoveryHistoryPanel::report_requested, [&](const QString& v) { reports << v; });
  QObject::connect(&panel, &RecoveryHistoryPanel::folder_requested, [&](const QString& v) { folders << v; });
  button(shown[2], "Report…")->click();
  button(shown[2], "Open recovery folder…")->click();
  EXPECT_EQ(reports, QStringList{QString::fromStdString(id(1))});
  EXPECT_EQ(folders, QStringList{"/tmp/Recovered"});
}

// Compares card addresses to tell a rebuild from a refresh that left the list alone. The panel
// needs a real, exposed window here, since keyboard focus is part of what must survive.
TEST_F(RecoveryHistory, RefreshRebuildsOnlyWhatChanged) {
  recoveries(3);
  RecoveryHistoryPanel panel;
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  panel.reload();
  const auto before = cards(panel);
  QPushButton* focused = button(before.front(), "Report…");
  focused->setFocus();
  QCoreApplication::processEvents();
  ASSERT_TRUE(focused->hasFocus());

  panel.refresh_if_changed();
  QCoreApplication::processEvents();
  EXPECT_EQ(cards(panel), before);
  EXPECT_TRUE(focused->hasFocus());

  // Changes the row behind the panel's back. Record 2 is the newest of the three, so its card is
  // the first one.
  db::session_scope([&](db::Session& session) {
    session.exec("UPDATE backup_recovery SET status = 'failed' WHERE id = ?", db::Params{id(2)});
  });
  panel.refresh_if_changed();
  const auto after = cards(panel);
  ASSERT_EQ(after.size(), 3u);
  // The replaced card is still waiting for its deletion at this point, as no events have run since
  // the refresh. Its address can't have been reused, so differing pointers do mean a new card.
  EXPECT_NE(after.front(), before.front());
  EXPECT_EQ(after.front()->findChild<ui::kit::StatusChip*>()->text(), "Failed");
}

// A run on another tab reloads the history while it is hidden; opening the tab then shows every
// card's rows at their full height (they once stayed squeezed, so the cards looked blank).
TEST_F(RecoveryHistory, CardsReloadedWhileTheirTabIsHiddenShowTheirRows) {
  recoveries(1);
  QWidget window;
  auto* outer = new QVBoxLayout(&window);
  auto* scroll = new QScrollArea(&window);
  scroll->setWidgetResizable(true);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  auto* tabs = new ui::kit::PageTabs(content);
  auto* other = new QWidget;
  new QVBoxLayout(other);
  other->layout()->addWidget(ui::kit::label(QStringLiteral("Each backup run creates a version.")));
  auto* panel = new RecoveryHistoryPanel;
  tabs->addTab(other, QStringLiteral("Backup versions"));
  tabs->addTab(panel, QStringLiteral("Recoveries and tests"));
  column->addWidget(tabs);
  // The stretch takes up spare height below the tabs, so the panel gets its height from its own
  // layout and not from the window.
  column->addStretch(1);
  scroll->setWidget(content);
  outer->addWidget(scroll);
  window.resize(1200, 700);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The first reload happens with the tab open, so the panel has been laid out with one card
  // before it is hidden and given three.
  tabs->setCurrentIndex(1);
  panel->reload();
  QCoreApplication::processEvents();
  tabs->setCurrentIndex(0);
  QCoreApplication::processEvents();

  recoveries(2, 1, "test");
  panel->reload();
  QCoreApplication::processEvents();
  tabs->setCurrentIndex(1);
  // Handling one layout request can post another, so events run for several rounds before heights
  // are measured.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();

  const auto shown = cards(*panel);
  ASSERT_EQ(shown.size(), 3u);
  for (ui::kit::Card* card : shown) {
    for (QWidget* row : card->findChildren<QWidget*>()) {
      if (!row->isVisible()) continue;
      // Wrapped text needs a height that depends on its width; other widgets are held to their
      // minimum hint. A plain widget without a layout reports -1 there and so passes.
      const int needed = row->hasHeightForWidth() ? row->heightForWidth(row->width()) : row->minimumSizeHint().height();
      EXPECT_GE(row->height(), needed) << row->metaObject()->className();
    }
  }
}

// With 34 records the picture also includes the pager. The two December rows sort above the
// November ones, so a running recovery and a complete test lead the page.
TEST_F(RecoveryHistory, Gallery) {
  ASSERT_TRUE(QDir().mkpath(test::GALLERY));
  recoveries(32);
  add({.id = id(100), .name = "Archive → Offsite drive", .destination = "/media/offsite/Tests/2024-12-01",
       .started_at = "2024-12-01T20:00:00+00:00", .kind = "test", .mode = "sample", .status = "complete",
       .total_files = 2400, .selected_files = 24, .copied_files = 24, .fits_files = 24,
       .catalogue_status = "complete", .scheduled = true});
  add({.id = id(101), .name = "Archive → Travel SSD", .destination = "/home/astro/Recovered M31",
       .started_at = "2024-12-02T20:00:00+00:00", .kind = "recovery", .mode = "selected", .status = "running",
       .total_files = 2400, .selected_files = 300, .copied_files = 120, .reused_files = 4});
  for (const char* language : {"en", "de"}) {
    // Lives for one pass of the outer loop, so the German setting covers the panels built in that
    // pass.
    std::optional<test::InLanguage> german;
    if (std::string(language) == "de") german.emplace("de");
    for (const char* mode : {"light", "dark"}) {
      // German is drawn in dark mode only, which makes three pictures in total: light, dark and
      // dark-de.
      if (std::string(language) == "de" && std::string(mode) == "light") continue;
      apply(mode);
      QScrollArea frame;
      frame.setWidgetResizable(true);
      auto* panel = new RecoveryHistoryPanel;
      // The scroll area takes ownership of the panel, so there is no delete in the loop.
      frame.setWidget(panel);
      frame.resize(760, 900);
      panel->reload();
      frame.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
      const QString file = QStringLiteral("recovery-history-%1%2").arg(mode, std::string(language) == "de" ? "-de" : "");
      EXPECT_TRUE(test::shot(frame, file, test::squeezed_wrapped_labels)) << file.toStdString();
    }
  }
}
