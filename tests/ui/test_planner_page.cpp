/*
 * Checks the planner page and the reads behind it against small catalogues built by the tests.
 * Sites, filters and projects are stored first, reload offers the usable ones in the lists, and a
 * search or a project hand-over picks the target; the night evaluated from these inputs fills the
 * cards, the chart, the time cells and the caption. Fixed windows give the tests known minutes for
 * a line, and a counter of evaluations shows which steps compute anew. Matching and wording rules
 * are also tested without a page, and grouped position reads are compared with each project's own
 * centre.
 */
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QToolButton>

#include <functional>

#include "domain/reference/target_identification.hpp"
#include "util/time_text.hpp"
#include "domain/planning/planner_inputs.hpp"
#include "ui/kit/details_pane.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/kit/states.hpp"
#include "ui/planner_support.hpp"
#include "ui/planning/night_chart.hpp"
#include "ui/planning/planner_heatmap.hpp"
#include "ui/planning/planner_time_readout.hpp"

namespace corvane::test {
namespace {

using ui::planning::PlannerPage;
namespace planner = ui::planning::planner;
using Member = ui::window::Page::Member;

const QString DASH = QStringLiteral("\u2013");
// Converts microseconds to the milliseconds that the night's times use. The result of the parse is
// dereferenced directly, so the text has to be a valid ISO time.
int64_t ms(const char* iso) { return parse_iso(iso)->epoch_us / 1000; }
const QDate NIGHT(2025, 9, 20);

// The texts of every label in a card, top to bottom.
QStringList card_texts(QFrame* card) {
  QStringList out;
  // The labels come first and the texts of the progress bars after them, wherever the bars stand
  // in the card.
  for (QLabel* label : card->findChildren<QLabel*>()) out << label->text();
  for (QProgressBar* bar : card->findChildren<QProgressBar*>()) out << bar->text();
  return out;
}
// Finds the first label whose text begins as given and returns null if there is none, which the
// tests use to check that a line is present.
QLabel* labelled(QFrame* card, const QString& start) {
  for (QLabel* label : card->findChildren<QLabel*>())
    if (label->text().startsWith(start)) return label;
  return nullptr;
}
int card_column(PlannerPage& page, int index) {
  int row = 0, column = 0, rows = 0, columns = 0;
  // Asks the layout and not the position on the screen, so the page does not have to be shown.
  page.window_card_layout()->getItemPosition(index, &row, &column, &rows, &columns);
  return column;
}
QStringList lane_labels(PlannerPage& page) {
  QStringList out;
  for (const auto& band : page.chart()->bands()) out << band.label;
  return out;
}

// A slider minute at which the shown target stands below the horizon.
int below_horizon_minute(PlannerPage& page) {
  // The track holds one altitude for each two minutes, so entry 100 belongs to slider minute 200.
  // Asking for less than -1 degree keeps the result clear of the horizon itself. A track that
  // never gets there fails the test, and the 0 only lets the caller go on.
  const std::vector<double>& altitude = page.current_track()->altitude;
  for (size_t i = 0; i < altitude.size(); ++i)
    if (altitude[i] < -1.0) return static_cast<int>(i) * 2;
  ADD_FAILURE() << "the target never sets";
  return 0;
}

class PlannerPageTest : public PlannerTest {
 protected:
  // Munich, the Duo 7nm and M 42 chosen for the night of 2025-09-20.
  std::unique_ptr<PlannerPage> duo_page(std::map<std::string, std::pair<double, double>> windows = {}) {
    // The site and the filter have to be stored before the reload, which fills the lists from the
    // database, and the search needs both lists filled to read out a night. The windows are given
    // by band key, with the usable minutes as the second number of the pair. Once some are given,
    // a band left out stays closed.
    berlin_site();
    describe_duo();
    auto p = page(std::move(windows));
    p->date()->setDate(NIGHT);
    p->reload();
    p->search_field()->setText(QStringLiteral("M 42"));
    p->find_button()->click();
    return p;
  }
};

TEST_F(PlannerPageTest, EmptyCatalogueShowsEveryRefusal) {
  auto p = page();
  EXPECT_EQ(p->members(), ui::window::Page::Members(Member::RELOAD) | Member::SHUTDOWN | Member::WORK |
                              Member::PLAN_PROJECT);
  p->reload();
  for (QComboBox* list : {p->matches(), p->site(), p->filter(), p->schedule_matches(), p->schedule_site(),
                          p->schedule_filter()})
    EXPECT_EQ(list->count(), 0);
  EXPECT_EQ(p->status()->text(), "Pick a target, a site with a known sky brightness and a described filter.");
  EXPECT_FALSE(p->chart()->night().has_value());
  EXPECT_EQ(p->cursor_time()->text(), DASH);
  for (const auto& [key, value] : p->time_values()) EXPECT_EQ(value->text(), DASH) << key.toStdString();
  EXPECT_EQ(p->schedule_gate_reason(), "Choose a target for the roadmap.");
  EXPECT_FALSE(p->schedule_action()->isEnabled());
  EXPECT_TRUE(p->window_cards().isEmpty());
  EXPECT_FALSE(p->window_empty()->isHidden());
  // With target, site and filter missing there is nothing to compute, so the refusal must come
  // without an evaluation.
  EXPECT_EQ(evaluations, 0);
}

TEST_F(PlannerPageTest, ListsOfferOnlyWhatCanBePlanned) {
  // A Bortle class will do where no brightness was measured: class 4 is shown as SQM 21.09.
  // "Unknown sky" has neither value and is not offered.
  add_site({.name = "Backyard", .latitude = 50.0, .longitude = 8.0, .bortle = 4.0, .timezone = "Europe/Berlin"});
  add_site({.name = "Unknown sky", .latitude = 50.0, .longitude = 8.0});
  describe_duo();
  describe("Clear", "broadband", std::nullopt, -3.0);  // no band can be evaluated
  // Three ways to a position. "Stored" has both coordinates, "From lights" takes its position from
  // its one light, and "Nowhere" has only a declination and no lights, which is not enough to be
  // offered.
  positioned_project("Stored", 10.0, 20.0);
  const int64_t lights_only = positioned_project("From lights", std::nullopt, std::nullopt);
  pointed_light(lights_only, 30.0, 40.0);
  positioned_project("Nowhere", std::nullopt, 5.0);

  auto p = page();
  p->reload();
  EXPECT_EQ(texts(*p->site()), QStringList{"Backyard  (SQM 21.09)"});
  EXPECT_EQ(texts(*p->schedule_site()), QStringList{"Backyard  (SQM 21.09)"});
  EXPECT_EQ(texts(*p->filter()), QStringList{"Duo 7nm"});
  EXPECT_EQ(p->filter()->itemData(0, planner::FILTER_KIND_ROLE).toString(), "dual");
  // The order goes by name and not by creation, as "Stored" was added first.
  const QStringList archive = {"From lights  (from the archive)", "Stored  (from the archive)"};
  EXPECT_EQ(texts(*p->matches()), archive);
  EXPECT_EQ(texts(*p->schedule_matches()), archive);
  const auto first = p->matches()->itemData(0).value<planner::TargetChoice>();
  EXPECT_EQ(first.name, "From lights");
  EXPECT_NEAR(first.ra_deg, 30.0, 1e-9);
  EXPECT_NEAR(first.dec_deg, 40.0, 1e-9);
  EXPECT_EQ(evaluations, 1);  // the reload's single read-out

  // A list with search hits is left alone by a reload.
  p->search_field()->setText(QStringLiteral("NGC 7000"));
  // The night and the roadmap have separate target lists and searches, so this one replaces only
  // the night's list and the roadmap goes on showing the projects.
  p->find_button()->click();
  p->reload();
  EXPECT_EQ(texts(*p->matches()), QStringList{"NGC 7000 (North America Nebula)"});
  EXPECT_EQ(texts(*p->schedule_matches()), archive);
}

TEST_F(PlannerPageTest, ReloadReselectsByValues) {
  berlin_site("Alpha");
  const int64_t beta = berlin_site("Beta", 20.5);
  describe_duo("Duo A");
  // Two filters that differ only in name show what a list remembers: bands cannot tell them apart,
  // a text can.
  describe_duo("Duo B");  // identical bands
  describe_ha();
  auto p = page();
  p->reload();
  p->search_field()->setText(QStringLiteral("M 42"));
  p->find_button()->click();
  // Index 1 is chosen in all four lists because a lost selection would fall back to the first
  // entry and would otherwise go unnoticed.
  p->site()->setCurrentIndex(1);
  p->schedule_site()->setCurrentIndex(1);
  p->filter()->setCurrentIndex(1);
  p->schedule_filter()->setCurrentIndex(1);
  // After this reload the night's filter moves from Duo B to Duo A. That is harmless for the
  // read-out because the bands are equal, while the roadmap list stays on the name that was
  // picked.
  p->reload();
  EXPECT_EQ(p->site()->currentIndex(), 1);
  EXPECT_EQ(p->filter()->currentText(), "Duo A");  // the first with the remembered bands
  EXPECT_EQ(p->schedule_filter()->currentText(), "Duo B");  // by its text
  // Beta keeps its name and id but no longer has the values that were remembered, so both site
  // lists drop to the first entry. The night is then evaluated once, however many lists have
  // changed.
  edit([&](db::Session& s) { s.exec("UPDATE observing_site SET threshold_narrowband = 22.5 WHERE id = ?", {beta}); });
  const int before = evaluations;
  p->reload();
  EXPECT_EQ(p->site()->currentIndex(), 0);
  EXPECT_EQ(p->schedule_site()->currentIndex(), 0);
  EXPECT_EQ(evaluations, before + 1);
}

TEST_F(PlannerPageTest, DualBandNightReadsOutThreeCards) {
  auto p = duo_page();
  ASSERT_EQ(p->matches()->currentText(), "M 42 (Orion Nebula)");
  const QList<QFrame*> cards = p->window_cards();
  // A filter with two bands gives three cards: the broadband reference in front and then one for
  // each band, in the same order as the lanes of the chart.
  ASSERT_EQ(cards.size(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(card_column(*p, i), i);
  EXPECT_EQ(lane_labels(*p), (QStringList{"RGB reference", "Ha 7 nm", "OIII 7 nm"}));
  EXPECT_TRUE(p->window_empty()->isHidden());
  EXPECT_TRUE(card_texts(cards[0]).contains("RGB reference"));
  EXPECT_TRUE(card_texts(cards[1]).contains("7 nm"));

  const QString status = p->status()->text();
  // indexOf gives -1 for a sentence that is missing. The first has to stand at 0 and each later
  // one further on, so the chain of comparisons proves both presence and order. No windows are
  // fixed in this test, so either closing sentence is accepted.
  const qsizetype peak = status.indexOf("M 42 (Orion Nebula): peaks at ");
  const qsizetype moon = status.indexOf(" illuminated.");
  const qsizetype night = status.indexOf(" min of astronomical night.");
  const qsizetype model = status.indexOf("Model estimate from site, target and filter data");
  const qsizetype best = status.indexOf(QRegularExpression("(Best line: |No line opens at all)"));
  EXPECT_EQ(peak, 0);
  EXPECT_TRUE(status.contains("(Europe/Berlin)."));
  EXPECT_LT(peak, moon);
  EXPECT_LT(moon, night);
  EXPECT_LT(night, model);
  EXPECT_LT(model, best);
  EXPECT_EQ(p->time_slider()->value(), planner::midnight_minute(*p->current_night()));
}

TEST_F(PlannerPageTest, CardsCompareEachLineWithBroadband) {
  // The differences are taken from the RGB minutes: Ha has 90 - 120 = -30 and is muted, OIII has
  // 210 - 120 = 90, written as +1 h 30 min and marked good. The page writes the typographic minus
  // U+2212, so a search with a plain hyphen would not find the Ha label.
  auto p = duo_page({{"RGB", {300, 120}}, {"Ha", {300, 90}}, {"OIII", {250, 210}}});
  const QList<QFrame*> cards = p->window_cards();
  ASSERT_EQ(cards.size(), 3);
  QLabel* ha = labelled(cards[1], "\u221230 min compared with RGB");
  ASSERT_NE(ha, nullptr);
  EXPECT_EQ(ha->property("tone").toString(), "muted");
  QLabel* oiii = labelled(cards[2], "+1 h 30 min compared with RGB");
  ASSERT_NE(oiii, nullptr);
  EXPECT_EQ(oiii->property("tone").toString(), "good");
  EXPECT_EQ(labelled(cards[0], "RGB reference")->property("tone").toString(), "muted");
  EXPECT_NE(labelled(cards[2], "3 h 30 min usable"), nullptr);
  EXPECT_TRUE(p->status()->text().endsWith("Best line: OIII 7 nm, 210 min."));
}

TEST_F(PlannerPageTest, ClosedNightStillDrawsCards) {
  // Only RGB opens, for 60 minutes. The closing sentence still says that no line opens, because
  // the reference is not one of the lines of the Duo. The cards of the closed lines are drawn all
  // the same, with a hyphen on the Ha card in place of a span.
  auto p = duo_page({{"RGB", {300, 60}}});
  const QList<QFrame*> cards = p->window_cards();
  ASSERT_EQ(cards.size(), 3);
  EXPECT_NE(labelled(cards[1], "-"), nullptr);
  EXPECT_TRUE(p->status()->text().endsWith("No line opens at all on this night."));
}

TEST_F(PlannerPageTest, FiveRowsFillFourColumns) {
  berlin_site();
  // Four lines and the reference make five cards. A row holds four, so the card with index 4
  // starts the next one at row 1, column 0.
  describe("Quad", "multi",
           Json::array({line("SII", 671.6, 6.0), line("Ha", 656.3, 6.0), line("OIII", 500.7, 6.0),
                        line("Hb", 486.1, 6.0)}));
  auto p = page();
  p->reload();
  p->search_field()->setText(QStringLiteral("M 42"));
  p->find_button()->click();
  ASSERT_EQ(p->window_cards().size(), 5);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(card_column(*p, i), i);
  int row = 0, column = 0, rows = 0, columns = 0;
  p->window_card_layout()->getItemPosition(4, &row, &column, &rows, &columns);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(column, 0);
}

TEST_F(PlannerPageTest, BroadbandFilterIsTheReference) {
  berlin_site();
  describe("L", "broadband", std::nullopt, 89.0);
  // A broadband filter is itself the reference. It gets a single card and no comparison with
  // itself, and here RGB may be named as the best line.
  auto p = page({{"RGB", {300, 125}}});
  p->reload();
  p->search_field()->setText(QStringLiteral("M 42"));
  p->find_button()->click();
  ASSERT_EQ(p->window_cards().size(), 1);
  EXPECT_EQ(lane_labels(*p), QStringList{"RGB reference"});
  EXPECT_NE(labelled(p->window_cards()[0], "RGB reference"), nullptr);
  EXPECT_TRUE(p->status()->text().endsWith("Best line: RGB, 125 min."));
}

TEST_F(PlannerPageTest, RefusedPositionEmptiesTheReadOut) {
  berlin_site();
  describe_duo();
  // Both coordinates are present, so the project is offered and, being the only target, chosen by
  // the reload. Its right ascension lies outside the circle, and the page has to give that reason
  // and show an empty read-out.
  positioned_project("Bad", 400.0, 10.0);
  auto p = page();
  p->reload();
  EXPECT_EQ(p->status()->text(), "right ascension 400.0° lies outside [0, 360) degrees");
  EXPECT_FALSE(p->chart()->night().has_value());
  EXPECT_TRUE(p->window_cards().isEmpty());
  EXPECT_EQ(p->time_values().at("target")->text(), DASH);
  // Still usable: a search reads out the next target.
  p->search_field()->setText(QStringLiteral("M 42"));
  p->find_button()->click();
  EXPECT_EQ(p->window_cards().size(), 3);
}

TEST_F(PlannerPageTest, TimeReadOutFollowsTheSliderWithoutRecomputing) {
  auto p = duo_page();
  // Taken after the page has read out its night: the slider moves below have to make do with that
  // result.
  const int before = evaluations;
  const auto& night = *p->current_night();
  EXPECT_TRUE(p->cursor_time()->text().endsWith(" (Europe/Berlin)"));
  EXPECT_TRUE(p->time_values().at("quality")->text().contains(
      QRegularExpression("^RGB \\d+% · Ha 7 nm \\d+% · OIII 7 nm \\d+%$")))
      << p->time_values().at("quality")->text().toStdString();
  // The expert cells exist from the start and are merely hidden, so changing the mode only has to
  // show them.
  for (QWidget* cell : p->expert_time_cells()) EXPECT_TRUE(cell->isHidden());

  // The slider counts the minutes of 24 hours: 0 is the first time of the computed night and 1440
  // the last.
  p->time_slider()->setValue(0);
  EXPECT_EQ(p->chart()->cursor_moment(), night.times.front());
  p->time_slider()->setValue(below_horizon_minute(*p));
  // Air mass has no useful value for a target below the horizon, so its cell shows a dash, while
  // the target cell goes on showing the altitude with its sign.
  EXPECT_EQ(p->time_values().at("airmass")->text(), DASH);
  EXPECT_TRUE(p->time_values().at("target")->text().startsWith("-"));
  p->time_slider()->setValue(1440);
  EXPECT_EQ(p->chart()->cursor_moment(), night.times.back());
  EXPECT_EQ(evaluations, before);

  p->set_expert_mode(true);
  for (QWidget* cell : p->expert_time_cells()) EXPECT_FALSE(cell->isHidden());
  EXPECT_EQ(p->chart()->property("plannerMode").toString(), "expert");
  EXPECT_TRUE(p->time_values().at("sun")->text().endsWith("°"));
}

TEST_F(PlannerPageTest, TheDetailsSwitchShowsTheExpertCellsAndIsKeptForTheNextStart) {
  auto p = duo_page();
  ui::kit::DetailsToggle* details = p->details_toggle();
  ASSERT_NE(details, nullptr);
  EXPECT_EQ(details->text(), "Details");
  EXPECT_FALSE(details->isChecked());
  EXPECT_FALSE(p->expert_mode());
  EXPECT_EQ(p->chart()->property("plannerMode").toString(), "standard");

  details->click();
  EXPECT_TRUE(p->expert_mode());
  for (QWidget* cell : p->expert_time_cells()) EXPECT_FALSE(cell->isHidden());
  EXPECT_EQ(p->chart()->property("plannerMode").toString(), "expert");
  EXPECT_TRUE(p->time_values().at("sun")->text().endsWith("°"));

  // A new page, as after a restart, comes back in the chosen mode.
  p.reset();
  // The first page has been destroyed by now, so the mode can only come from what its switch
  // stored.
  auto again = page();
  EXPECT_TRUE(again->details_toggle()->isChecked());
  EXPECT_TRUE(again->expert_mode());
  for (QWidget* cell : again->expert_time_cells()) EXPECT_FALSE(cell->isHidden());
  EXPECT_EQ(again->chart()->property("plannerMode").toString(), "expert");

  // A switch from code moves the control along but is not stored; the control's own click is.
  again->set_expert_mode(false);
  EXPECT_FALSE(again->details_toggle()->isChecked());
  EXPECT_TRUE(page()->expert_mode());
  // The control stands at off after the call above. The first click turns it on and the second off
  // again, and this last state is what the next new page starts with.
  again->details_toggle()->click();
  again->details_toggle()->click();
  EXPECT_FALSE(again->expert_mode());
  for (QWidget* cell : again->expert_time_cells()) EXPECT_TRUE(cell->isHidden());
  EXPECT_FALSE(page()->expert_mode());
}

TEST_F(PlannerPageTest, MidnightAndClockRules) {
  night::NightResult night;
  night.window_start_ms = 0;
  // The minute is rounded to the nearest one: 719.5 gives 720 and, further down, 721.5 gives 722.
  // A midnight before the start of the window or beyond its 24 hours is held at 0 or 1440, so the
  // result stays within the range of the slider.
  night.astro_midnight_ms = 719 * 60'000 + 30'000;
  EXPECT_EQ(planner::midnight_minute(night), 720);
  night.astro_midnight_ms = 721 * 60'000 + 30'000;
  EXPECT_EQ(planner::midnight_minute(night), 722);
  night.astro_midnight_ms = -5;
  EXPECT_EQ(planner::midnight_minute(night), 0);
  night.astro_midnight_ms = 2000 * 60'000;
  EXPECT_EQ(planner::midnight_minute(night), 1440);

  // Berlin is two hours ahead of UTC in September, so 21:40 becomes 23:40. An unknown zone and a
  // missing one both fall back to UTC; only a missing moment gives the dash.
  const int64_t moment = ms("2025-09-20T21:40:00+00:00");
  EXPECT_EQ(planner::local_time(moment, std::string("Europe/Berlin")), "23:40");
  EXPECT_EQ(planner::local_time(moment, std::string("Mars/Olympus")), "21:40");
  EXPECT_EQ(planner::local_time(moment, std::nullopt), "21:40");
  EXPECT_EQ(planner::local_time(std::nullopt, std::string("Europe/Berlin")), DASH);

  // Both ends of a segment are shifted to local time and the segments are joined by a comma. The
  // second one begins after local midnight, 23:10 UTC being 01:10 on the next day, and the text
  // does not mention the change of date. A row without segments gives a plain hyphen and not the
  // en dash.
  planner::Row row{.segments = {{ms("2025-09-20T19:40:00+00:00"), ms("2025-09-20T21:05:00+00:00")},
                                {ms("2025-09-20T23:10:00+00:00"), ms("2025-09-21T01:00:00+00:00")}},
                   .timezone = "Europe/Berlin"};
  EXPECT_EQ(row.span(), "21:40\u201323:05, 01:10\u201303:00");
  EXPECT_EQ(planner::Row{}.span(), "-");
}

TEST_F(PlannerPageTest, InvalidZoneShowsUtcWithItsBasis) {
  // The zone name matters only for showing times. The site has coordinates and a brightness, so it
  // is offered and its night is read out, with UTC and the reason for it beside the clock time.
  add_site({.name = "Olympus", .latitude = 48.14, .longitude = 11.58, .sqm = 21.0, .timezone = "Mars/Olympus"});
  describe_duo();
  auto p = page();
  p->date()->setDate(NIGHT);
  p->reload();
  p->search_field()->setText(QStringLiteral("M 42"));
  p->find_button()->click();
  EXPECT_TRUE(p->cursor_time()->text().contains(
      QRegularExpression("^\\d\\d:\\d\\d \\(UTC \\(site time zone missing or invalid\\)\\)$")))
      << p->cursor_time()->text().toStdString();
}

TEST_F(PlannerPageTest, SearchesRefuseNothingFoundAndIgnoreEmptyText) {
  auto p = duo_page();
  const int before = evaluations;
  // Blank text is not a search: the one hit stays in the list and nothing is computed.
  p->search_field()->setText(QStringLiteral("   "));
  p->find_button()->click();
  EXPECT_EQ(p->matches()->count(), 1);
  EXPECT_EQ(evaluations, before);
  p->search_field()->setText(QStringLiteral("Andromeda Galaxy"));
  // Return in the field has to do the same as the button. This search finds nothing, which empties
  // the list; without a target the earlier night must go from the chart, the cards and the clock
  // as well, or it would seem to belong to the new text.
  emit p->search_field()->returnPressed();
  EXPECT_EQ(p->matches()->count(), 0);
  EXPECT_EQ(p->status()->text(), "Nothing in the catalogue matches that.");
  EXPECT_TRUE(p->window_cards().isEmpty());
  EXPECT_FALSE(p->chart()->night().has_value());
  EXPECT_EQ(p->cursor_time()->text(), DASH);
  EXPECT_EQ(evaluations, before);

  // The roadmap is gated on its own target. Its action becomes available once the gate has no
  // reason left to give, and an unsuccessful search closes it again.
  p->schedule_search()->setText(QStringLiteral("NGC 7000"));
  p->schedule_find_button()->click();
  EXPECT_EQ(texts(*p->schedule_matches()), QStringList{"NGC 7000 (North America Nebula)"});
  EXPECT_EQ(p->schedule_gate_reason(), "");
  EXPECT_TRUE(p->schedule_action()->isEnabled());
  p->schedule_search()->setText(QStringLiteral("nothing like it"));
  p->schedule_find_button()->click();
  EXPECT_EQ(p->schedule_matches()->count(), 0);
  EXPECT_EQ(p->schedule_gate_reason(), "Choose a target for the roadmap.");
}

TEST_F(PlannerPageTest, RoadmapGateNamesTheFirstMissingInput) {
  const QString ask = QStringLiteral("Choose a target, site and filter to build the annual roadmap.");
  auto p = page();
  // The gate asks for one input at a time, in the order target, site, filter, and each step below
  // supplies the one it has just named. The target found by the search has to survive the two
  // later reloads, or the gate would go back to its first reason. The summary asks for all three
  // until the last one is there.
  p->reload();
  EXPECT_EQ(p->schedule_gate_reason(), "Choose a target for the roadmap.");
  EXPECT_EQ(p->schedule_summary()->text(), ask);
  p->schedule_search()->setText(QStringLiteral("M 42"));
  p->schedule_find_button()->click();
  EXPECT_EQ(p->schedule_gate_reason(), "Choose a site with known sky brightness.");
  EXPECT_EQ(p->schedule_summary()->text(), ask);
  berlin_site();
  p->reload();
  EXPECT_EQ(p->schedule_gate_reason(), "Choose described equipment or a filter.");
  EXPECT_EQ(p->schedule_summary()->text(), ask);
  describe_duo();
  p->reload();
  EXPECT_EQ(p->schedule_gate_reason(), "");
  // With all three chosen the summary no longer asks for them.
  EXPECT_EQ(p->schedule_summary()->text(),
            "Target, site and filter are chosen. Build the project roadmap to colour the year by the filter's "
            "exposure windows.");
  p->schedule_search()->setText(QStringLiteral("nothing like it"));
  p->schedule_find_button()->click();
  EXPECT_EQ(p->schedule_summary()->text(), ask);
}

TEST_F(PlannerPageTest, YearButtonsMoveTheRoadmapYear) {
  auto p = page();
  const int current = QDate::currentDate().year();
  // The buttons are kept by year, so the test can pick one by its number.
  ASSERT_EQ(p->schedule_year_buttons().size(), 7u);
  EXPECT_TRUE(p->schedule_year_buttons().at(current)->isChecked());
  p->schedule_year_buttons().at(current - 3)->click();
  EXPECT_EQ(p->schedule_year(), current - 3);
  EXPECT_EQ(p->schedule_heatmap()->start_date(), QDate(current - 3, 1, 1));
  EXPECT_EQ(p->schedule_heatmap()->end_date(), QDate(current - 3, 12, 31));
  // Another year has no today, so its first day is selected. Going back to the current year
  // selects today again.
  EXPECT_EQ(p->schedule_heatmap()->selected_date(), QDate(current - 3, 1, 1));
  p->schedule_year_buttons().at(current)->click();
  EXPECT_EQ(p->schedule_heatmap()->selected_date(), QDate::currentDate());
}

TEST_F(PlannerPageTest, ShutdownTwiceIsHarmless) {
  // There is nothing to compare here: the test passes if the second shutdown and a reload after it
  // both return.
  auto p = page();
  p->shutdown();
  p->shutdown();
  p->reload();
}

TEST_F(PlannerPageTest, LightCentresMatchTheProjectCentreOfEach) {
  const int64_t a = positioned_project("A", std::nullopt, std::nullopt);
  const int64_t b = positioned_project("B", std::nullopt, std::nullopt);
  const int64_t c = positioned_project("C", std::nullopt, std::nullopt);
  // The right ascensions of A lie on both sides of 0 h. A median of the bare numbers 0.1, 0.7 and
  // 359.5 would be 0.7, although 0.1 is the middle one on the circle. B has an even number of
  // lights and C has none.
  pointed_light(a, 359.5, 10.0);
  pointed_light(a, 0.7, 12.0);
  pointed_light(a, 0.1, 11.0);
  pointed_light(b, 120.0, -30.0);
  pointed_light(b, 121.0, -31.0);
  const auto centres = edit([&](db::Session& s) { return planner_inputs::light_centres(s, {a, b, c}); });
  for (int64_t id : {a, b, c}) {
    const auto alone = edit([&](db::Session& s) { return target_identification::project_centre(s, id); });
    const auto found = centres.find(id);
    // A project without lights has no centre. The grouped read leaves it out of the map and does
    // not give it an empty entry.
    if (!alone.ra_deg) {
      EXPECT_EQ(found, centres.end());
      continue;
    }
    ASSERT_NE(found, centres.end());
    EXPECT_EQ(found->second, alone);
  }
}


// The grouped read takes its rows in id order from the frames' covering index, not in the order
// `project_centre` reads them (by filter, then Bayer pattern); the medians still agree to the bit
// with each project's own. Filters (absent, texts apart by case or length, one kept as a blob) and
// Bayer patterns alternate from light to light, and right ascensions straddle 0 h, so the anchor's
// sums depend on the order of the lights.
TEST_F(PlannerPageTest, LightCentresKeepTheOrderEachProjectCentreReads) {
  std::vector<int64_t> projects;
  std::vector<int64_t> blocks;
  for (int p = 0; p < 12; ++p) {
    projects.push_back(positioned_project("P" + std::to_string(p), std::nullopt, std::nullopt));
    blocks.push_back(block("2025-01-10", projects.back()));
  }
  const std::optional<std::string> filters[] = {std::nullopt, "Ha", "OIII", "L", "ha", "Ha 7nm", "H"};
  const std::optional<std::string> bayers[] = {std::nullopt, "RGGB", "BGGR"};
  uint64_t state = 20250110;
  // A small generator with a fixed start value, so the lights are the same on each run. The
  // unsigned product is allowed to wrap. The shift by 11 leaves 53 bits, and dividing by 2 to the
  // power of 53 gives a value from 0 up to but not including 1.
  const auto uniform = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  for (int i = 0; i < 360; ++i) {
    // Spreads the lights from 352 to just under 368 degrees and wraps them at 360: a draw of 0.75
    // gives 364 and thus 4 degrees.
    double ra = 352.0 + 16.0 * uniform();
    if (ra >= 360.0) ra -= 360.0;
    // Each of the 12 projects gets 30 lights, and its own lights are 12 steps of i apart. From one
    // to the next the filter index grows by 61, which is 5 modulo 7, and the Bayer index by 4,
    // which is 1 modulo 3. After 21 lights a project has therefore met each pair of filter and
    // pattern.
    light(blocks[static_cast<size_t>(i) % blocks.size()], "2025-01-10T22:00:00+00:00",
          {.filter = filters[static_cast<size_t>(i * 5 + i / 12) % 7],
           .frame_ra_deg = ra,
           .frame_dec_deg = -20.0 + 40.0 * uniform(),
           .bayer_pattern = bayers[static_cast<size_t>(i / 3) % 3]});
  }
  // SQLite sorts blobs after texts. With the OIII of even ids turned into blobs, the same filter
  // name stands at two places in the filter order.
  edit([](db::Session& s) { s.exec("UPDATE frame SET filter = CAST(filter AS BLOB) WHERE filter = 'OIII' AND id % 2 = 0"); });
  const auto centres = edit([&](db::Session& s) { return planner_inputs::light_centres(s, projects); });
  ASSERT_EQ(centres.size(), projects.size());
  for (const int64_t id : projects) {
    const auto alone = edit([&](db::Session& s) { return target_identification::project_centre(s, id); });
    ASSERT_TRUE(alone.ra_deg && alone.dec_deg);
    // Compared exactly and without a tolerance, since adding up the lights in another order would
    // show only in the last digits.
    EXPECT_EQ(centres.at(id), alone) << "project " << id;
  }
}

// The reload reads the lights of every unpositioned project in one pass and groups them itself:
// each project's centre is still exactly its own `project_centre`, with lights of several projects
// interleaved, of different filters (so a project's lights do not come in capture order), stored
// coordinates winning, and lights that do not count (processed, auxiliary, darks) left out.
TEST_F(PlannerPageTest, ChoicesPositionEachProjectAsItsOwnCentre) {
  const int64_t a = positioned_project("A", std::nullopt, std::nullopt);
  const int64_t b = positioned_project("B", std::nullopt, std::nullopt);
  const int64_t stored = positioned_project("Stored", 10.0, 20.0);
  const int64_t unlit = positioned_project("Unlit", std::nullopt, std::nullopt);
  const int64_t night_a = block("2025-01-10", a), night_b = block("2025-01-10", b), night_s = block("2025-01-10", stored);
  struct Light {
    int64_t block;
    const char* filter;
    double ra;
    double dec;
    // Holds what sets a light apart, such as a processing origin. The loop below copies it and
    // writes the filter and the position over the copy.
    db::Frame extra;
  };
  // The last three do not count and lie between 90 and 92 degrees, where a single one let through
  // would move the median: B has 120 and 121, so a 92 would pull its centre from 120.5 to 120. The
  // light of the stored project lies at 200 degrees and must not displace the stored 10.
  const std::vector<Light> lights = {
      {night_a, "OIII", 359.5, 10.0, {}},
      {night_b, "Ha 7nm", 120.0, -30.0, {}},
      {night_a, "Ha 7nm", 0.7, 12.0, {}},
      {night_s, "Ha 7nm", 200.0, 5.0, {}},
      {night_a, "L", 0.1, 11.0, {}},
      {night_b, "L", 121.0, -31.0, {}},
      {night_a, "Ha 7nm", 0.3, 13.5, {}},
      {night_a, "Ha 7nm", 90.0, 0.0, {.processing_origin = std::string("integrated")}},
      {night_a, "Ha 7nm", 91.0, 0.0, {.capture_purpose = std::string("auxiliary")}},
      {night_b, "Ha 7nm", 92.0, 0.0, {.frame_type = std::string("dark")}},
  };
  for (const Light& l : lights) {
    db::Frame f = l.extra;
    f.filter = l.filter;
    f.frame_ra_deg = l.ra;
    f.frame_dec_deg = l.dec;
    light(l.block, "2025-01-10T22:00:00+00:00", f);
  }
  // A block without a light: the project exists but cannot be placed, so it has to be missing from
  // the choices.
  block("2025-01-11", unlit);

  const planner_inputs::Choices choices = edit([](db::Session& s) { return planner_inputs::read_choices(s); });
  std::map<int64_t, std::pair<double, double>> found;
  for (const planner_inputs::ProjectEntry& project : choices.projects)
    found[project.project_id] = {project.ra_deg, project.dec_deg};
  EXPECT_EQ(found.count(unlit), 0u);
  EXPECT_EQ(found.at(stored), std::pair(10.0, 20.0));
  for (int64_t id : {a, b}) {
    const auto alone = edit([&](db::Session& s) { return target_identification::project_centre(s, id); });
    ASSERT_TRUE(alone.ra_deg && alone.dec_deg);
    EXPECT_EQ(found.at(id), std::pair(*alone.ra_deg, *alone.dec_deg));
  }
}

// The filters are read from the capture-block index rather than the full inventory: the same
// described filters in the same order, with spellings folded, one stored as a blob, an unused
// description and an undescribed name in the way.
TEST_F(PlannerPageTest, ChoicesOfferTheDescribedFiltersOfTheInventory) {
  describe_duo();
  describe_ha();
  describe("L", "broadband", std::nullopt, 89.0);
  describe("Unused", "broadband", std::nullopt, 120.0);
  // Gives two raw names, H-alpha and Ha 7nm, the same display name. They have to come out as one
  // entry.
  edit([](db::Session& s) {
    db::FilterDefinition folded{.raw_name = "H-alpha",
                                .display_name = "Ha 7nm",
                                .kind = "narrowband",
                                .lines = Json::array({line("Ha", 656.3, 7.0)})};
    db::insert(s, folded);
    s.exec("UPDATE filter_definition SET display_name = 'Ha 7nm' WHERE raw_name = 'Ha 7nm'");
  });
  const int64_t night = block("2025-01-10");
  // SII has the most lights of all but no description, so it is not offered. L leads with three
  // lights, and the filter that is described but unused is kept at the end of the list.
  for (const char* name : {"L", "L", "L", "Duo 7nm", "H-alpha", "Ha 7nm", "SII", "SII", "SII", "SII"})
    light(night, "2025-01-10T22:00:00+00:00", {.filter = std::string(name)});
  const int64_t blob = light(night, "2025-01-10T22:00:00+00:00", {.filter = std::string("Duo 7nm")});
  light(night, "2025-01-10T22:00:00+00:00", {.frame_type = std::string("dark"), .filter = std::string("Duo 7nm")});
  // The same filter name is now stored as text and as a blob, which the two reads have to treat
  // alike.
  edit([&](db::Session& s) { s.exec("UPDATE frame SET filter = CAST(filter AS BLOB) WHERE id = ?", {blob}); });

  const auto [fast, full] = edit([](db::Session& s) {
    return std::pair(planner_inputs::read_choices(s).filters, capture_goals::described_filters(s));
  });
  EXPECT_EQ(fast, full);
  // The labels are checked against a written list as well, because two reads that agree could
  // still share a mistake.
  QStringList labels;
  for (const capture_goals::DescribedFilter& f : fast) labels << QString::fromStdString(f.label);
  EXPECT_EQ(labels, (QStringList{"L", "Duo 7nm", "Ha 7nm", "Unused"}));
}

// ---- Project hand-over ----------------------------------------------------------------------

class PlannerHandOverTest : public PlannerPageTest {
 protected:
  // Munich and a site without brightness, the Duo and the Ha filter, a setup, and "Orion" at
  // M 42 whose last block was taken from Munich with the setup.
  void SetUp() override {
    // The base set-up has to run first, since the calls below already write to its catalogue.
    PlannerPageTest::SetUp();
    munich = berlin_site();
    dark_field = add_site({.name = "Dark field", .latitude = 47.0, .longitude = 11.0});
    describe_duo();
    describe_ha();
    describe("L", "broadband", std::nullopt, 89.0);
    rig = setup("Rig");
    orion = positioned_project("Orion", 83.82, -5.39);
    // Dark field is in the earlier block and Munich with the rig in the later one, so a hand-over
    // that took the wrong block would name the wrong site and no setup.
    block("2024-12-01", orion, {.site_id = dark_field});
    block("2025-01-10", orion, {.site_id = munich, .setup_id = rig});
  }
  std::unique_ptr<PlannerPage> planned(const capture_goals::GoalDraft& goal,
                                       std::map<std::string, std::pair<double, double>> windows = {}) {
    // The dump is taken after the goal has been stored and before the page exists, so a later
    // difference can only come from what happens afterwards. The reload comes before plan_project
    // because the hand-over selects the site and the filter in lists that must already be filled.
    goals(orion, {goal});
    stored = dump();
    auto p = page(std::move(windows));
    p->date()->setDate(NIGHT);
    p->reload();
    p->plan_project(orion);
    return p;
  }
  // What the caption says after the night's own sentences.
  static QString recommended(PlannerPage& p) {
    // Of the two possible closing sentences the missing one gives -1, so max picks the one that is
    // there. The rest starts behind the next full stop and space: "Best line: Ha 7 nm, 100 min. Ha
    // 7 nm offers" becomes "Ha 7 nm offers". A full stop inside a number does not matter, as no
    // space follows it.
    const QString status = p.status()->text();
    const qsizetype best = std::max(status.indexOf("Best line: "), status.indexOf("No line opens at all"));
    return status.mid(status.indexOf(". ", best) + 2);
  }

  std::string stored;  // every table before the page was built
  int64_t munich = 0;
  int64_t dark_field = 0;
  int64_t rig = 0;
  int64_t orion = 0;
};

TEST_F(PlannerHandOverTest, SignalGoalPlansTheMatchingLine) {
  // The goal of 4 h is 240 min. At 100 min a night that makes 2.4, which is rounded up to the 3
  // nights in the caption. The longer RGB window plays no part in this.
  auto p = planned({.kind = "signal", .label = "Ha", .target_seconds = 4 * 3600.0},
                   {{"RGB", {300, 200}}, {"Ha", {300, 100}}, {"OIII", {300, 80}}});
  EXPECT_EQ(evaluations, 2);  // the reload's and the hand-over's
  ASSERT_TRUE(p->project_plan().has_value());
  EXPECT_FALSE(p->project_context()->isHidden());
  EXPECT_EQ(p->project_focus()->text(), "Orion · 1 open goals · next: Ha (4 h 00 min)");
  EXPECT_EQ(p->project_provenance()->text(), "Last used: Rig · Munich");
  EXPECT_EQ(texts(*p->matches()), QStringList{"Orion  (project target)"});
  EXPECT_EQ(texts(*p->schedule_matches()), QStringList{"Orion  (project target)"});
  EXPECT_EQ(p->filter()->currentText(), "Duo 7nm");  // the first with a band keyed Ha
  EXPECT_EQ(p->schedule_filter()->currentText(), "Duo 7nm");
  EXPECT_EQ(p->site()->currentText(), "Munich  (SQM 21.30)");
  EXPECT_EQ(recommended(*p),
            "Ha 7 nm offers 100 model minutes. The remaining 4 h 00 min needs at least 3 comparable nights. "
            "Model minimum only: weather, setup time and frames rejected later are not included.");

  // The roadmap is emptied and shown.
  EXPECT_EQ(p->results_tabs()->currentIndex(), p->schedule_tab_index());
  EXPECT_EQ(p->schedule_summary()->text(),
            "Choose a physical filter and colour its exposure windows across the period.");
  EXPECT_EQ(p->schedule_window_model()->rowCount(), 0);
  EXPECT_TRUE(p->schedule_heatmap()->values().empty());
  // Flips between the first two filters of the list, whichever is selected. The change must not
  // colour the roadmap by itself; it only asks for a new build.
  p->schedule_filter()->setCurrentIndex(1 - p->schedule_filter()->currentIndex());
  EXPECT_EQ(p->schedule_summary()->text(), "Planning inputs changed. Build the roadmap again for current geometry.");

  // Another filter: only the refusal follows the night.
  p->filter()->setCurrentIndex(p->filter()->findText("Ha 7nm"));
  EXPECT_TRUE(recommended(*p).startsWith("Ha 7 nm offers 100 model minutes."));
  // L has no line that could stand for Ha, so the recommendation turns into a refusal. The goal
  // itself remains open on the page.
  p->filter()->setCurrentIndex(p->filter()->findText("L"));
  EXPECT_EQ(recommended(*p),
            "The selected filter does not represent the open Ha goal. Choose a matching described filter.");
  EXPECT_TRUE(p->project_plan().has_value());  // input changes keep the plan

  p->search_field()->setText(QStringLiteral("NGC 7000"));
  p->find_button()->click();
  // The page is closed, reloaded, moved and closed again before the comparison, so that a write to
  // the database on one of these ways would show up in the dump.
  p->shutdown();
  p->reload();
  p->time_slider()->setValue(100);
  p->shutdown();
  EXPECT_EQ(dump(), stored);  // the page stores nothing
}

TEST_F(PlannerHandOverTest, FilterGoalNamesItsLimitingLine) {
  // The label differs from the filter's name in case and spacing and is matched all the same; the
  // caption tidies its spaces but keeps its case. Of the filter's lines the one with the fewest
  // minutes decides, here OIII with 80 against 100 for Ha. 240 / 80 is exactly 3, so no further
  // night is added.
  auto p = planned({.kind = "filter", .label = " duo  7NM", .target_seconds = 4 * 3600.0, .target_frames = 12},
                   {{"RGB", {300, 200}}, {"Ha", {300, 100}}, {"OIII", {300, 80}}});
  EXPECT_EQ(p->filter()->currentText(), "Duo 7nm");
  EXPECT_EQ(p->project_focus()->text(), "Orion · 1 open goals · next: duo 7NM (4 h 00 min and 12 frames)");
  EXPECT_EQ(recommended(*p),
            "The limiting line for duo 7NM is OIII 7 nm: 80 model minutes. The remaining 4 h 00 min needs at least "
            "3 comparable nights. Model minimum only: weather, setup time and frames rejected later are not "
            "included.");
}

TEST_F(PlannerHandOverTest, ClosedWindowSaysSo) {
  // Ha gets no window here. The Duo is still the matching filter, because matching looks at the
  // bands a filter has and not at whether they open on this night.
  auto p = planned({.kind = "signal", .label = "Ha", .target_seconds = 3600.0}, {{"RGB", {300, 200}}});
  EXPECT_EQ(recommended(*p), "The Ha 7 nm window does not open for this project on the selected night.");
}

TEST_F(PlannerHandOverTest, LastSiteWithoutBrightnessLeavesTheSiteListsAlone) {
  // Later than the January block, so Dark field becomes the site last used. Its brightness is
  // unknown and it is not in the site lists, so there is nothing to select. The block has no setup
  // either, which leaves the site alone in the provenance text.
  block("2025-02-01", orion, {.site_id = dark_field});
  goals(orion, {{.kind = "signal", .label = "OIII", .target_seconds = 3600.0}});
  berlin_site("Alpha");
  auto p = page();
  p->reload();
  // Moves the night's list off its first entry, so that a fall back to the start would be noticed.
  p->site()->setCurrentIndex(1);
  p->plan_project(orion);
  EXPECT_EQ(p->site()->currentIndex(), 1);
  EXPECT_EQ(p->schedule_site()->currentIndex(), 0);
  EXPECT_EQ(p->project_provenance()->text(), "Last used: Dark field");
}

TEST_F(PlannerHandOverTest, RefusalsDropThePlanAndKeepTheLists) {
  auto p = planned({.kind = "signal", .label = "Ha", .target_seconds = 3600.0});
  ASSERT_TRUE(p->project_plan().has_value());
  const QStringList targets = texts(*p->matches());
  const int before = evaluations;

  struct Case {
    const char* name;
    // A function and not an id, so that the project is created only when its turn comes. By then
    // the page has read its lists, and the hand-over has to find the project in the database.
    std::function<int64_t()> project;
    const char* status;
  };
  const std::vector<Case> cases = {
      {"unknown id", [] { return int64_t{987654}; }, "This project has no open capture goal."},
      {"no goal", [&] { return positioned_project("Idle", 10.0, 10.0); }, "This project has no open capture goal."},
      {"no position",
       [&] {
         const int64_t id = positioned_project("Lost", std::nullopt, std::nullopt);
         goals(id, {{.kind = "signal", .label = "Ha", .target_seconds = 3600.0}});
         return id;
       },
       "This project has no confirmed position to plan from."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first refusal has to drop the plan made above; the later ones must not bring it back.
    // The lists keep the earlier target and nothing is evaluated, so only the caption and the
    // project's own lines change.
    p->plan_project(c.project());
    EXPECT_EQ(p->status()->text(), c.status);
    EXPECT_FALSE(p->project_plan().has_value());
    EXPECT_TRUE(p->project_context()->isHidden());
    EXPECT_EQ(texts(*p->matches()), targets);
  }
  EXPECT_EQ(evaluations, before);
}

TEST_F(PlannerHandOverTest, ProjectWithoutCoordinatesIsPlannedFromItsLights) {
  const int64_t lights = positioned_project("Lights only", std::nullopt, std::nullopt);
  // The centre is a median for each coordinate: 10, 12 and 14 give 12, and 20, 22 and 30 give 22.
  // A mean would put the declination at 24, so these values tell the two apart.
  pointed_light(lights, 10.0, 20.0);
  pointed_light(lights, 12.0, 22.0);
  pointed_light(lights, 14.0, 30.0);
  goals(lights, {{.kind = "signal", .label = "Ha", .target_seconds = 3600.0}});
  auto p = page();
  p->reload();
  p->plan_project(lights);
  const auto target = p->matches()->currentData().value<planner::TargetChoice>();
  EXPECT_NEAR(target.ra_deg, 12.0, 1e-9);
  EXPECT_NEAR(target.dec_deg, 22.0, 1e-9);
  EXPECT_EQ(p->filter()->currentText(), "Ha 7nm");  // the filter with the most lights comes first
}

// ---- Rules of the hand-over, without a page --------------------------------------------------

project_schedule::OpenGoal goal(const std::string& kind, const std::string& label, double remaining,
                                std::optional<int64_t> frames = std::nullopt) {
  // The id and the target time are the same for all goals made here. Only the kind, the label and
  // what remains are left to the caller.
  return project_schedule::OpenGoal({.goal_id = 1,
                                     .kind = kind,
                                     .label = label,
                                     .target_seconds = 7200.0,
                                     .remaining_seconds = remaining,
                                     .remaining_frames = frames,
                                     .missing_prerequisite = "filter_definition"});
}

TEST(PlannerRules, MatchingFilterFollowsTheGoalKind) {
  const auto band = [](const std::string& key, const std::string& label) {
    return night::EvalFilter{.key = key, .label = label};
  };
  const std::vector<std::pair<QString, std::vector<night::EvalFilter>>> entries = {
      {"L", {band("RGB", "RGB")}},
      {"Duo 7nm", {band("Ha", "Ha 7 nm"), band("OIII", "OIII 7 nm")}},
      {"Ha 7nm", {band("Ha", "Ha 7 nm")}},
      {"H-alpha", {band("Hb", "Halpha wide")}},
  };
  // A signal goal looks at the bands: "Ha" stops at the Duo, which comes before the narrower
  // filter, and "halpha" fits the beginning of the label "Halpha wide", ignoring case. A filter
  // goal looks at the whole name of the entry with case and spaces evened out, so " ha  7NM" finds
  // entry 2 while "Ha" alone finds nothing.
  EXPECT_EQ(planner::matching_filter(goal("signal", "Ha", 1.0), entries), 1);
  EXPECT_EQ(planner::matching_filter(goal("signal", "halpha", 1.0), entries), 3);  // label prefix
  EXPECT_EQ(planner::matching_filter(goal("filter", " ha  7NM", 1.0), entries), 2);
  EXPECT_EQ(planner::matching_filter(goal("filter", "Ha", 1.0), entries), std::nullopt);
  EXPECT_EQ(planner::matching_filter(goal("signal", "SII", 1.0), entries), std::nullopt);
}

TEST(PlannerRules, FrameCountOnlyGoal) {
  // The 95.5 minutes are shown as 96. No exposure time remains, so there is nothing to divide into
  // nights, and the sentence says that only frames are still needed.
  planner::Row ha{.key = "Ha", .label = "Ha 7 nm", .minutes = 95.5};
  EXPECT_EQ(planner::recommendation(goal("signal", "Ha", 0.0, 5), {ha}, "Duo 7nm"),
            (QStringList{"Ha 7 nm offers 96 model minutes; the remaining goal is frame count only.",
                         "Model minimum only: weather, setup time and frames rejected later are not included."}));
  // Both goals carry id 1 from the helper, and the text names the first of them. Its remaining
  // time is still written as 0 min in front of the frames. The plan has no last setup or site, for
  // which the provenance has a sentence of its own.
  planner::ProjectPlan plan{.project_name = "Orion",
                            .goals = {goal("signal", "Ha", 0.0, 12), goal("signal", "OIII", 60.0)},
                            .focus_goal_id = 1};
  EXPECT_EQ(planner::focus_text(plan), "Orion · 2 open goals · next: Ha (0 min and 12 frames)");
  EXPECT_EQ(planner::provenance_text(plan), "No previous setup or site is assigned.");
}

}  // namespace
}  // namespace corvane::test
