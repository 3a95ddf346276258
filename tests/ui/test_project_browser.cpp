// The project rail over rows handed to it by a reader of the test's own: the grouping and order
// of the tree, the current row after a rollup, unchanged rows, failures, and the one remembered
// repeat of the rollup thread with reads held open by the test.

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTreeWidgetItemIterator>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "domain/tasks/task_runtime_support.hpp"
#include "ui/projects/project_browser.hpp"
#include "ui/projects/project_controls.hpp"

using namespace corvane;
using namespace corvane::ui::projects;
using corvane::project_summaries::ProjectSummary;
using corvane::test::wait_until;

namespace {

// Fills only the fields the rail's grouping and texts need. The defaults matter to the expected
// strings: 3600 seconds and two nights read as "2 nights · 1 h 00 min" in a tooltip. A null night
// makes an undated project, and a set mosaic id makes the row a panel of the project with that id.
ProjectSummary row(int64_t id, const std::string& name, std::optional<std::string> night,
                   std::optional<int64_t> mosaic = {}, double seconds = 3600) {
  ProjectSummary r;
  r.project_id = id;
  r.name = name;
  r.last_night = std::move(night);
  r.mosaic_id = mosaic;
  r.integration_seconds = seconds;
  r.nights = 2;
  return r;
}

// A reader whose rows the test sets, which can be held inside a read until released.
struct Reader {
  std::mutex mutex;
  std::condition_variable wake;
  Rollup rows;
  bool fail = false;
  bool hold = false;
  // Counts reads that have begun, including one still parked in the hold; `reads` counts those
  // that got past it, failing ones included. A gap between the two means a read is in progress.
  int entered = 0;
  int reads = 0;

  // The lambda captures this, so the Reader must outlive whatever calls it. It announces itself
  // before waiting, which lets a test know that a read is parked. The wait gives up the mutex, so
  // set and release still work meanwhile, and the rows are copied only after the hold ends: rows
  // set during a held read are the ones it returns.
  RollupReader function() {
    return [this] {
      std::unique_lock lock(mutex);
      ++entered;
      wake.notify_all();
      wake.wait(lock, [this] { return !hold; });
      ++reads;
      if (fail) throw std::runtime_error("database is gone");
      return rows;
    };
  }
  void set(Rollup next) {
    std::lock_guard lock(mutex);
    rows = std::move(next);
  }
  // Clears the flag under the mutex, so a read cannot check it and then miss the wake-up. The hold
  // stays off for later reads until a test sets it again.
  void release() {
    std::lock_guard lock(mutex);
    hold = false;
    wake.notify_all();
  }
  // The count is cumulative since the Reader was built, not since this call. Returns false after
  // 30 seconds, so a read that never starts fails the test instead of hanging it.
  bool wait_entered(int count) {
    std::unique_lock lock(mutex);
    return wake.wait_for(lock, std::chrono::seconds(30), [&] { return entered >= count; });
  }
};

// Each test gets its own reader and browser. A test normally sets rows, attaches its signal spies,
// calls reload and waits for the loaded signal before looking at the tree. The reader is declared
// ahead of the rail because members are destroyed in reverse order: the rail, which holds a
// function pointing into the reader, has to go first.
class Rail : public ::testing::Test {
 protected:
  Reader reader;
  std::unique_ptr<ProjectBrowser> rail = std::make_unique<ProjectBrowser>(nullptr, reader.function());
  // The release must come first. Shutdown waits for a read in progress, so a test that left early
  // through a failed ASSERT with the hold still on would otherwise block here for good.
  void TearDown() override {
    reader.release();
    rail->shutdown();
  }
  // The count is the total the spy has seen since it was attached, so successive reloads in one
  // test wait for 1, 2, 3 and so on.
  bool land(QSignalSpy& loaded, int count) {
    return wait_until([&] { return loaded.count() >= count; });
  }
  QStringList top_texts() const {
    QStringList texts;
    for (int i = 0; i < rail->tree->topLevelItemCount(); ++i) texts << rail->tree->topLevelItem(i)->text(0);
    return texts;
  }
  // Names come from the label inside each row's widget, while group headings are plain item text.
  // Only direct children are visited, so a mosaic gives one name and its panels none. The group
  // index must exist, since the item is used without a null check.
  QStringList entry_names(int group) const {
    QStringList names;
    QTreeWidgetItem* top = rail->tree->topLevelItem(group);
    for (int i = 0; i < top->childCount(); ++i) {
      auto* widget = rail->tree->itemWidget(top->child(i), 0);
      names << widget->findChild<QLabel*>("projectBrowserName")->text();
    }
    return names;
  }
};

// A mosaic of three panels and two projects, all last seen in 2024.
Rollup mosaic_year() {
  // Project 1 has no night of its own and is a mosaic only because rows 2 to 4 name it. Its place
  // comes from the panels: their latest night, 2024-09-03, puts it above the two projects of
  // 2024-05-01. Panel 3 has the least integration, 1800 seconds against 3600 and 7200, and also
  // the latest night.
  return {row(1, "M", std::nullopt), row(2, "M P1", "2024-09-01", 1, 7200), row(3, "M P2", "2024-09-03", 1, 1800),
          row(4, "M P3", "2024-08-01", 1, 3600), row(5, "c object", "2024-05-01"), row(6, "B object", "2024-05-01")};
}

TEST_F(Rail, GroupsByYearFoldsMosaicsAndOpensTheThinnestPanelOfTheNewest) {
  reader.set(mosaic_year());
  QSignalSpy loaded(rail.get(), &ProjectBrowser::loaded);
  QSignalSpy activated(rail.get(), &ProjectBrowser::project_activated);
  rail->reload();
  // Checked before any waiting, so the reading message has to be set within reload itself and not
  // when the rows arrive.
  EXPECT_EQ(rail->summary->text(), QStringLiteral("Reading projects\u2026"));
  ASSERT_TRUE(land(loaded, 1));

  // The heading counts entries, not rows: six rows with three panels folded into their mosaic
  // leave three. The model below still holds all six.
  EXPECT_EQ(top_texts(), QStringList{"2024 (3)"});
  EXPECT_EQ(rail->model->rowCount(), 6);
  EXPECT_EQ(rail->summary->text(), QStringLiteral("Projects: 3 \u00b7 grouped by observing year"));
  EXPECT_EQ(entry_names(0), (QStringList{"M", "c object", "B object"}));  // same night: Z to A, case-folded
  QTreeWidgetItem* mosaic = rail->tree->topLevelItem(0)->child(0);
  EXPECT_EQ(mosaic->childCount(), 3);
  EXPECT_EQ(rail->tree->itemWidget(mosaic, 0)->objectName(), QStringLiteral("projectBrowserMosaicRow"));
  EXPECT_EQ(mosaic->data(0, Qt::AccessibleTextRole).toString(), QStringLiteral("M, mosaic of 3 panels"));
  // Nobody has selected anything, so this single activation is the rail's own choice after its
  // first load.
  ASSERT_EQ(activated.count(), 1);
  EXPECT_EQ(activated.at(0).at(0).toLongLong(), 3);  // the thinnest panel
  EXPECT_EQ(rail->tree->currentItem(), mosaic->child(0));
  EXPECT_TRUE(mosaic->isExpanded());
  EXPECT_TRUE(rail->tree->itemWidget(mosaic->child(0), 0)->property("panel").toBool());
}

TEST_F(Rail, UndatedProjectsComeLastFromZToAAndUnknownStatusIsMuted) {
  Rollup rows = {row(1, "alpha", std::nullopt), row(2, "Zeta", std::nullopt), row(3, "old", "2021-01-01"),
                 row(4, "new", "2025-03-01")};
  rows[0].status = "archived";
  rows[1].status = "completed";
  rows[1].rating = 3;
  // A rating of zero is set but must draw no rating label, unlike the three stars of the other
  // row.
  rows[0].rating = 0;
  reader.set(rows);
  QSignalSpy loaded(rail.get(), &ProjectBrowser::loaded);
  rail->reload();
  ASSERT_TRUE(land(loaded, 1));
  EXPECT_EQ(top_texts(), (QStringList{"2025 (1)", "2021 (1)", "No date (2)"}));
  // Tells case-folded order from plain character order: by character codes "alpha" would sort
  // above "Zeta" when descending, as lower case letters come after upper case ones.
  EXPECT_EQ(entry_names(2), (QStringList{"Zeta", "alpha"}));
  QTreeWidgetItem* undated = rail->tree->topLevelItem(2);
  QWidget* zeta = rail->tree->itemWidget(undated->child(0), 0);
  QWidget* alpha = rail->tree->itemWidget(undated->child(1), 0);
  EXPECT_EQ(zeta->findChild<QLabel*>("projectBrowserStatus")->text(), QStringLiteral("\u2713"));
  EXPECT_EQ(zeta->findChild<QLabel*>("projectBrowserRating")->text(), QStringLiteral("\u2605\u2605\u2605"));
  auto* glyph = alpha->findChild<QLabel*>("projectBrowserStatus");
  EXPECT_EQ(glyph->text(), QStringLiteral("\u00b7"));
  EXPECT_EQ(glyph->property("tone").toString(), QStringLiteral("muted"));
  EXPECT_EQ(alpha->findChild<QLabel*>("projectBrowserRating"), nullptr);
  EXPECT_EQ(alpha->findChild<QLabel*>("projectBrowserMeta")->text(), QStringLiteral("No setup \u00b7 1 h 00 min"));
  EXPECT_EQ(undated->child(1)->toolTip(0), QStringLiteral("2 nights \u00b7 1 h 00 min"));
}

TEST_F(Rail, AMosaicWhosePanelsAreAllLeftOutIsAPlainRow) {
  // No other row names this project as its mosaic, so it has no panels to fold and gets the
  // ordinary row widget with a status glyph.
  reader.set({row(1, "Lonely mosaic", std::nullopt)});
  QSignalSpy loaded(rail.get(), &ProjectBrowser::loaded);
  rail->reload();
  ASSERT_TRUE(land(loaded, 1));
  QWidget* widget = rail->tree->itemWidget(rail->tree->topLevelItem(0)->child(0), 0);
  EXPECT_EQ(widget->objectName(), QStringLiteral("projectBrowserRow"));
  EXPECT_NE(widget->findChild<QLabel*>("projectBrowserStatus"), nullptr);
}

TEST_F(Rail, IdenticalRowsKeepTheTreeAndActivateNothing) {
  reader.set(mosaic_year());
  QSignalSpy loaded(rail.get(), &ProjectBrowser::loaded);
  QSignalSpy activated(rail.get(), &ProjectBrowser::project_activated);
  rail->reload();
  ASSERT_TRUE(land(loaded, 1));
  // Project 5 is not the one the rail opens by itself, which is 3, so a reload that fell back to
  // the default choice would show up below.
  ASSERT_TRUE(rail->select_project(5));
  QTreeWidgetItem* before = rail->tree->currentItem();
  const int activations = activated.count();
  rail->reload();
  ASSERT_TRUE(land(loaded, 2));
  EXPECT_EQ(activated.count(), activations);
  // The same item pointer, not merely the same project: the tree items must survive a reload that
  // brings equal rows.
  EXPECT_EQ(rail->tree->currentItem(), before);

  // Changed rows rebuild the tree and keep the project last activated.
  Rollup changed = mosaic_year();
  // A 2025 project would be the newest entry and the natural one to open, so staying on 5 shows
  // that the earlier choice outranks it.
  changed.push_back(row(7, "Newest", "2025-01-01"));
  reader.set(changed);
  rail->reload();
  ASSERT_TRUE(land(loaded, 3));
  EXPECT_EQ(activated.last().at(0).toLongLong(), 5);
  EXPECT_EQ(rail->current_project(), 5);
}

// Everything a person sees or a screen reader hears of the tree, item by item, so a tree updated
// in place can be compared with one built afresh from the same rows.
QStringList describe(QTreeWidget* tree) {
  // Walks depth first and writes one line per item, its depth given by leading dashes. Group items
  // without a widget give only their item fields. The current item is not part of the output, so
  // callers compare it separately.
  QStringList out;
  std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
    QStringList line{QString(depth, QLatin1Char('-')),
                     item->text(0),
                     item->data(0, PROJECT_ID_ROLE).toString(),
                     item->data(0, Qt::AccessibleTextRole).toString(),
                     item->toolTip(0),
                     QString::number(item->sizeHint(0).height()),
                     item->isExpanded() ? QStringLiteral("open") : QStringLiteral("folded"),
                     QString::number(item->flags().toInt())};
    if (QWidget* widget = tree->itemWidget(item, 0)) {
      line << widget->objectName() << widget->accessibleName() << widget->property("panel").toString();
      // The search is recursive and follows child order, so nested labels and pills count too, and
      // two rows with the same parts in a different order compare as different.
      for (QWidget* part : widget->findChildren<QWidget*>()) {
        line << part->objectName() << part->property("tone").toString() << part->property("status").toString();
        if (auto* label = qobject_cast<QLabel*>(part)) line << label->text();
        if (auto* pill = qobject_cast<TechniquePill*>(part)) line << pill->key();
      }
    }
    out << line.join(QLatin1Char('|'));
    for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), depth + 1);
  };
  for (int i = 0; i < tree->topLevelItemCount(); ++i) walk(tree->topLevelItem(i), 0);
  return out;
}

// Gives null both for an id that is not in the tree and for an item that has no widget.
QWidget* widget_of(ProjectBrowser& rail, int64_t id) {
  QTreeWidgetItemIterator it(rail.tree);
  for (; *it != nullptr; ++it)
    if ((*it)->data(0, PROJECT_ID_ROLE).toLongLong() == id) return rail.tree->itemWidget(*it, 0);
  return nullptr;
}

TEST_F(Rail, ChangedRowsAreUpdatedInPlaceAndShowWhatAFreshTreeShows) {
  Rollup before = mosaic_year();
  before.push_back(row(8, "d object", "2023-04-01"));
  before.push_back(row(9, "e object", "2023-03-01", std::nullopt, 5400));
  before.back().techniques = {"ha"};
  before.back().rating = 2;
  QSignalSpy activated(rail.get(), &ProjectBrowser::project_activated);
  // Emitting the loader's signal directly hands over the rows without a thread or a reader, so the
  // tree is ready on the next line and no wait is needed.
  emit rail->loader->finished(before);
  ASSERT_TRUE(rail->select_project(5));
  // Pointers taken before the update; comparing them afterwards is what tells an update in place
  // from a rebuild that merely looks the same.
  QWidget* panel = widget_of(*rail, 3);
  QWidget* changed_widget = widget_of(*rail, 6);

  Rollup after = before;
  std::erase_if(after, [](const ProjectSummary& r) { return r.project_id == 8; });  // removed
  after.push_back(row(7, "Newest", "2025-01-01"));                                  // new, in a new year
  for (ProjectSummary& r : after) {
    if (r.project_id == 6) r.integration_seconds = 9000;  // changed texts
    if (r.project_id == 9) r.status = "completed";        // changed look
  }
  // Applies the rows to the long-lived rail and to a new browser, then requires equal
  // descriptions. Only the long-lived one was told to select 5, so the current project is checked
  // on it alone.
  const auto compare = [&](const Rollup& rows) {
    emit rail->loader->finished(rows);
    ProjectBrowser fresh(nullptr, [] { return Rollup{}; });
    emit fresh.loader->finished(rows);
    EXPECT_EQ(describe(rail->tree), describe(fresh.tree));
    ASSERT_NE(rail->tree->currentItem(), nullptr);
    EXPECT_EQ(rail->tree->currentItem()->data(0, PROJECT_ID_ROLE).toLongLong(), 5);
    EXPECT_EQ(rail->current_project(), 5);
    EXPECT_EQ(activated.last().at(0).toLongLong(), 5);
  };
  compare(after);
  EXPECT_EQ(widget_of(*rail, 3), panel);  // unchanged: the same widget
  // Changed texts are written into the existing widget: 9000 seconds is 2.5 hours, hence "2 h 30
  // min" below.
  EXPECT_EQ(widget_of(*rail, 6), changed_widget);
  EXPECT_EQ(widget_of(*rail, 6)->findChild<QLabel*>("projectBrowserMeta")->text(),
            QStringLiteral("No setup \u00b7 2 h 30 min"));

  // The current row moving above its neighbours, and a year group emptied.
  for (ProjectSummary& r : after) {
    // Moves project 5 from May to December 2024, past the mosaic's 2024-09-03, while it is the
    // current row. Project 8 is already gone, so removing 9 then leaves 2023 with no entries.
    if (r.project_id == 5) r.last_night = "2024-12-01";
  }
  std::erase_if(after, [](const ProjectSummary& r) { return r.project_id == 9; });
  compare(after);
}

TEST_F(Rail, SelectProjectUnfoldsAPanelAndRefusesUnknownIds) {
  reader.set(mosaic_year());
  QSignalSpy loaded(rail.get(), &ProjectBrowser::loaded);
  rail->reload();
  ASSERT_TRUE(land(loaded, 1));
  // Puts the current row outside the mosaic before folding it, so that selecting panel 4 has to do
  // the unfolding.
  ASSERT_TRUE(rail->select_project(5));
  QTreeWidgetItem* mosaic = rail->tree->topLevelItem(0)->child(0);
  mosaic->setExpanded(false);
  EXPECT_TRUE(rail->select_project(4));
  EXPECT_TRUE(mosaic->isExpanded());
  QTreeWidgetItem* current = rail->tree->currentItem();
  EXPECT_FALSE(rail->select_project(99));
  EXPECT_EQ(rail->tree->currentItem(), current);
}

TEST_F(Rail, AProjectHeldFromElsewhereStaysUntilListed) {
  reader.set(mosaic_year());
  QSignalSpy loaded(rail.get(), &ProjectBrowser::loaded);
  QSignalSpy activated(rail.get(), &ProjectBrowser::project_activated);
  // The held id is in none of the rows, yet it stops the rail from opening its usual first choice
  // and is reported as the current project.
  rail->keep_project(42);  // before the first rollup
  rail->reload();
  ASSERT_TRUE(land(loaded, 1));
  EXPECT_EQ(activated.count(), 0);
  EXPECT_EQ(rail->current_project(), 42);

  Rollup listed = mosaic_year();
  // Dated 2020, the oldest group, so its activation can only come from the hold and not from being
  // newest.
  listed.push_back(row(42, "Hidden no more", "2020-01-01"));
  reader.set(listed);
  rail->reload();
  ASSERT_TRUE(land(loaded, 2));
  ASSERT_EQ(activated.count(), 1);
  EXPECT_EQ(activated.at(0).at(0).toLongLong(), 42);

  // Holding 77 and releasing it again leaves nothing held. Project 42 is also missing from the
  // next rows, so the rail returns to its default, the thinnest panel 3.
  rail->keep_project(77);
  rail->release();
  reader.set(mosaic_year());
  rail->reload();
  ASSERT_TRUE(land(loaded, 3));
  EXPECT_EQ(activated.last().at(0).toLongLong(), 3);
}

TEST_F(Rail, AnEmptyCatalogueAndAFailureKeepWhatTheyShould) {
  QSignalSpy loaded(rail.get(), &ProjectBrowser::loaded);
  QSignalSpy failed(rail.get(), &ProjectBrowser::load_failed);
  // The reader starts without rows, so this first load is a successful empty one: loaded is still
  // emitted and no project becomes current.
  rail->reload();
  ASSERT_TRUE(land(loaded, 1));
  EXPECT_EQ(rail->tree->topLevelItemCount(), 0);
  EXPECT_EQ(rail->summary->text(), QStringLiteral("Projects: 0 \u00b7 grouped by observing year"));
  EXPECT_EQ(rail->current_project(), std::nullopt);

  reader.set(mosaic_year());
  rail->reload();
  ASSERT_TRUE(land(loaded, 2));
  {
    // Takes the reader's mutex because the flag is read under it inside the read function.
    std::lock_guard lock(reader.mutex);
    reader.fail = true;
  }
  rail->reload();
  ASSERT_TRUE(wait_until([&] { return failed.count() == 1; }));
  // The text of the exception thrown in the reader travels through as the signal's argument, while
  // the summary shows a fixed sentence. The rows and the tree of the last good load stay.
  EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("database is gone"));
  EXPECT_EQ(rail->summary->text(), QStringLiteral("The project list could not be read."));
  EXPECT_EQ(rail->model->rowCount(), 6);
  EXPECT_EQ(rail->tree->topLevelItemCount(), 1);
}

TEST_F(Rail, ReloadsDuringAHeldReadCostOneMoreRead) {
  // Set ahead of the reload, so the read is certain to park.
  reader.hold = true;
  QSignalSpy loaded(rail.get(), &ProjectBrowser::loaded);
  rail->reload();
  ASSERT_TRUE(reader.wait_entered(1));
  EXPECT_TRUE(rail->loader->busy());
  // Three requests during one read are remembered as a single repeat. The totals are therefore two
  // reads and two loaded signals, not four.
  rail->reload();
  rail->reload();
  rail->reload();
  EXPECT_EQ(reader.entered, 1);
  reader.release();
  ASSERT_TRUE(land(loaded, 2));
  // Counting waits until the loader is idle, as a surplus third read could otherwise still be
  // under way.
  ASSERT_TRUE(wait_until([&] { return !rail->loader->busy(); }));
  EXPECT_EQ(reader.reads, 2);
  EXPECT_EQ(loaded.count(), 2);
}

TEST_F(Rail, StopDuringAReadWaitsForItAndRepeatsNothing) {
  reader.hold = true;
  QSignalSpy loaded(rail.get(), &ProjectBrowser::loaded);
  rail->reload();
  ASSERT_TRUE(reader.wait_entered(1));
  rail->reload();  // a repeat to forget
  // Shutdown blocks this thread until the read ends, so the release has to come from another one.
  // Either may happen first.
  std::thread releaser([this] { reader.release(); });
  rail->shutdown();
  releaser.join();
  EXPECT_FALSE(rail->loader->busy());
  EXPECT_EQ(reader.reads, 1);
  // Lets any delivery still queued for this thread run, so a late result or a forgotten repeat
  // would show in the counts below.
  QCoreApplication::processEvents();
  EXPECT_EQ(reader.entered, 1);
  EXPECT_EQ(loaded.count(), 0);
  rail->shutdown();  // idle: returns at once
}

}  // namespace
