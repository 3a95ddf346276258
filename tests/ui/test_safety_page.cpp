// The Storage and copies page: its loader on the real read thread, the notice after reads and
// failures, the view mode, the details, and the card collections' paging, keys, search and sort.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <stdexcept>

#include "platform/settings.hpp"
#include "ui/kit/states.hpp"
#include "ui/kit/table_views.hpp"
#include "ui/safety/safety_page.hpp"
#include "ui/tasks/task_availability.hpp"
#include "ui/task_ui_support.hpp"

namespace corvane::test {
namespace {

using corvane::safety::ProjectSafety;
using corvane::safety::SafetyOverview;
using corvane::safety::VolumeSafety;
using ui::safety::SafetyCard;
using ui::safety::SafetyCollection;
using ui::safety::SafetyGrid;
using ui::safety::SafetyItem;
using ui::safety::SafetyPage;
using ui::safety::SafetyPresenter;

// A project with small fixed figures on volume 1, so tests vary just the id, the name and the
// verdict.
ProjectSafety project(int64_t id, const std::string& name, const std::string& verdict = "critical") {
  return {.project_id = id, .name = name, .status = "active", .files = 2, .bytes = 2048, .volumes = {"A"},
          .online_volumes = 1, .safety = verdict, .volume_ids = {1}};
}

// Leaving out free_bytes makes the figure missing, which is not the same as zero: a missing figure
// sorts last in both directions.
VolumeSafety volume(int64_t id, const std::string& label, std::optional<int64_t> free_bytes = std::nullopt) {
  return {.location_id = id, .label = label, .mount = "/mnt/" + label, .connected = true, .identity_matches = true,
          .frames = 3, .projects = 1, .bytes = 1024, .total_bytes = 4096, .free_bytes = free_bytes,
          .last_scanned_at = "2024-05-01T10:00:00+00:00"};
}

SafetyOverview archive(int projects, int volumes) {
  SafetyOverview found;
  for (int i = 1; i <= volumes; ++i) found.volumes.push_back(volume(i, "Disk " + std::to_string(i), 100 * i));
  for (int i = 1; i <= projects; ++i) {
    char name[16];
    // Zero padding makes text order equal number order, so P02 comes before P10 and the keys run
    // 1, 2, 3 when sorted by name.
    std::snprintf(name, sizeof name, "P%02d", i);
    found.projects.push_back(project(i, name));
  }
  return found;
}

// Reads hand out prepared answers, each read waiting until the test lets it through.
struct ScriptedReads {
  // Starts without permits, so a read blocks on the read thread until the test releases it.
  QSemaphore gate;
  // Atomic because the read thread counts up while the test thread looks at it.
  std::atomic<int> reads{0};
  // Replace this only while no read is past the gate: the read thread uses it without a lock. The
  // tests swap it while a read still waits or after the previous answer has arrived.
  std::vector<std::function<SafetyOverview()>> answers;
  // The returned reader keeps a pointer to this object, so the script has to outlive the page. The
  // tests declare it first for that reason.
  ui::safety::OverviewReader reader() {
    return [this] {
      gate.acquire();
      const int n = reads++;
      // The last answer repeats once the list is used up: with two answers, read 2 gets min(2, 1)
      // = 1. With an empty list the index becomes -1, which turns into a huge size_t, and at()
      // throws.
      return answers.at(static_cast<size_t>(std::min<int>(n, static_cast<int>(answers.size()) - 1)))();
    };
  }
};

class SafetyPageTest : public TaskUiTest {
 protected:
  std::vector<SafetyItem> project_items(int count) {
    std::vector<SafetyItem> items;
    for (const auto& row : archive(count, 0).projects) items.push_back(presenter.project(row));
    return items;
  }
  std::vector<SafetyItem> volume_items(int count) {
    std::vector<SafetyItem> items;
    for (const auto& row : archive(0, count).volumes) items.push_back(presenter.volume(row));
    return items;
  }
  // Keys in the order the collection currently shows them, after search and sort.
  static std::vector<int64_t> keys(const SafetyCollection& collection) {
    std::vector<int64_t> found;
    for (const auto& item : collection.rows()) found.push_back(item.key);
    return found;
  }
  SafetyPresenter presenter;
};

TEST_F(SafetyPageTest, ReadsDuringOneReadCoalesceIntoOneAndNothingRunsAfterShutdown) {
  ScriptedReads script;
  script.answers = {[] { return archive(2, 1); }};
  SafetyPage page(script.reader());
  QSignalSpy loaded(&page, &SafetyPage::loaded);
  page.reload();
  EXPECT_TRUE(page.busy());
  EXPECT_EQ(page.notice_text->text(), "Reading storage and copies…");
  // These three requests arrive while the first read waits at the gate, and together they may
  // cause just one more read.
  page.reload();
  page.reload();
  page.reload();
  // Exactly two permits. If the requests had queued up separately, a third read would block at the
  // gate, busy() would stay true and the wait below would time out.
  script.gate.release(2);
  ASSERT_TRUE(wait_until([&] { return loaded.count() == 2 && !page.busy(); }));
  EXPECT_EQ(script.reads.load(), 2);
  EXPECT_EQ(page.project_count(), 2);
  EXPECT_TRUE(page.error().isEmpty());

  // A read let through and stopped before its answer arrives changes nothing and emits nothing.
  page.reload();
  // The text differs from the first read because there is now content on the page that stays
  // visible.
  EXPECT_EQ(page.notice_text->text(), "Updating storage and copies… Previously loaded information remains visible.");
  // The waiting read will pick up this answer. Five projects instead of two would show at once if
  // it were still applied.
  script.answers = {[] { return archive(5, 1); }};
  // Released before shutdown() so that the read thread is not left blocked in acquire().
  script.gate.release();
  page.shutdown();
  EXPECT_FALSE(page.busy());
  // After shutdown() a reload is ignored, so the page does not become busy again.
  page.reload();
  EXPECT_FALSE(page.busy());
  // Runs the event loop once, so an answer still queued for the page would be delivered before the
  // counts are checked.
  QTest::qWait(0);
  EXPECT_EQ(loaded.count(), 2);
  EXPECT_EQ(page.project_count(), 2);
}

TEST_F(SafetyPageTest, AFailedReadShowsItsNoticeAndKeepsEarlierContent) {
  ScriptedReads script;
  script.answers = {[]() -> SafetyOverview { throw std::runtime_error("disk gone"); }};
  SafetyPage page(script.reader());
  page.show();
  QSignalSpy failed(&page, &SafetyPage::failed);
  QSignalSpy loaded(&page, &SafetyPage::loaded);
  // More permits than the three reads below need, so the gate plays no part in this test.
  script.gate.release(10);
  page.reload();
  ASSERT_TRUE(wait_until([&] { return failed.count() == 1; }));
  EXPECT_EQ(failed.at(0).at(0).toString(), "disk gone");
  EXPECT_EQ(page.error(), "disk gone");
  // No read has succeeded yet, so there is no report. That is why the content is hidden and the
  // explanation button is off.
  EXPECT_FALSE(page.report());
  EXPECT_FALSE(page.scroll->isVisible());
  EXPECT_EQ(page.notice_text->text(), "Storage and copies could not be read.");
  EXPECT_TRUE(page.try_again->isVisible());
  EXPECT_TRUE(page.error_details->isVisible());
  EXPECT_FALSE(page.explain->isEnabled());

  page.error_details->click();
  // The box is found right after the click, so it is open without blocking the caller in a loop of
  // its own.
  auto* box = page.findChild<QMessageBox*>();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->windowTitle(), "Storage and copies");
  EXPECT_EQ(box->text(), "The catalogue could not be read.");
  EXPECT_EQ(box->detailedText(), "disk gone");
  box->close();

  script.answers = {[] { return archive(3, 2); }};
  // The button starts the same kind of read as reload(). Its success clears the error, hides the
  // notice and brings the content back.
  page.try_again->click();
  ASSERT_TRUE(wait_until([&] { return loaded.count() == 1; }));
  EXPECT_TRUE(page.error().isEmpty());
  EXPECT_TRUE(page.scroll->isVisible());
  EXPECT_FALSE(page.notice->isVisible());
  EXPECT_TRUE(page.explain->isEnabled());

  script.answers = {[]() -> SafetyOverview { throw std::runtime_error("busy"); }};
  page.reload();
  ASSERT_TRUE(wait_until([&] { return failed.count() == 2; }));
  // With a report already loaded, a failure changes the notice but keeps the three projects;
  // compare the first failure above, which had nothing to keep.
  EXPECT_EQ(page.notice_text->text(),
            "Storage and copies could not be updated. Previously loaded information is still shown.");
  EXPECT_TRUE(page.scroll->isVisible());
  EXPECT_EQ(page.count(), 3);
  EXPECT_EQ(page.projects->rows().size(), 3U);
  EXPECT_EQ(page.error(), "busy");
  page.shutdown();
}

TEST_F(SafetyPageTest, AnEmptyCatalogueOnTheRealThreadOffersAnImport) {
  // Uses the real reader on the fixture's empty catalogue in place of a scripted answer.
  SafetyPage page(ui::safety::catalogue_overview(engine));
  page.show();
  QSignalSpy loaded(&page, &SafetyPage::loaded);
  QSignalSpy import(&page, &SafetyPage::import_requested);
  EXPECT_FALSE(page.explain->isEnabled());
  page.reload();
  ASSERT_TRUE(wait_until([&] { return loaded.count() == 1; }));
  EXPECT_EQ(page.volumes->empty->title_label()->text(), "No storage volumes catalogued yet");
  EXPECT_EQ(page.projects->empty->title_label()->text(), "No projects with raw files yet");
  ASSERT_TRUE(page.volumes->empty->action());
  EXPECT_EQ(page.volumes->empty->action()->text(), "Import capture folder…");
  page.volumes->empty->action()->click();
  EXPECT_EQ(import.count(), 1);
  // The button was off before the read and is on now, although there are no rows: it depends on
  // having a report, not on what the report contains.
  EXPECT_TRUE(page.explain->isEnabled());
  page.shutdown();
}

TEST_F(SafetyPageTest, TheViewModeIsReadAsTilesUnlessListAndStoredAtOnce) {
  for (const char* stored : {"grid", "tiles", "list"}) {
    SCOPED_TRACE(stored);
    platform::settings_store()->setValue(SafetyPage::VIEW_MODE_KEY, stored);
    SafetyPage page([] { return SafetyOverview{}; });
    // Only the exact value "list" selects the list. Both "grid" and "tiles" lead to tiles, so a
    // setting that holds "grid" still opens a valid view.
    const QString expected = QString::fromLatin1(stored) == "list" ? "list" : "tiles";
    EXPECT_EQ(page.view_mode(), expected);
    EXPECT_EQ(page.projects->mode(), expected);
    EXPECT_EQ(page.volumes->mode(), expected);
    EXPECT_EQ(page.list_button->isChecked(), expected == "list");
  }
  SafetyPage page([] { return SafetyOverview{}; });
  page.list_button->click();
  EXPECT_EQ(platform::settings_store()->value(SafetyPage::VIEW_MODE_KEY).toString(), "list");
  EXPECT_EQ(page.volumes->mode(), "list");
  EXPECT_EQ(page.list_button->accessibleName(), "Display volumes and projects as List");
}

TEST_F(SafetyPageTest, DetailsOfABackupVolumeAndOfAProject) {
  SafetyOverview found = archive(1, 1);
  // Total and free space are left out, which is what the details must show as "Unknown".
  VolumeSafety backup{.location_id = -5, .label = "Backup", .mount = "/mnt/backup", .connected = true,
                      .frames = 2, .projects = 1, .bytes = 10, .last_scanned_at = "2024-06-01T08:00:00+00:00"};
  found.volumes.push_back(backup);
  // The lambda owns a copy of the overview, so the read thread does not touch the test's own
  // object.
  SafetyPage page([found] { return found; });
  QSignalSpy loaded(&page, &SafetyPage::loaded);
  QSignalSpy opened(&page, &SafetyPage::open_project);
  page.reload();
  ASSERT_TRUE(wait_until([&] { return loaded.count() == 1; }));

  const SafetyItem backup_item = presenter.volume(backup);
  ui::safety::SafetyDetails* volume = page.show_details(backup_item);
  QStringList texts;
  // The texts are gathered without their positions, so the checks hold whatever the layout of the
  // window.
  for (QLabel* label : volume->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains("Free space (stored)"));
  EXPECT_TRUE(texts.contains("Unknown"));
  EXPECT_TRUE(texts.contains("Last scanned"));
  EXPECT_TRUE(texts.contains(presenter.last_scanned(backup)));
  volume->close();

  ui::safety::SafetyDetails* details = page.show_details(presenter.project(found.projects[0]));
  QPushButton* open = nullptr;
  for (QAbstractButton* button : details->buttons->buttons())
    if (button->text() == "Open project") open = qobject_cast<QPushButton*>(button);
  ASSERT_TRUE(open);
  // A QPointer becomes null when its object is destroyed, which lets the test wait for the
  // deletion without touching a dead window.
  QPointer<ui::safety::SafetyDetails> alive = details;
  open->click();
  // The window is hidden during the click but not yet deleted, so it can still be asked here. Its
  // deletion is awaited below.
  EXPECT_FALSE(details->isVisible());
  ASSERT_EQ(opened.count(), 1);
  EXPECT_EQ(opened.at(0).at(0).toLongLong(), 1);
  ASSERT_TRUE(wait_until([&] { return alive.isNull(); }));

  ui::safety::SafetyDetails* evidence = page.show_evidence();
  ASSERT_TRUE(evidence);
  EXPECT_EQ(evidence->windowTitle(), "Copy evidence");
  page.shutdown();
}

TEST_F(SafetyPageTest, TasksAreBoundOnceAndGateOnlyTheCatalogueEdits) {
  SafetyPage page([] { return SafetyOverview{}; });
  TaskController& rt = ready_runtime();
  page.bind_tasks(&rt, {});
  // Binding the same controller again must not add a second notice, so the count below stays at
  // one.
  page.bind_tasks(&rt, {});
  EXPECT_EQ(page.findChildren<ui::tasks::AvailabilityNotice*>().size(), 1U);
  EXPECT_TRUE(page.import_location->isEnabled());
  EXPECT_TRUE(page.backup_manager->isEnabled());
}

TEST_F(SafetyPageTest, ThirtyProjectsTurnOverTwoPagesAndArrowsCrossThem) {
  SafetyCollection collection("Projects", presenter.project_columns(), true);
  collection.resize(1500, 900);
  collection.show();
  QApplication::setActiveWindow(&collection);
  // Keyboard focus needs an active window; without it the hasFocus() check further down could not
  // hold.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&collection));
  collection.set_items(project_items(30));
  EXPECT_EQ(collection.header->label->text(), "Projects · 30");
  // A page holds 24 cards, so 30 projects give 24 on the first page and 6 on the second.
  EXPECT_EQ(collection.range_text(), "1–24 of 30");
  EXPECT_EQ(collection.cards().size(), 24U);
  EXPECT_FALSE(collection.previous->isEnabled());

  // Up in the first row of the first page stays put.
  SafetyCard* first = collection.cards().front();
  first->open_button->setFocus();
  QTest::keyClick(first->open_button, Qt::Key_Up);
  EXPECT_EQ(collection.selected_key(), 1);
  EXPECT_EQ(collection.page(), 0);

  SafetyCard* last = collection.cards().back();
  last->open_button->setFocus();
  // Giving a card's button the focus is enough to select the card; no click is needed.
  EXPECT_EQ(collection.selected_key(), 24);
  // Right on the last card turns the page and moves the focus to the first card there: from key 24
  // to key 25.
  QTest::keyClick(last->open_button, Qt::Key_Right);
  EXPECT_EQ(collection.page(), 1);
  EXPECT_EQ(collection.range_text(), "25–30 of 30");
  EXPECT_FALSE(collection.next->isEnabled());
  EXPECT_TRUE(collection.previous->isEnabled());
  ASSERT_EQ(collection.cards().size(), 6U);
  // The cards are fetched again here because the page turn changed which ones are shown.
  EXPECT_EQ(collection.cards().front()->item().key, 25);
  EXPECT_TRUE(collection.cards().front()->open_button->hasFocus());

  collection.previous->click();
  EXPECT_EQ(collection.page(), 0);
  // Going back with the button selects the first card of the page, not card 24 from which the page
  // was left.
  EXPECT_EQ(collection.selected_key(), 1);
}

TEST_F(SafetyPageTest, SearchFiltersByNameAndTheVolumeFieldShowsOnlyBeyondOnePage) {
  SafetyCollection volumes("Storage volumes", presenter.volume_columns(), false);
  volumes.show();
  // Six volumes still fit on one page, so there is no search field; the seventh brings it out.
  volumes.set_items(volume_items(6));
  EXPECT_FALSE(volumes.search->isVisible());
  volumes.set_items(volume_items(7));
  EXPECT_TRUE(volumes.search->isVisible());

  volumes.search->setText("nothing like it");
  EXPECT_TRUE(volumes.search_timer->isActive());
  EXPECT_EQ(volumes.search_timer->interval(), 150);
  // Typing just starts the 150 ms timer. Calling the search directly saves the test from waiting
  // for it.
  volumes.apply_search();
  // The field depends on the number of volumes and not on the matches. If it vanished with the
  // last match, the text could not be cleared again.
  EXPECT_TRUE(volumes.search->isVisible());
  EXPECT_TRUE(volumes.rows().empty());
  EXPECT_EQ(volumes.empty->title_label()->text(), "No matching entries");
  EXPECT_EQ(volumes.empty->body_label()->text(), "Try another name.");
  EXPECT_FALSE(volumes.selected_key());

  volumes.search->setText("");
  volumes.apply_search();
  EXPECT_EQ(volumes.rows().size(), 7U);
  // An empty result leaves nothing selected, and clearing the search selects the first row again.
  EXPECT_EQ(volumes.selected_key(), volumes.rows().front().key);

  // Space in the table without a current row does nothing.
  QSignalSpy activated(&volumes, &SafetyCollection::activated);
  volumes.set_mode("list");
  volumes.table->setCurrentIndex({});
  QTest::keyClick(volumes.table, Qt::Key_Space);
  EXPECT_EQ(activated.count(), 0);
  volumes.table->setCurrentIndex(volumes.model->index(2, 0));
  QTest::keyClick(volumes.table, Qt::Key_Space);
  ASSERT_EQ(activated.count(), 1);
  // Table row 2 and rows()[2] are the same item, so the table and rows() share one order.
  EXPECT_EQ(activated.at(0).at(0).value<SafetyItem>().key, volumes.rows()[2].key);
}

TEST_F(SafetyPageTest, SortingPutsMissingFiguresLastAndTiesByKey) {
  SafetyCollection volumes("Storage volumes", presenter.volume_columns(), false);
  std::vector<SafetyItem> items{presenter.volume(volume(1, "A", 300)), presenter.volume(volume(2, "B")),
                                presenter.volume(volume(3, "C", 100))};
  volumes.set_items(items);
  const int free_column = 6;
  volumes.table->sortByColumn(free_column, Qt::AscendingOrder);
  // Ascending gives 100, then 300, then volume 2, which has no figure.
  EXPECT_EQ(keys(volumes), (std::vector<int64_t>{3, 1, 2}));
  volumes.table->sortByColumn(free_column, Qt::DescendingOrder);
  // Descending is not simply the reverse: 300 and 100 change places, but volume 2 stays at the
  // end.
  EXPECT_EQ(keys(volumes), (std::vector<int64_t>{1, 3, 2}));

  SafetyCollection projects("Projects", presenter.project_columns(), true);
  projects.set_items({presenter.project(project(9, "Same")), presenter.project(project(4, "same")),
                      presenter.project(project(6, "Same"))});
  // The names are equal apart from case and the verdicts are the same, so the key decides: 4, 6, 9
  // instead of the insertion order 9, 4, 6.
  EXPECT_EQ(keys(projects), (std::vector<int64_t>{4, 6, 9}));
  EXPECT_EQ(projects.sort_hint->text(), "Needs action first");
}

// The sort works out each row's facts once and the search folds each name once; both must give
// what folding in every comparison and every keystroke gives, on names that differ only in case,
// equal values, equal names with other keys and missing figures.
TEST_F(SafetyPageTest, PreparedSortAndSearchMatchThePlainOnes) {
  std::vector<SafetyItem> items;
  const char* names[] = {"beta", "Alpha", "BETA", "alpha", "Gamma", "beta", "ALPHA", "gamma"};
  for (int i = 0; i < 8; ++i) {
    // Rows 0, 3 and 6 have no free space and the others have 0 or 1, which gives many ties. The
    // keys fall from 20 to 13, against the insertion order, so a missing tie-break by key would
    // show.
    items.push_back(presenter.volume(volume(20 - i, names[i], i % 3 == 0 ? std::nullopt : std::optional<int64_t>(i % 2))));
    items.push_back(presenter.project(project(40 - i, names[i], i % 2 ? "critical" : "protected")));
  }
  // The plain order used as the measure: rows without a value are set aside, the rest are sorted,
  // and the set-aside rows follow in their input order whichever the direction.
  const auto plain_order = [](std::vector<SafetyItem> rows, size_t column, bool descending) {
    std::vector<SafetyItem> present, absent;
    for (const auto& r : rows) (r.sort_values[column].absent() ? absent : present).push_back(r);
    std::stable_sort(present.begin(), present.end(), [&](const SafetyItem& x, const SafetyItem& y) {
      const ui::kit::Value &a = x.sort_values[column], &b = y.sort_values[column];
      // Two texts are compared as texts and two numbers as numbers. In a mixed pair the text comes
      // after the number.
      int order = a.is_text() && b.is_text() ? a.text().compare(b.text())
                  : a.is_text() != b.is_text() ? (a.is_text() ? 1 : -1)
                  : a.number() < b.number()     ? -1
                  : a.number() > b.number()     ? 1
                                                : 0;
      if (order == 0) order = x.name.toCaseFolded().compare(y.name.toCaseFolded());
      if (order == 0) order = x.key < y.key ? -1 : (x.key > y.key ? 1 : 0);
      // Descending turns the whole comparison round, ties included: with equal values and names,
      // the larger key then comes first.
      return descending ? order > 0 : order < 0;
    });
    present.insert(present.end(), absent.begin(), absent.end());
    std::vector<int64_t> keys;
    for (const auto& r : present) keys.push_back(r.key);
    return keys;
  };
  for (const bool volumes : {true, false}) {
    std::vector<SafetyItem> rows;
    // Volumes and projects have different columns, so each kind is checked in a collection of its
    // own.
    for (const auto& item : items)
      if ((item.volume() != nullptr) == volumes) rows.push_back(item);
    SafetyCollection collection(QStringLiteral("List"),
                                volumes ? presenter.volume_columns() : presenter.project_columns(), !volumes);
    collection.set_items(rows);
    for (size_t column = 0; column < rows.front().sort_values.size(); ++column)
      for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        SCOPED_TRACE(testing::Message() << volumes << " column " << column << " order " << order);
        collection.table->sortByColumn(static_cast<int>(column), order);
        EXPECT_EQ(keys(collection), plain_order(rows, column, order == Qt::DescendingOrder));
      }
    // A fixed sort before the searches, so each result must keep this order as well as hold the
    // right rows.
    collection.table->sortByColumn(1, Qt::AscendingOrder);
    // The queries cover other case, spaces around the text, a match inside a name ("mm" in Gamma),
    // no match, and an empty text that brings back the full list.
    for (const QString& query : {QStringLiteral("ALPHA"), QStringLiteral("  beta "), QStringLiteral("mm"),
                                 QStringLiteral("x"), QString()}) {
      SCOPED_TRACE(query.toStdString());
      std::vector<SafetyItem> matching;
      for (const auto& r : rows)
        if (r.name.toCaseFolded().contains(query.trimmed().toCaseFolded())) matching.push_back(r);
      collection.search->setText(query);
      collection.apply_search();
      EXPECT_EQ(keys(collection), plain_order(matching, 1, false));
    }
  }
}

TEST_F(SafetyPageTest, ALongProjectNameTakesTwoLinesTheSecondShortened) {
  const QString name = "NGC 7000 North America and Pelican nebula mosaic in six narrowband panels, second season";
  ui::safety::TwoLineName label(name);
  // 180 pixels are far too few for the name, which forces the break and the shortening.
  label.resize(180, label.height());
  label.show();
  const QStringList lines = label.text().split('\n');
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(name.startsWith(lines[0]));
  // U+2026 is the ellipsis. The first line is an unchanged start of the name, and the full name
  // stays in the accessible name.
  EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
  EXPECT_EQ(label.accessibleName(), name);
  EXPECT_EQ(label.height(), 2 * label.fontMetrics().lineSpacing() + 4);
}

TEST(SafetyGridColumns, FollowTheWidthBetweenOneAndFour) {
  struct Case {
    int width, minimum, columns;
  };
  // With a minimum of 340 the second column appears at 2 × 340 + 12 = 692 and not at 691. With
  // 260, four columns need 4 × 260 + 3 × 12 = 1076 and fit into 1100. A width of 5000 still gives
  // four, and 0 still gives one.
  for (const Case& c : {Case{300, 340, 1}, Case{691, 340, 1}, Case{692, 340, 2}, Case{1100, 260, 4},
                        Case{5000, 260, 4}, Case{0, 260, 1}}) {
    EXPECT_EQ(SafetyGrid::columns_for(c.width, c.minimum), c.columns) << c.width << " " << c.minimum;
  }
}

}  // namespace
}  // namespace corvane::test
