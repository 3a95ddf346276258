// The coverage hero, the per-project coverage grid with its search, and the warnings card of the
// Backup manager, filled from workspace snapshots; and their pictures in both themes and in
// German (gallery/backup-coverage-*.png).

#include <gtest/gtest.h>

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

#include "db/session.hpp"
#include "ui/backup/manager_page.hpp"
#include "ui/backup/overview/coverage_view.hpp"
#include "ui/gallery_support.hpp"
#include "ui/kit/dialogs.hpp"
#include "ui/kit/figures.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/kit/states.hpp"
#include "ui/kit_support.hpp"

namespace corvane::test {
namespace {

using backup_evidence::Coverage;
using backup_workspace::Snapshot;
using ui::backup::BackupManagerPage;
using ui::backup::CoverageView;

// Feeds handmade workspace snapshots to a real manager page and reads back what its hero, project
// grid and warnings card show. The small builders fill only the fields these widgets need, and the
// fixture finds cards and captions by walking the grid layout. A page is given many snapshots in
// turn, so each apply has to replace what the one before it left behind. The last test puts a page
// through a list of scenes in several looks and saves a picture of each.
Coverage row(const std::string& name, int64_t files, int64_t copied, int64_t independent,
             std::optional<int64_t> project = 1) {
  // A file weighs 24 MiB, which gives the sizes expected on the cards: 8 files make 192.0 MB, and
  // 536 files make 12864 MB, or 12.6 GB.
  return Coverage{.project_id = project, .name = name, .files = files, .backed_up = copied,
                  .independent = independent, .bytes = files * (24LL << 20)};
}

backup_jobs::Job job(const std::string& id, const std::string& name) {
  backup_jobs::Job job;
  job.id = id;
  job.name = name;
  job.root = "/media/offsite/Backups";
  return job;
}

Snapshot workspace(std::vector<Coverage> rows, bool checked, bool with_job = true) {
  Snapshot snapshot;
  snapshot.coverage = std::move(rows);
  // Whether coverage was checked is told only by the presence of this time; the counts in the rows
  // are passed on either way.
  if (checked) snapshot.coverage_checked_at = "2026-03-01T21:30:00+00:00";
  if (with_job) snapshot.jobs.push_back(job("j1", "Archive"));
  return snapshot;
}

// `count` projects named "Project 01", "Project 02", … each with 8 files, 1 of them copied.
std::vector<Coverage> projects(int count) {
  // Numbers are padded to two digits, so a search for "project 1" finds 10 to 19 but not "Project
  // 01".
  std::vector<Coverage> rows;
  for (int i = 1; i <= count; ++i)
    rows.push_back(row(QStringLiteral("Project %1").arg(i, 2, 10, QLatin1Char('0')).toStdString(), 8, 1, 1, i));
  return rows;
}

// The page's snapshot and the process-wide catalogue its recovery history reads.
class CoverageViewTest : public KitTest {
 protected:
  // The page is a member and so is constructed before this runs; the database is opened only
  // afterwards, in the data directory of the base fixture.
  void SetUp() override {
    KitTest::SetUp();
    db::init(data_dir() / "corvane.sqlite3");
  }
  // The page outlives this method, so it is shut down explicitly before the database it reads is
  // reset. The base fixture goes last, in the reverse order of SetUp.
  void TearDown() override {
    page.shutdown();
    db::reset();
    KitTest::TearDown();
  }

  CoverageView& view() { return *page.coverage_view; }

  // The widgets of the grid in the order they were placed.
  std::vector<QWidget*> shown() {
    std::vector<QWidget*> widgets;
    QGridLayout* grid = view().grid;
    for (int i = 0; i < grid->count(); ++i) {
      // A layout item that is a spacer or a nested layout has no widget and is skipped.
      if (QWidget* widget = grid->itemAt(i)->widget()) widgets.push_back(widget);
    }
    return widgets;
  }
  std::vector<ui::kit::Card*> cards() {
    std::vector<ui::kit::Card*> found;
    for (QWidget* widget : shown()) {
      if (auto* card = qobject_cast<ui::kit::Card*>(widget)) found.push_back(card);
    }
    return found;
  }
  // Looks only at labels placed directly in the grid, so the texts inside cards do not count as
  // captions.
  QStringList captions() {
    QStringList texts;
    for (QWidget* widget : shown()) {
      if (auto* caption = qobject_cast<QLabel*>(widget)) texts << caption->text();
    }
    return texts;
  }
  // Searches the whole tree below the card, unlike captions(), because the labels of a card may
  // sit inside nested widgets.
  static QStringList texts_of(QWidget* card) {
    QStringList texts;
    for (QLabel* label : card->findChildren<QLabel*>()) texts << label->text();
    return texts;
  }

  BackupManagerPage page;
};

TEST_F(CoverageViewTest, HeroSaysHowMuchHasAUsableCopyOnlyAfterADriveCheck) {
  struct Case {
    const char* what;
    std::vector<Coverage> rows;
    bool checked;
    bool with_job;
    QString headline;
    QString detail;  // contained
    QStringList figures;
  };
  // The third figure is files minus copied, for example 1000 − 999 = 1, and it ignores where the
  // copies are. The "same volume" case therefore shows 0 missing and still warns, since copied
  // minus independent is 10 − 0 = 10. The two unchecked rows add up to 12000 + 345 = 12 345 files,
  // but their copy counts stay dashes. A missing job changes only the advice in the detail text.
  const std::vector<Case> cases{
      {"no raw files", {}, true, true, "Start with a second copy",
       "Import your capture folders, then create a backup job for your archive.", {"0", "0", "0"}},
      {"unchecked", {row("M31", 12000, 12000, 12000), row("", 345, 0, 0, std::nullopt)}, false, true,
       "Copy coverage has not been checked",
       "Refresh coverage to check source files and destinations. Stored backup history alone does not prove a "
       "usable copy.",
       {"12 345", "—", "—"}},
      {"every file on another volume", {row("M31", 10, 10, 10)}, true, true,
       "Every file has copy evidence on another volume", "10 files on another volume.", {"10", "10", "0"}},
      {"same volume", {row("M31", 10, 10, 0)}, true, true, "Some copies share the source volume",
       "10 are copied only to the volume that holds the originals, which does not protect them if that volume "
       "fails.",
       {"10", "10", "0"}},
      {"one file missing", {row("M31", 1000, 999, 999)}, true, true, "1 file still needs a backup",
       "Start a backup to protect the rest.", {"1 000", "999", "1"}},
      {"three files missing, no job", {row("M31", 10, 7, 7)}, true, false, "3 files still need a backup",
       "Create a backup job to protect them.", {"10", "7", "3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases go through the same page, so a headline or figure left over from the case before
    // would show up here.
    page.apply(workspace(c.rows, c.checked, c.with_job));
    EXPECT_EQ(page.headline->text(), c.headline);
    EXPECT_TRUE(page.detail->text().contains(c.detail)) << page.detail->text().toStdString();
    QStringList figures;
    for (QLabel* metric : page.metrics) figures << metric->text();
    EXPECT_EQ(figures, c.figures);
    EXPECT_EQ(page.ring->checked(), c.checked);
  }
  // Inside the wrapped sentences a grouped count never parts at a line end.
  page.apply(workspace({row("M31", 12000, 12000, 0)}, true));
  // The escape takes exactly four hex digits, so the three zeros after it are the digits of 12
  // 000.
  EXPECT_TRUE(page.detail->text().contains(QStringLiteral("12\u00a0000 are copied only")));
  EXPECT_EQ(page.metrics[0]->text(), "12 000");
  // A project card groups both counts of its file line alike.
  QStringList lines;
  for (const QLabel* label : cards().front()->findChildren<QLabel*>()) lines << label->text();
  EXPECT_TRUE(lines.filter(QStringLiteral("12 000 / 12 000 files")).size() == 1) << lines.join(" | ").toStdString();
  // The ring is handed the plain counts even when coverage is unchecked; that state is kept apart
  // in checked() and does not turn the numbers into zeros.
  page.apply(workspace({row("M31", 10, 4, 3)}, false));
  EXPECT_EQ(page.ring->total(), 10);
  EXPECT_EQ(page.ring->copied(), 4);
  EXPECT_EQ(page.ring->independent(), 3);
  EXPECT_EQ(shown_tooltip(page.hero->toolTip()), ui::backup::coverage_rule());
}

TEST_F(CoverageViewTest, GridShowsAtMostTwentyFourCardsAndAsksToRefineTheSearch) {
  // One project more than the limit: 24 cards are shown and the caption gives the full count, 25.
  page.apply(workspace(projects(25), true));
  EXPECT_EQ(cards().size(), 24u);
  EXPECT_EQ(captions(), QStringList{"25 projects · refine the search to see more"});
  // Card 24 sits in the right column of row 11, the caption below them across both columns.
  int at = 0, r = 0, c = 0, rows = 0, columns = 0;
  at = view().grid->indexOf(cards().back());
  // Counting from 0 in two columns, the last card has index 23, which gives row 23 / 2 = 11 and
  // column 1. The two spans are filled in because the call requires them, but they are not
  // checked.
  view().grid->getItemPosition(at, &r, &c, &rows, &columns);
  EXPECT_EQ(std::pair(r, c), std::pair(11, 1));

  // Exactly at the limit nothing is left out, so there must be no caption.
  page.apply(workspace(projects(24), true));
  EXPECT_EQ(cards().size(), 24u);
  EXPECT_TRUE(captions().isEmpty());

  // The search ignores case and matches part of a name.
  view().search->setText(QStringLiteral("PROJECT 1"));
  EXPECT_EQ(cards().size(), 10u);  // Project 10 … Project 19
  view().search->setText(QStringLiteral("nebula"));
  EXPECT_TRUE(cards().empty());
  // The empty state has to be the only widget in the grid, with no caption beside it; the
  // assertion also protects the front() below from an empty list.
  ASSERT_EQ(shown().size(), 1u);
  auto* empty = qobject_cast<ui::kit::EmptyState*>(shown().front());
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->title_label()->text(), "No matching raw data.");

  // Every apply makes the field anew, empty.
  page.apply(workspace(projects(3), true));
  EXPECT_TRUE(view().search->text().isEmpty());
  EXPECT_EQ(cards().size(), 3u);
}

TEST_F(CoverageViewTest, CardsShowTheShareOfCopiedFilesOnlyWhenChecked) {
  struct Case {
    Coverage row;
    bool checked;
    QString name;
    QString chip;
    QString tone;
    QString line;
    QString caption;
  };
  // Halves round to the even number: 1 of 8 is 12.5 and shows 12%, 3 of 8 is 37.5 and shows 38%.
  // 535 of 536 is 99.8, which would round to 100 and is held at 99%. With every file copied the
  // tone is "good" only if all copies are on another volume, otherwise "accent". A row without
  // files counts as "good" although it shows 0%, and an unchecked row is a "warning" even with
  // full counts.
  const std::vector<Case> cases{
      {row("M31", 8, 1, 1), true, "M31", "12%", "warning", "1 / 8 files · 192.0 MB", "1 on another volume"},
      {row("M31", 8, 3, 0), true, "M31", "38%", "warning", "3 / 8 files · 192.0 MB", "0 on another volume"},
      {row("M42", 8, 8, 2), true, "M42", "100%", "accent", "8 / 8 files · 192.0 MB", "2 on another volume"},
      {row("M45", 1, 1, 1), true, "M45", "100%", "good", "1 / 1 file · 24.0 MB", "1 on another volume"},
      // A file short of all is never "100%".
      {row("M33", 536, 535, 535), true, "M33", "99%", "warning", "535 / 536 files · 12.6 GB", "535 on another volume"},
      {row("", 0, 0, 0, std::nullopt), true, "Calibration & unassigned", "0%", "good", "0 / 0 files · 0 B",
       "0 on another volume"},
      {row("M31", 8, 8, 8), false, "M31", "Not checked", "warning", "— / 8 files · 192.0 MB", "— on another volume"},
  };
  for (const Case& c : cases) {
    // Several cases share the name M31, so the chip text is needed to tell which one failed.
    SCOPED_TRACE(c.name.toStdString() + " " + c.chip.toStdString());
    page.apply(workspace({c.row}, c.checked));
    ASSERT_EQ(cards().size(), 1u);
    ui::kit::Card* card = cards().front();
    auto* chip = card->findChild<ui::kit::StatusChip*>();
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->text(), c.chip);
    EXPECT_EQ(chip->property("chip").toString(), c.tone);
    const QStringList texts = texts_of(card);
    EXPECT_TRUE(texts.contains(c.name)) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(c.line)) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(c.caption)) << texts.join(" | ").toStdString();
    auto* bar = card->findChild<ui::kit::CoverageBar*>();
    ASSERT_NE(bar, nullptr);
  }
}

TEST_F(CoverageViewTest, WarningsCardNamesJobsByTheirMostSeriousWarning) {
  // The input is out of order and holds "old" twice; the result is sorted by seriousness and names
  // each warning once.
  EXPECT_EQ(ui::backup::ordered_warnings({"test_due", "old", "failed", "old", "automation_failed", "never"}),
            (std::vector<std::string>{"failed", "automation_failed", "never", "old", "test_due"}));

  Snapshot snapshot = workspace({}, true, false);
  page.apply(snapshot);
  EXPECT_TRUE(page.warnings->isHidden());

  // The list position gives the job number. Jobs 1 and 3 have the milder warning first, so the
  // line shown for them must come from the ranking and not from the order in the list.
  const std::vector<std::vector<std::string>> warned{
      {"old", "failed"}, {"never"}, {"check_due", "check_failed"}, {"test_due"}, {"test_failed", "old"}};
  for (size_t i = 0; i < warned.size(); ++i) {
    const std::string id = "j" + std::to_string(i);
    snapshot.jobs.push_back(job(id, "Job " + std::to_string(i + 1)));
    snapshot.health[id].warnings = warned[i];
  }
  // Health of a job that is no longer among the jobs counts for nothing.
  snapshot.health["gone"].warnings = {"failed"};
  snapshot.jobs.push_back(job("quiet", "Job 6"));
  // Indexing creates an entry with no warnings, so this job has health on record and still must
  // not be counted.
  snapshot.health["quiet"];

  Snapshot one = snapshot;
  // Only the jobs are cut down to the first; the health entries of the others stay, so a count of
  // 1 shows that the card goes by the jobs.
  one.jobs.resize(1);
  page.apply(one);
  EXPECT_FALSE(page.warnings->isHidden());
  EXPECT_EQ(page.warnings_text->text(), "Backup jobs needing attention: 1\nJob 1: Last backup failed");

  page.apply(snapshot);
  // Four jobs are named and the others only counted: 5 − 4 = 1 more.
  EXPECT_EQ(page.warnings_text->text(),
            "Backup jobs needing attention: 5\n"
            "Job 1: Last backup failed\n"
            "Job 2: No successful backup yet\n"
            "Job 3: Integrity check failed\n"
            "Job 4: Recovery test is overdue\n"
            "… and 1 more");
}

TEST_F(CoverageViewTest, GroupsDigitsByThreeWithABlank) {
  // 999 and 1000 lie on either side of the first blank, and in -4500 the sign is not taken for a
  // digit.
  const std::vector<std::pair<int64_t, QString>> cases{
      {0, "0"}, {999, "999"}, {1000, "1 000"}, {12345, "12 345"}, {1234567, "1 234 567"}, {-4500, "-4 500"}};
  for (const auto& [count, text] : cases) EXPECT_EQ(ui::backup::grouped(count), text);
}

// The pictures the issue asks for, looked at by a person: hero, grid and warnings card.
struct Look {
  const char* theme;
  const char* language;
};

TEST_F(CoverageViewTest, RendersHeroGridAndWarnings) {
  ASSERT_TRUE(QDir().mkpath(GALLERY));
  struct Scene {
    const char* name;
    Snapshot snapshot;
    int tab;
    QString search;
    bool bottom = false;  // scrolled down to the grid's end
  };
  // Together these rows have 2840 files, 2512 of them copied, which leaves 328 without a copy once
  // coverage counts as checked. NGC 7000 is copied in full but has nothing on another volume.
  std::vector<Coverage> mixed{row("M31 Andromeda", 1200, 1100, 900), row("NGC 7000", 800, 800, 0),
                              row("", 240, 12, 12, std::nullopt), row("M42 Orion", 600, 600, 600)};
  Snapshot warned = workspace(mixed, true);
  for (int i = 0; i < 5; ++i) {
    const std::string id = "w" + std::to_string(i);
    warned.jobs.push_back(job(id, "Offsite drive " + std::to_string(i + 1)));
    // Even positions fail and odd ones are old. The "Archive" job that workspace() adds has no
    // health entry, so five of the six jobs need attention and the card has to shorten its list.
    warned.health[id].warnings = {i % 2 ? "old" : "failed"};
  }
  std::vector<Scene> scenes{
      {"unchecked", workspace(mixed, false), 1, {}},
      {"covered", workspace({row("M31 Andromeda", 12000, 12000, 12000), row("M42 Orion", 345, 345, 345)}, true), 1,
       {}},
      {"same-volume", workspace({row("M31 Andromeda", 1200, 1200, 0)}, true), 1, {}},
      {"empty", workspace({}, false, false), 1, {}},
      {"warnings", warned, 1, {}},
      {"grid-refine", workspace(projects(30), true), 1, {}, true},
      {"grid-none", workspace(projects(3), true), 1, QStringLiteral("nebula")},
  };
  for (const Look& look : {Look{"light", "en"}, Look{"dark", "en"}, Look{"light", "de"}}) {
    // Theme and language are set before the page is built, so it is constructed under both. The
    // warning collector also comes first and so covers the construction of the page.
    apply(QString::fromLatin1(look.theme));
    const InLanguage language(look.language);
    WarningCollector warnings;
    BackupManagerPage shown_page;
    shown_page.resize(1280, 1400);
    shown_page.show();
    for (const Scene& scene : scenes) {
      SCOPED_TRACE(std::string(scene.name) + " " + look.theme + " " + look.language);
      shown_page.apply(scene.snapshot);
      shown_page.tabs->setCurrentIndex(scene.tab);
      // The search text has to be set after apply, which replaces the field with an empty one.
      if (!scene.search.isEmpty()) shown_page.coverage_view->search->setText(scene.search);
      // The layout must settle before the scroll bar is read, or its maximum could still belong to
      // the previous scene.
      settle();
      QScrollBar* bar = shown_page.scroll->verticalScrollBar();
      // The page is reused, so the position is set back to 0 explicitly; otherwise "grid-none"
      // would inherit the scrolled view of "grid-refine".
      bar->setValue(scene.bottom ? bar->maximum() : 0);
      QString file = QStringLiteral("backup-coverage-%1-%2").arg(QLatin1String(scene.name), QLatin1String(look.theme));
      // English pictures carry no language suffix, while German ones end in "-de", as in
      // backup-coverage-empty-light-de, so the two light runs do not overwrite each other.
      if (std::string(look.language) != "en") file += QLatin1Char('-') + QLatin1String(look.language);
      ASSERT_TRUE(shot(shown_page, file));
    }
    shown_page.shutdown();
    EXPECT_TRUE(complaints(warnings).isEmpty()) << complaints(warnings).join('\n').toStdString();
  }
}

}  // namespace
}  // namespace corvane::test
