// The Overview page: panel states and header lines as pure functions; an empty catalogue, a
// small hand-made one and a generated one read synchronously and through a real runtime and
// compared with direct reads; a failed read keeps what is shown; the page's requests reach the
// window.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

#include "generated_archive.hpp"
#include "platform/fs.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/overview/activity_heatmap.hpp"
#include "ui/overview/dashboard_page.hpp"
#include "ui/overview_support.hpp"
#include "ui/tasks/catalogue_read.hpp"
#include "ui/window/main_window.hpp"
#include "ui/window_support.hpp"

using namespace corvane;
using namespace corvane::ui::overview;
using ui::window::MainWindow;
using ui::window::Section;
using test::TaskController;
using test::wait_until;

namespace {

// The en dash means that there is no figure to show. It fills strips and panels before the first
// read, and it stays in a panel afterwards when nothing there can be counted, so the tests also
// look at the detail text to tell the two states apart.
const QString DASH = QStringLiteral("\u2013");
const QString CHECK = QStringLiteral("\u2713");
// Read once when the test program starts. A catalogue without nights has no newest year of its
// own, so the calendar is expected to open on this one.
const int THIS_YEAR = QDate::currentDate().year();

using Pairs = std::vector<std::pair<QString, QString>>;

// The values of a figure strip, read off its labels in order.
QStringList shown_values(const ui::kit::MetricStrip& strip) {
  // Captions carry the object name "metricLabel" and each other label in the strip is taken as a
  // value. A further label added to a cell would therefore shift the lists the tests compare.
  QStringList out;
  for (QLabel* label : strip.findChildren<QLabel*>()) {
    if (label->objectName() != QLatin1String("metricLabel")) out << label->text();
  }
  return out;
}
QStringList values_of(const Pairs& pairs) {
  // Drops the captions and keeps the order, so the result of the metric functions can be compared
  // directly with what shown_values reads off a strip.
  QStringList out;
  for (const auto& [label, value] : pairs) out << value;
  return out;
}

struct PanelCase {
  const char* key;
  int64_t count;
  bool applies;
  PanelView expected;
  // Capture blocks that lack a setup or a site. Rows that leave it out test the session count
  // alone.
  int64_t outstanding = 0;
};

TEST(OverviewTexts, PanelStatesFollowTheirCountAndWhetherTheyApply) {
  // The session count outranks missing setups and sites: with 3 sessions open and 16 blocks
  // outstanding the panel still shows 3 and asks for targets. Only at a count of 0 do the 16
  // blocks turn the check mark into a dash and give the button its other text. The storage panel
  // goes to neutral at 0 rather than to complete, and it keeps its button there.
  const std::vector<PanelCase> cases = {
      {"unassigned", 3, true, {"3", "Sessions still need a target and project.", "attention", true, "Assign targets"}},
      {"unassigned", 0, true, {CHECK, "Everything is assigned.", "complete", false, "Assign targets"}},
      {"unassigned", 0, false, {DASH, "No matching archive data yet.", "neutral", false, "Assign targets"}},
      // Every session has a target, yet blocks without a setup or site are not "everything assigned".
      {"unassigned", 0, true,
       {DASH, "Every session has a target, but 16 capture blocks still lack a setup or a site.", "attention", true,
        "Assign setups and sites"},
       16},
      {"unassigned", 0, true,
       {DASH, "Every session has a target, but 1 capture block still lacks a setup or a site.", "attention", true,
        "Assign setups and sites"},
       1},
      {"unassigned", 3, true, {"3", "Sessions still need a target and project.", "attention", true, "Assign targets"}, 16},
      {"unreviewed", 12, true, {"12", "Lights have no recorded assessment yet.", "attention", true, "Open projects"}},
      {"unreviewed", 0, true, {CHECK, "Every light has been assessed.", "complete", false, "Open projects"}},
      {"single_copy", 2, true,
       {"2", "Projects are catalogued on only one storage location. Review copy evidence.", "attention", true,
        "Review storage"}},
      {"single_copy", 0, true,
       {DASH, "Multiple catalogued locations do not prove complete copies. Review copy evidence.", "neutral", true,
        "Review storage"}},
      {"single_copy", 0, false, {DASH, "No matching archive data yet.", "neutral", false, "Review storage"}},
  };
  for (const PanelCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " " << c.count << " " << c.applies);
    EXPECT_EQ(panel_view(c.key, c.count, c.applies, c.outstanding), c.expected);
  }
  // The button names where it leads in German too.
  QTranslator german;
  // If the translation file cannot be loaded the test ends here, before anything is installed. An
  // installed translator affects texts in the whole process, so it is taken out again at the end
  // for the sake of later tests.
  ASSERT_TRUE(german.load(
      QString::fromStdString((platform::installed_data_dir() / "translations" / "corvane_de.qm").string())));
  QCoreApplication::installTranslator(&german);
  // The same panel has two button texts: a count of 0 with 2 outstanding blocks names setups and
  // sites, while a count of 3 names targets although 2 blocks are outstanding there as well.
  EXPECT_EQ(panel_view("unassigned", 0, true, 2).action, "Setups und Standorte zuordnen");
  EXPECT_EQ(panel_view("unassigned", 3, true, 2).action, "Ziele zuordnen");
  QCoreApplication::removeTranslator(&german);
}

// The stored time is cut to the minute, with or without fractions of a second: 21:03:45 and
// 21:03:45.250000 both give 21:03. A single folder gets its own wording instead of a number, and
// without a folder no time is mentioned.
TEST(OverviewTexts, TheCoverageLineNamesFoldersAndTheLastReadInUtc) {
  const struct {
    import_history::ScanCoverage coverage;
    const char* expected;
  } cases[] = {
      {{0, ""}, "No capture folder has been read yet."},
      {{1, "2025-11-11T21:03:45+00:00"}, "One capture folder, last read 2025-11-11 21:03 UTC."},
      {{4, "2025-11-11T21:03:45.250000+00:00"}, "4 capture folders, last read 2025-11-11 21:03 UTC."},
      {{2, ""}, "2 capture folders, last read ."},
  };
  for (const auto& c : cases) EXPECT_EQ(coverage_line(c.coverage), QString(c.expected));
}

TEST(OverviewTexts, YearFiguresAndTheArchiveLine) {
  // Without a year the counts and the exposure read as zero, but the last two figures are dashes.
  EXPECT_EQ(values_of(annual_metrics(std::nullopt)), (QStringList{"0", "0", "0 min", DASH, DASH}));
  // 36000 s are 10 h, and spread over 4 nights they make 2 h 30 min a night. Sizes go in steps of
  // 1024, so 3 * 1024 * 1024 bytes read 3.0 MB.
  const activity::AnnualActivity year{.year = 2025, .nights = 4, .projects = 2, .integration_seconds = 36000,
                                      .total_bytes = 3 * 1024 * 1024};
  EXPECT_EQ(values_of(annual_metrics(year)), (QStringList{"4", "2", "10 h 00 min", "2 h 30 min", "3.0 MB"}));

  OverviewFigures figures;
  EXPECT_EQ(archive_state_line(figures),
            QStringLiteral("Your archive is empty. Import a capture folder to create the first session; the original "
                           "files stay exactly where they are."));
  figures.totals.frames = 5;
  // Singular and plural are chosen for each figure separately, here one project beside three
  // sessions. The two nights do not appear in the line.
  figures.scope = {.projects = 1, .sessions = 3, .nights = 2};
  EXPECT_EQ(archive_state_line(figures),
            QStringLiteral("Archive ready: 1 project and 3 observing sessions. CORVANE only catalogues the source "
                           "files until you explicitly run an organisation or quarantine operation."));
}

class OverviewPage : public test::OverviewTest {
 protected:
  // Without bind_tasks the page reads in the calling thread, so reload is finished when it returns
  // and the tests can look at the labels at once. The assessment is switched on before the first
  // reload because the unreviewed panel is hidden and not filled without it.
  std::unique_ptr<DashboardPage> page() {
    auto built = std::make_unique<DashboardPage>(nullptr, engine);
    built->set_talix_enabled(true);
    built->resize(1280, 900);
    return built;
  }
  static QStringList counts(const DashboardPage& page) {
    QStringList out;
    for (const char* key : PANEL_KEYS) out << page.panel(key).count->text();
    return out;
  }
};

// A page that has not read yet must not look like an empty archive: its figures are dashes rather
// than zeros, and the import button stays hidden until a read has found the catalogue empty.
TEST_F(OverviewPage, BeforeTheFirstReadEverythingSaysItIsLoading) {
  auto shown = page();
  EXPECT_EQ(shown_values(*shown->archive_strip()), (QStringList{DASH, DASH, DASH, DASH, DASH, DASH}));
  EXPECT_EQ(shown->header()->description->text(), QStringLiteral("Reading the archive…"));
  EXPECT_EQ(shown->archive_state()->text(), QStringLiteral("The archive overview is loading…"));
  EXPECT_EQ(counts(*shown), (QStringList{DASH, DASH, DASH}));
  EXPECT_EQ(shown->panel("unassigned").detail->text(), QStringLiteral("Checking archive…"));
  // The page is never shown in this test, so isVisible would be false for all its widgets.
  // isVisibleTo asks instead whether the widget would appear if the page did.
  EXPECT_TRUE(shown->panel("single_copy").button->isVisibleTo(shown.get()));
  EXPECT_EQ(shown->year_heading()->text(), QStringLiteral("Year in review"));
  EXPECT_EQ(shown->year_strip()->cell_count(), 0);
  EXPECT_FALSE(shown->import_button()->isVisibleTo(shown.get()));
}

// After a read the strip shows zeros, since they are now known. The panels keep their dash but
// change the detail text, turn neutral and hide their buttons, including the storage button that
// was on offer while the page was loading.
TEST_F(OverviewPage, AnEmptyCatalogueOffersTheFirstImport) {
  auto shown = page();
  shown->reload();
  EXPECT_EQ(shown_values(*shown->archive_strip()), (QStringList{"0", "0", "0", "0", "0 min", "0 B"}));
  EXPECT_EQ(shown->header()->description->text(), QStringLiteral("No capture folder has been read yet."));
  EXPECT_TRUE(shown->import_button()->isVisibleTo(shown.get()));
  for (const char* key : PANEL_KEYS) {
    SCOPED_TRACE(key);
    const DashboardPage::Panel& panel = shown->panel(key);
    EXPECT_EQ(panel.frame->property("state").toString(), QStringLiteral("neutral"));
    EXPECT_EQ(panel.count->text(), DASH);
    EXPECT_EQ(panel.detail->text(), QStringLiteral("No matching archive data yet."));
    EXPECT_FALSE(panel.button->isVisibleTo(shown.get()));
  }
  EXPECT_EQ(shown->calendar()->selected_year(), THIS_YEAR);
  EXPECT_EQ(shown->year_heading()->text(), QStringLiteral("%1 in review").arg(THIS_YEAR));
  EXPECT_EQ(shown_values(*shown->year_strip()), (QStringList{"0", "0", "0 min", DASH, DASH}));
  EXPECT_TRUE(shown->archive_state()->text().startsWith(QStringLiteral("Your archive is empty.")));

  // The spy records only what is emitted after its creation, so it has to exist before the click.
  QSignalSpy imports(shown.get(), &ui::window::Page::import_requested);
  shown->import_button()->click();
  EXPECT_EQ(imports.count(), 1);
}

TEST_F(OverviewPage, UnassignedBlocksLeadToTheSessionsAndADayToItsLowestBlock) {
  import_folder("Astro/2025", "2025-11-11T21:03:45+00:00");
  const int64_t m31 = project("M 31");
  const int64_t rig = setup("Rig");
  const int64_t home = site("Home");
  // Created before the loose blocks, so it normally has the lowest id of the night; the last check
  // takes the minimum and does not rely on that. A click on the day has to open this one block
  // although the three others still need a target.
  const int64_t assigned = block("2025-11-10", m31, {.site_id = home, .setup_id = rig});
  light(assigned, "2025-11-10T20:00:00+00:00");
  std::vector<int64_t> loose;
  for (int i = 0; i < 3; ++i) {
    loose.push_back(block("2025-11-10"));
    light(loose.back(), "2025-11-10T22:00:00+00:00");
  }
  // This block has a target but neither a setup nor a site. While three sessions lack a target it
  // changes nothing in the panel, which goes on asking for targets first.
  light(block("2024-03-02", m31), "2024-03-02T21:00:00+00:00", {.file_size_bytes = 5000});

  auto shown = page();
  shown->reload();
  EXPECT_EQ(shown->header()->description->text(), QStringLiteral("One capture folder, last read 2025-11-11 21:03 UTC."));
  EXPECT_FALSE(shown->import_button()->isVisibleTo(shown.get()));
  // One project, two nights and five blocks with one light each. The fixture gives a light 5 min
  // of exposure unless told otherwise, so the five add up to 25 min.
  EXPECT_EQ(shown_values(*shown->archive_strip()), (QStringList{"1", "2", "5", "5", "25 min", "9 KB"}));
  const DashboardPage::Panel& unassigned = shown->panel("unassigned");
  EXPECT_EQ(unassigned.count->text(), QStringLiteral("3"));
  EXPECT_EQ(unassigned.frame->property("state").toString(), QStringLiteral("attention"));
  EXPECT_TRUE(unassigned.button->isVisibleTo(shown.get()));
  EXPECT_EQ(unassigned.button->text(), QStringLiteral("Assign targets"));
  EXPECT_TRUE(shown->archive_state()->text().startsWith(QStringLiteral("Archive ready: 1 project and 5 observing sessions.")));

  QSignalSpy navigate(shown.get(), &ui::window::Page::navigate);
  unassigned.button->click();
  ASSERT_EQ(navigate.count(), 1);
  EXPECT_EQ(navigate.at(0).at(0).toString(), QStringLiteral("nights"));

  // The calendar shows the newest year and its figures; another year retitles the review.
  EXPECT_EQ(shown->calendar()->selected_year(), 2025);
  EXPECT_EQ(shown->year_heading()->text(), QStringLiteral("2025 in review"));
  EXPECT_EQ(shown_values(*shown->year_strip()).first(), QStringLiteral("1"));
  // No reload is called here: the change of year alone has to retitle the review and replace its
  // figures. With one light in 2024, its 5 min are both the total and the average per night.
  shown->calendar()->select_year(2024);
  EXPECT_EQ(shown->year_heading()->text(), QStringLiteral("2024 in review"));
  EXPECT_EQ(shown_values(*shown->year_strip()), (QStringList{"1", "1", "5 min", "5 min", "5 KB"}));
  shown->reload();
  EXPECT_EQ(shown->calendar()->selected_year(), 2024);  // kept across reloads while it has nights
  EXPECT_EQ(shown->year_heading()->text(), QStringLiteral("2024 in review"));

  shown->calendar()->select_year(2025);
  QSignalSpy records(shown.get(), &ui::window::Page::open_record);
  // The click needs a canvas that has its final size, so the page is shown, its exposure is
  // awaited and the canvas is drawn once before its width is read. The day squares are computed
  // from that same width, which makes the centre of the computed square the place where 10
  // November is drawn.
  shown->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.get()));
  ActivityHeatmapCanvas& canvas = *shown->calendar()->canvas();
  canvas.grab();
  const QRect day = day_square(calendar_geometry(2025, canvas.width()), QDate(2025, 11, 10));
  QTest::mouseClick(&canvas, Qt::LeftButton, {}, day.center());
  ASSERT_EQ(records.count(), 1);
  EXPECT_EQ(records.at(0).at(0).toString(), QStringLiteral("nights"));
  EXPECT_EQ(records.at(0).at(1).toLongLong(), std::min(assigned, loose.front()));
}

TEST_F(OverviewPage, BlocksWithATargetButNoSetupOrSiteAreNotCalledAssigned) {
  const int64_t p = project("NGC 7000");
  // Three stages of the same gap: neither site nor setup, a site only, and both. The first two are
  // incomplete, which gives the 2 in the sentence.
  light(block("2025-06-01", p), "2025-06-01T22:00:00+00:00");
  light(block("2025-06-02", p, {.site_id = site("Home")}), "2025-06-02T22:00:00+00:00");
  light(block("2025-06-03", p, {.site_id = site("Field"), .setup_id = setup("Rig")}), "2025-06-03T22:00:00+00:00");
  auto shown = page();
  shown->reload();
  const DashboardPage::Panel& unassigned = shown->panel("unassigned");
  // No session lacks a target, so there is no number to show, but a check mark would claim too
  // much. The dash therefore comes with the attention state and with a button that still leads to
  // the sessions.
  EXPECT_EQ(unassigned.count->text(), DASH);
  EXPECT_EQ(unassigned.detail->text(),
            QStringLiteral("Every session has a target, but 2 capture blocks still lack a setup or a site."));
  EXPECT_EQ(unassigned.frame->property("state").toString(), QStringLiteral("attention"));
  ASSERT_TRUE(unassigned.button->isVisibleTo(shown.get()));
  QSignalSpy navigate(shown.get(), &ui::window::Page::navigate);
  unassigned.button->click();
  ASSERT_EQ(navigate.count(), 1);
  EXPECT_EQ(navigate.at(0).at(0).toString(), QStringLiteral("nights"));
}

TEST_F(OverviewPage, WithTheAssessmentOffTheUnreviewedPanelIsHiddenAndLeftAlone) {
  const int64_t p = project("NGC 7000");
  light(block("2025-06-01", p, {.site_id = site("Home"), .setup_id = setup("Rig")}), "2025-06-01T22:00:00+00:00");
  auto shown = page();
  shown->set_talix_enabled(false);
  shown->reload();
  // The reference is kept across the later reload: a reload has to update the widgets of a panel
  // in place and not replace them.
  const DashboardPage::Panel& unreviewed = shown->panel("unreviewed");
  EXPECT_FALSE(unreviewed.frame->isVisibleTo(shown.get()));
  EXPECT_EQ(unreviewed.count->text(), DASH);
  // The text from before the first read is still there although the reload has run, which shows
  // that the hidden panel was not filled.
  EXPECT_EQ(unreviewed.detail->text(), QStringLiteral("Checking archive…"));
  EXPECT_EQ(shown->panel("unassigned").count->text(), CHECK);

  shown->set_talix_enabled(true);
  shown->reload();
  EXPECT_TRUE(unreviewed.frame->isVisibleTo(shown.get()));
  EXPECT_EQ(unreviewed.count->text(), QStringLiteral("1"));
  EXPECT_EQ(unreviewed.detail->text(), QStringLiteral("Lights have no recorded assessment yet."));
}

TEST_F(OverviewPage, AnAssessedArchiveOnTwoLocationsShowsDoneAndStillOffersTheStorageReview) {
  const int64_t p = project("IC 1396");
  const int64_t b = block("2025-06-01", p, {.site_id = site("Home"), .setup_id = setup("Rig")});
  // A verdict with an empty list of lines is enough: together with the manual status source it
  // counts as an assessment.
  const Json verdict = Json{{"lines", Json::array()}};
  light(b, "2025-06-01T22:00:00+00:00", {.analysis_status_source = "manual", .analysis_detail = verdict});
  // This light belongs to the same block but lies on another storage location, so the project is
  // no longer on a single one and the storage count falls to 0.
  light(b, "2025-06-01T22:05:00+00:00",
        {.storage_location_id = volume("Copy"), .analysis_status_source = "manual", .analysis_detail = verdict});
  auto shown = page();
  shown->reload();
  EXPECT_EQ(counts(*shown), (QStringList{CHECK, CHECK, DASH}));
  EXPECT_EQ(shown->panel("unassigned").frame->property("state").toString(), QStringLiteral("complete"));
  EXPECT_EQ(shown->panel("unreviewed").frame->property("state").toString(), QStringLiteral("complete"));
  EXPECT_FALSE(shown->panel("unassigned").button->isVisibleTo(shown.get()));
  const DashboardPage::Panel& storage = shown->panel("single_copy");
  EXPECT_EQ(storage.frame->property("state").toString(), QStringLiteral("neutral"));
  EXPECT_EQ(storage.detail->text(),
            QStringLiteral("Multiple catalogued locations do not prove complete copies. Review copy evidence."));
  EXPECT_TRUE(storage.button->isVisibleTo(shown.get()));
  QSignalSpy navigate(shown.get(), &ui::window::Page::navigate);
  storage.button->click();
  EXPECT_EQ(navigate.at(0).at(0).toString(), QStringLiteral("safety"));
}

TEST_F(OverviewPage, AFailedReadKeepsTheFiguresAndIsLogged) {
  light(block("2025-06-01", project("M 42"), {.site_id = site("Home"), .setup_id = setup("Rig")}),
        "2025-06-01T22:00:00+00:00");
  auto shown = page();
  shown->reload();
  const QStringList before = shown_values(*shown->archive_strip());
  // Makes sure that real figures are being kept. Dashes from a page that had never read anything
  // would compare equal below as well.
  ASSERT_EQ(before.at(2), QStringLiteral("1"));
  // The loss of one table fails the read as a whole. The frames are still intact, yet the page
  // must not mix new figures with old ones, so it keeps what the last successful read gave.
  edit([](db::Session& s) { s.exec("DROP TABLE scan_root"); });
  test::LogCollector log;
  shown->reload();
  EXPECT_EQ(shown_values(*shown->archive_strip()), before);
  EXPECT_EQ(shown->panel("unassigned").count->text(), CHECK);
  EXPECT_TRUE(log.contains("reading the overview failed"));

  // Through the runtime as well.
  shown->bind_tasks(&ready_runtime(), {});
  // A second collector, so that the message of the direct read above cannot satisfy the wait. The
  // bound runtime reads in the background, which is why the log is awaited and not checked at
  // once.
  test::LogCollector lane;
  shown->reload();
  ASSERT_TRUE(wait_until([&] { return lane.contains("reading the overview failed"); }));
  EXPECT_EQ(shown_values(*shown->archive_strip()), before);
}

TEST_F(OverviewPage, TheRuntimeReadOfAGeneratedArchiveShowsWhatDirectReadsGive) {
  const bench::ArchiveShape shape{.frames = 3000, .blocks = 90, .projects = 30};
  edit([&](db::Session& s) { bench::fill_archive(s, shape); });
  // Calls the statistics functions one after the other in a single session, as the reference for
  // what the page has to show.
  const OverviewFigures direct = edit([](db::Session& s) {
    OverviewFigures out;
    out.totals = stats::archive_totals(s);
    out.scope = stats::archive_scope(s);
    out.tasks = stats::archive_tasks(s);
    out.activity = activity::session_activity(s);
    out.years = activity::annual_activity(s);
    out.coverage = import_history::coverage(s);
    return out;
  });
  // Guards the comparison: an archive without lights or open sessions would only let zeros match
  // zeros.
  ASSERT_GT(direct.totals.lights, 0);
  ASSERT_GT(direct.tasks.unassigned_sessions, 0);
  ASSERT_EQ(direct.coverage.roots, 4);

  auto shown = page();
  TaskController& rt = ready_runtime();
  shown->bind_tasks(&rt, {});
  ASSERT_NE(shown->reader(), nullptr);
  int loads = 0;
  // Connected before the reload, so that the signal of a quick read cannot be missed.
  QObject::connect(shown->reader(), &ui::tasks::CatalogueRead::loaded, shown.get(), [&] { ++loads; });
  shown->reload();
  EXPECT_EQ(shown->archive_state()->text(), QStringLiteral("The archive overview is loading…"));  // not read here
  ASSERT_TRUE(wait_until([&] { return loads == 1; }));

  EXPECT_EQ(shown_values(*shown->archive_strip()), values_of(archive_metrics(direct)));
  EXPECT_EQ(shown->header()->description->text(), QStringLiteral("4 capture folders, last read 2025-11-11 21:03 UTC."));
  EXPECT_EQ(shown->panel("unassigned").count->text(), QString::number(direct.tasks.unassigned_sessions));
  EXPECT_EQ(shown->panel("unreviewed").count->text(), QString::number(direct.tasks.unreviewed_lights));
  EXPECT_EQ(shown->panel("single_copy").count->text(), QString::number(direct.tasks.single_copy_projects));
  EXPECT_EQ(shown->calendar()->records(), direct.activity);
  EXPECT_EQ(shown->archive_state()->text(), archive_state_line(direct));
  // The yearly figures come oldest first, so the last entry is the year on which the calendar
  // opens.
  const activity::AnnualActivity& newest = direct.years.back();
  EXPECT_EQ(shown->calendar()->selected_year(), newest.year);
  EXPECT_EQ(shown_values(*shown->year_strip()), values_of(annual_metrics(newest)));
}

using OverviewWindow = test::WindowTest;

TEST_F(OverviewWindow, TheWindowOffersTheOverviewAndFollowsItsRequests) {
  int64_t loose = 0;
  write([&](db::Session& s) {
    db::StorageLocation volume{.label = "Disk", .volume_id = "fsuuid-window"};
    // insert fills in the record's id, so the location and the session have to be stored before
    // the frame that refers to them.
    db::insert(s, volume);
    db::ObservingSession b{.session_date = "2025-11-10"};
    db::insert(s, b);
    loose = b.id;
    db::Frame f{.session_id = b.id, .storage_location_id = volume.id, .relative_path = "a.fits",
                .captured_at = "2025-11-10T22:00:00+00:00", .frame_type = "light", .exposure_seconds = 60.0};
    db::insert(s, f);
  });
  EXPECT_TRUE(ui::window::application_workspaces().has(Section::OVERVIEW));
  // The registry holds a test page for the nights, which records the calls it receives, and the
  // real overview. The overview is added last and the window still has to open on it.
  ui::window::Workspaces registry = test::test_workspaces({Section::NIGHTS});
  add_overview_workspace(registry);
  MainWindow window(registry);
  EXPECT_EQ(window.current_section(), Section::OVERVIEW);
  auto* overview = dynamic_cast<DashboardPage*>(window.built_page(Section::OVERVIEW));
  ASSERT_NE(overview, nullptr);
  QSignalSpy imports(&window, &MainWindow::import_requested);
  window.show();
  ASSERT_TRUE(wait_until([&] { return overview->panel("unassigned").count->text() == QLatin1String("1"); }));

  // The button starts the window's folder import, which first asks for the folder.
  QString asked;
  // The dialog is modal and blocks inside the click, so its answer has to be arranged beforehand.
  test::answer_next_modal([&](QWidget& dialog) { asked = dialog.windowTitle(); });
  // The catalogue already holds a frame, which keeps this button hidden; the test shows it by hand
  // to reach the import.
  overview->import_button()->setVisible(true);
  overview->import_button()->click();
  EXPECT_EQ(imports.count(), 1);
  EXPECT_EQ(asked, QStringLiteral("Select capture folder"));
  overview->panel("unassigned").button->click();
  EXPECT_EQ(window.current_section(), Section::NIGHTS);
  // Emitted by hand instead of clicking a day: what counts here is that the window passes the id
  // on to the page of that section.
  emit overview->open_record(QStringLiteral("nights"), loose);
  test::TestPage* nights = page_of(window, Section::NIGHTS);
  ASSERT_NE(nights, nullptr);
  EXPECT_TRUE(nights->calls.contains(QStringLiteral("show_session %1").arg(loose)));
  window.shutdown();
}

TEST_F(OverviewWindow, APanelButtonShowsOnlyWhileTheWindowOffersItsSection) {
  // One project on one location, unassessed: every panel has work and wants its button.
  write([&](db::Session& s) {
    db::StorageLocation volume{.label = "Disk", .volume_id = "fsuuid-handoff"};
    db::insert(s, volume);
    db::Project project{.name = "IC 1396"};
    db::insert(s, project);
    db::ObservingSession b{.session_date = "2025-11-10"};
    db::insert(s, b);
    // This light gives the storage panel its project, and the one without a project below leaves
    // the session unassigned. Neither has an assessment, so all three panels have something to
    // count.
    db::Frame f{.session_id = b.id, .project_id = project.id, .storage_location_id = volume.id,
                .relative_path = "a.fits", .captured_at = "2025-11-10T22:00:00+00:00", .frame_type = "light",
                .exposure_seconds = 60.0};
    db::insert(s, f);
    // A second light of the night that no project claims yet.
    db::Frame loose{.session_id = b.id, .storage_location_id = volume.id, .relative_path = "b.fits",
                    .captured_at = "2025-11-10T22:05:00+00:00", .frame_type = "light", .exposure_seconds = 60.0};
    db::insert(s, loose);
  });
  const struct {
    const char* panel;
    Section section;
  } cases[] = {
      {"unassigned", Section::NIGHTS},
      {"unreviewed", Section::PROJECTS},
      {"single_copy", Section::SAFETY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.panel);
    for (const bool with_section : {false, true}) {
      // Without the section under test the registry holds Sites instead, to which none of the
      // three panels leads.
      ui::window::Workspaces registry =
          with_section ? test::test_workspaces({c.section}) : test::test_workspaces({Section::SITES});
      add_overview_workspace(registry);
      MainWindow window(registry);
      window.set_talix_enabled(true);
      auto* overview = dynamic_cast<DashboardPage*>(window.built_page(Section::OVERVIEW));
      ASSERT_NE(overview, nullptr);
      window.show();
      overview->reload();
      // The window reads its figures in the background as well: its read is awaited.
      ASSERT_TRUE(wait_until([&] { return overview->panel(c.panel).count->text() != DASH; }));
      // The wait above may end on anything but a dash, because the three counts are not zero in
      // this catalogue and a dash can only be the loading state. There is work in both rounds, so
      // whether the button shows depends on the section alone.
      QPushButton* button = overview->panel(c.panel).button;
      EXPECT_EQ(button->isVisibleTo(overview), with_section) << with_section;
      if (with_section) {
        button->click();
        EXPECT_EQ(window.current_section(), c.section);
      }
      window.shutdown();
    }
  }
}

}  // namespace
