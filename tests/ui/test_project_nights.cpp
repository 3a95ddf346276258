// Night cards and the night strip over records built by the test, and the dossier's "Nights" tab
// over a real catalogue: the review of the selected night, the fixed profiles, and the night
// assessment on its real thread (one at a time, waited for at shut-down, failures reported once).

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <atomic>
#include <functional>
#include <optional>

#include "db/errors.hpp"
#include "db/fault_points.hpp"
#include "domain/sky/analysis_options.hpp"
#include "domain/sky/analysis_profiles.hpp"
#include "domain/sky/settings.hpp"
#include "domain/tasks/task_runtime_support.hpp"
#include "ui/assessment/analysis_dialog.hpp"
#include "ui/kit/modal.hpp"
#include "ui/kit/page_widgets.hpp"
#include "ui/settings/time_window_editor.hpp"
#include "ui/planning/night_review.hpp"
#include "ui/projects/project_controls.hpp"
#include "ui/projects/project_detail.hpp"
#include "ui/projects/project_nights.hpp"
#include "ui/projects_workspace_support.hpp"
#include "ui/theme/palette.hpp"

using namespace corvane;
using namespace corvane::ui::projects;
using corvane::project_nights::ProjectNight;
using corvane::test::wait_until;

namespace {

// The first tests build nights with record() and check cards and the strip alone; the fixture
// tests store nights in a catalogue, open a ProjectDetailPage and follow a choice from card,
// selector or dialog through the stored analysis_config to an assessment run. A run works on its
// own thread and reports through the signals of page->work, so results are read only after waiting
// for it or shutting the page down. Two global hooks steer these tests: fault points hold or break
// a run, and the dialog answerer plays the person. record() gives half the seconds as usable and
// sets an end later than the last capture.
ProjectNight record(int64_t id, const std::string& night, double seconds = 3600.0) {
  return {.session_id = id,
          .night = night,
          .lights = 12,
          .assessed_lights = 12,
          .usable_lights = 9,
          .excluded_lights = 3,
          .seconds_total = seconds,
          .seconds_usable = seconds / 2,
          .filters = "Ha, OIII",
          .analysis_lines = {"Ha"},
          .first_captured_at = "2024-03-01T20:30:00",
          .last_captured_at = "2024-03-02T01:55:00",
          .ended_at = "2024-03-02T02:10:00",
          .timezone = "Europe/Berlin"};
}

// Keeps the menu's order, since the tests compare whole lists.
QStringList menu_texts(const ProjectNightCard& card) {
  QStringList texts;
  for (QAction* action : card.profile_button->menu()->actions()) texts << action->text();
  return texts;
}

TEST(ProjectNightCard, TextsOfTheNightAndItsProfileMenu) {
  struct Case {
    const char* name;
    ProjectNight night;
    QString title;
    QString context;
  };
  ProjectNight no_times = record(1, "2024-03-01");
  // Without a first capture time the context drops the whole span, although the end is still
  // known.
  no_times.first_captured_at.reset();
  // Month 13 is no date, so the title shows the text as stored. The unknown zone leaves the times
  // in UTC.
  ProjectNight unknown_zone = record(2, "2024-13-01");
  unknown_zone.timezone = "Mars/Olympus";
  ProjectNight no_zone = record(3, "2024-03-01");
  no_zone.timezone.reset();
  no_zone.night.reset();
  no_zone.site_name = "Backyard";
  no_zone.setup_name = "RC8 rig";
  // The instrument is filled in too, but the expected context names only the setup.
  no_zone.instrument = "ASI2600MM";
  no_zone.panel_name = "Panel 2";
  // Berlin is one hour ahead of UTC on 1 March, so 20:30 becomes 21:30. The span ends with
  // ended_at, 02:10 and so 03:10 local, not with the last capture at 01:55.
  const std::vector<Case> cases = {
      {"Berlin", record(4, "2024-03-01"), "Mar 1, 2024", "21:30\u201303:10 local time"},
      {"no capture times", no_times, "Mar 1, 2024", "No capture times"},
      {"unknown zone", unknown_zone, "2024-13-01", "20:30\u201302:10 UTC"},
      {"no zone, no night", no_zone, "-", "Panel 2 · 20:30\u201302:10 UTC · Backyard · RC8 rig"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProjectNightCard card(c.night, 7200.0, {{"Ha", "ha"}});
    EXPECT_EQ(card.title->text(), c.title);
    EXPECT_EQ(card.context->text(), c.context);
    EXPECT_EQ(card.context->toolTip(), c.context);
  }

  // Half of the 3600 s are usable, hence 30 min of 1 h. "Ha focus" is in the menu because the
  // night's analysis lines contain Ha; the broadband night below does not get it.
  ProjectNightCard on(record(5, "2024-03-01"), 7200.0, {{"Ha", "ha"}});
  EXPECT_EQ(on.counts->text(), QStringLiteral("12 lights · 9 kept · 3 excluded"));
  EXPECT_EQ(on.integration->text(), QStringLiteral("30 min usable / 1 h 00 min captured"));
  EXPECT_EQ(on.profile_button->text(), QStringLiteral("Not configured"));
  EXPECT_FALSE(on.profile_button->isHidden());
  EXPECT_EQ(menu_texts(on), (QStringList{"Balanced", "Strict", "Ha focus"}));
  // The night lists two filters, but the technique map knows only Ha, so just one pill appears.
  EXPECT_EQ(on.filters->findChildren<TechniquePill*>().size(), 1);

  ProjectNight broadband = record(6, "2024-03-01");
  broadband.analysis_lines = {"RGB"};
  broadband.analysis_profile = "Strict";
  // The last argument switches the assessment off. The card then counts lights without a verdict,
  // and its bar treats the whole time as usable.
  ProjectNightCard off(broadband, 7200.0, {}, nullptr, false);
  EXPECT_TRUE(off.profile_button->isHidden());
  EXPECT_EQ(off.counts->text(), QStringLiteral("12 lights"));
  EXPECT_EQ(off.integration->text(), QStringLiteral("1 h 00 min"));
  EXPECT_EQ(off.bar->usable(), off.bar->total());
  // The menu is filled even though its button is hidden.
  EXPECT_EQ(menu_texts(off), (QStringList{"Balanced", "Strict"}));
}

TEST(ProjectNightCard, ArrangementHysteresisSizeHintAndActivation) {
  QWidget host;
  // Wider than the card needs, and without a layout, so the widths set on the card below stay as
  // they are.
  host.resize(2000, 400);
  auto* card = new ProjectNightCard(record(7, "2024-03-01"), 7200.0, {{"Ha", "ha"}}, &host);
  host.show();
  const int w = card->wide_minimum();
  ASSERT_GT(w, 0);
  struct Step {
    int width;
    bool compact;
  };
  // The order matters, because the arrangement depends on where the card comes from. One pixel
  // under the minimum makes it compact; growing back it stays compact up to w + 23 and turns wide
  // at w + 24. Without this gap a card at the edge could flip back and forth.
  for (const Step step : {Step{w, false}, Step{w - 1, true}, Step{w + 23, true}, Step{w + 24, false}}) {
    card->resize(step.width, card->height());
    EXPECT_EQ(card->compact(), step.compact) << step.width - w;
  }
  EXPECT_LE(card->minimumSizeHint().width(), ProjectNightCard::WIDTH_CAP);
  EXPECT_EQ(card->minimumSizeHint().width(), std::min(card->layout()->minimumSize().width(), 360));
  // Made compact again, so the height hint is compared for the narrow arrangement.
  card->resize(w - 1, card->height());
  EXPECT_EQ(card->minimumSizeHint().height(), card->layout()->minimumSize().height());

  QSignalSpy activated(card, &ProjectNightCard::activated);
  card->setFocus();
  QTest::keyClick(card, Qt::Key_Space);
  ASSERT_EQ(activated.count(), 1);
  EXPECT_EQ(activated.at(0).at(0).toLongLong(), 7);
  // Only the left button activates, and it does so on the press, without waiting for the release.
  QTest::mousePress(card, Qt::RightButton, {}, QPoint(4, 4));
  EXPECT_EQ(activated.count(), 1);
  QTest::mousePress(card, Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_EQ(activated.count(), 2);
  // The profile button opens its menu and does not activate the card.
  bool opened = false;
  // Queued before the press, so it can fire while the menu is open and close it. A menu opened by
  // a press usually runs its own event loop, and the test would otherwise hang there.
  QTimer::singleShot(0, [&] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      opened = true;
      menu->close();
    }
  });
  QSignalSpy profiles(card, &ProjectNightCard::profile_requested);
  QTest::mousePress(card->profile_button, Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_TRUE(opened);
  EXPECT_EQ(activated.count(), 2);
  // Action 1 is "Strict"; the signal carries the lower-case key, not the menu's text.
  card->profile_button->menu()->actions()[1]->trigger();
  ASSERT_EQ(profiles.count(), 1);
  EXPECT_EQ(profiles.at(0).at(1).toString(), QStringLiteral("strict"));
}

TEST(ProjectNightCard, TheWidthAskedForIsCappedAndKeptBelowIt) {
  struct Case {
    int layout_width;
    int expected;
  };
  // A layout of 900 px asks only for the cap of 360, while one of 300 px asks for exactly what it
  // needs.
  for (const Case c : {Case{900, 360}, Case{300, 300}}) {
    ProjectNightCard card(record(8, "2024-03-01"), 1.0, {});
    card.layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
    card.setContentsMargins(0, 0, 0, 0);
    auto* filler = new QWidget(&card);
    filler->setMinimumWidth(c.layout_width);
    // Replace every part by a filler of the layout width alone.
    while (QLayoutItem* item = card.layout()->takeAt(0)) {
      // Taking an item out of the layout leaves its widget a child of the card, so the widget is
      // hidden. Deleting the item frees only the layout's wrapper.
      if (item->widget()) item->widget()->hide();
      delete item;
    }
    // The cast relies on the card using a grid layout and has to change with it. Margins go to
    // zero so that the filler's width is the whole minimum width.
    static_cast<QGridLayout*>(card.layout())->setContentsMargins(0, 0, 0, 0);
    static_cast<QGridLayout*>(card.layout())->addWidget(filler, 0, 0);
    EXPECT_EQ(card.minimumSizeHint().width(), c.expected);
  }
}

TEST(ProjectNightTimeline, TheLatestEightNewestFirstScaledToAllTwelve) {
  ProjectNightTimeline strip;
  std::vector<ProjectNight> records;
  // Night 2 is the longest with 9000 s but is not among the latest eight, nights 5 to 12. A bar
  // scaled to 9000 therefore shows that the strip measures against all records, not just the
  // visible ones.
  for (int i = 1; i <= 12; ++i) records.push_back(record(i, "2024-03-" + QString::asprintf("%02d", i).toStdString(), i == 2 ? 9000.0 : 1800.0));
  // Night 12 becomes row 0 and has no colour of its own, so its dot falls back to the accent
  // colour and has no tooltip. Night 11, row 1, brings a setup name and colour.
  records[11].setup_name.reset();
  records[11].setup_color.reset();
  records[11].site_color.reset();
  records[10].setup_name = "RC8 rig";
  records[10].setup_color = "#ff0000";
  strip.set_records(records);
  ASSERT_EQ(strip.rows().size(), 8u);
  EXPECT_FALSE(strip.empty_label->isVisibleTo(&strip));
  // Rows run from newest to oldest: row 0 is night 12 and row 7 is night 5.
  const auto date = [&](size_t i) { return strip.rows()[i]->findChild<QPushButton*>("projectTimelineDate")->text(); };
  EXPECT_EQ(date(0), QStringLiteral("Mar 12, 2024"));
  EXPECT_EQ(date(7), QStringLiteral("Mar 5, 2024"));
  for (QFrame* row : strip.rows()) EXPECT_EQ(row->findChild<ExposureBar*>()->largest(), 9000.0);
  const auto* plain_dot = strip.rows()[0]->findChild<QLabel*>("projectTimelineColour");
  EXPECT_TRUE(plain_dot->styleSheet().contains(ui::theme::ACCENT.name(QColor::HexRgb)));
  EXPECT_TRUE(plain_dot->toolTip().isEmpty());
  const auto* setup_dot = strip.rows()[1]->findChild<QLabel*>("projectTimelineColour");
  EXPECT_TRUE(setup_dot->styleSheet().contains(QStringLiteral("#ff0000")));
  EXPECT_EQ(setup_dot->toolTip(), QStringLiteral("RC8 rig"));

  QSignalSpy activated(&strip, &ProjectNightTimeline::session_activated);
  strip.rows()[0]->findChild<QPushButton*>("projectTimelineDate")->click();
  ASSERT_EQ(activated.count(), 1);
  EXPECT_EQ(activated.at(0).at(0).toLongLong(), 12);

  // Emptying a filled strip removes its old rows and brings the note back.
  strip.set_records({});
  EXPECT_TRUE(strip.rows().empty());
  EXPECT_TRUE(strip.empty_label->isVisibleTo(&strip));
  EXPECT_EQ(strip.empty_label->text(), QStringLiteral("No observing nights yet."));
}

// Cards and timeline rows with dates, figures and profiles of different widths still start and
// end their bars together.
TEST(ProjectNightCard, BarsLineUpAcrossCardsAndTimelineRows) {
  // The extremes are chosen to give the labels very different widths: 60 s against 123456 s, 12
  // lights against 1234, and a long profile name against none.
  ProjectNight short_one = record(1, "2024-03-01", 60.0);
  ProjectNight long_one = record(2, "2024-12-17", 123456.0);
  long_one.lights = 1234;
  long_one.analysis_profile = "A long analysis profile name";
  QWidget host;
  auto* column = new QVBoxLayout(&host);
  std::vector<ProjectNightCard*> cards;
  for (const ProjectNight& night : {short_one, long_one}) {
    cards.push_back(new ProjectNightCard(night, 123456.0, {{"Ha", "ha"}}, &host));
    column->addWidget(cards.back());
  }
  // The cards are separate widgets and know nothing of each other, so they are aligned in one call
  // that gets the whole list. The strip's rows get no such call.
  align_cards(cards);
  auto* strip = new ProjectNightTimeline(&host);
  strip->set_records({short_one, long_one});
  column->addWidget(strip);
  host.resize(1400, 700);
  host.show();
  QCoreApplication::processEvents();
  // Positions are mapped to the host, because the bars have different parents and their own x
  // values could not be compared.
  const auto span = [&host](const QWidget* bar) {
    return std::pair{bar->mapTo(&host, QPoint(0, 0)).x(), bar->width()};
  };
  // Guards the comparison: it is meant for the wide arrangement, which the 1400 px host should
  // give.
  ASSERT_FALSE(cards[0]->compact());
  EXPECT_EQ(span(cards[0]->bar), span(cards[1]->bar));
  ASSERT_EQ(strip->rows().size(), 2u);
  EXPECT_EQ(span(strip->rows()[0]->findChild<ExposureBar*>()), span(strip->rows()[1]->findChild<ExposureBar*>()));
}

// --- the Nights tab over a catalogue --------------------------------------------------------

// Holds a running assessment inside its first judged block until released; the run has to end
// before the holder goes.
class HeldRun {
 public:
  // The hook runs on the assessment's thread and refers to this object, so the object must outlive
  // the run. Waiting on the condition variable gives up the mutex, which lets wait_inside() see
  // the flag.
  HeldRun() {
    db::fault_points::install([this](std::string_view point) {
      if (point != "assessment-block-judged") return;
      std::unique_lock lock(mutex_);
      // Only the first block is held. inside_ stays true, so later blocks pass straight through.
      if (inside_) return;
      inside_ = true;
      wake_.notify_all();
      wake_.wait(lock, [this] { return go_; });
    });
  }
  // Returns once the run is held.
  void wait_inside() {
    // Blocks the calling thread without a time limit, so a run that reaches the fault point has to
    // be started first.
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return inside_; });
  }
  // Has to come before anything that waits for the run to end; a shutdown would otherwise wait for
  // a run that is still held here.
  void release() {
    {
      // The lock ends with this inner block, so the woken thread can take the mutex straight away.
      std::lock_guard lock(mutex_);
      go_ = true;
    }
    wake_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  // Neither flag is ever reset, so one object holds one run, once.
  bool inside_ = false, go_ = false;
};

class NightsTab : public test::ProjectsUiTest {
 protected:
  // Only Ha is described. Lights through other filters cannot be assessed unless a test adds a
  // description for them.
  void SetUp() override {
    ProjectsUiTest::SetUp();
    edit([](db::Session& s) {
      db::FilterDefinition ha{.raw_name = "Ha",
                              .kind = "narrowband",
                              .lines = Json::array({Json{{"line", "Ha"}, {"center_nm", 656.3}, {"bandwidth_nm", 7.0}}})};
      db::insert(s, ha);
    });
  }
  // The order matters. The fault points go first because their hooks refer to objects of the test
  // body; then the page is shut down and destroyed, before the base class takes down the catalogue
  // it works on.
  void TearDown() override {
    db::fault_points::clear();
    if (page) page->shutdown();
    page.reset();
    ProjectsUiTest::TearDown();
  }
  // The sky brightness is the only thing that differs between the sites of these tests.
  int64_t site_of(double sqm) {
    return edit([&](db::Session& s) {
      db::ObservingSite o{.name = "Backyard", .latitude = 48.1, .longitude = 11.6, .sqm = sqm, .timezone = "Europe/Berlin"};
      db::insert(s, o);
      return o.id;
    });
  }
  // A night of the project that can be modelled (a site, a pointing at M 42, evening lights).
  int64_t modelled(int64_t project_id, const std::string& date, std::optional<int64_t> site_id,
                   const std::string& filter = "Ha", int count = 2) {
    const int64_t b = block(date, project_id, {.site_id = site_id});
    // Two lights fall at 19:10 and 19:16 UTC, 20:10 and 20:16 in Berlin in winter. Minutes are not
    // carried over, so the count must stay at nine or below: a tenth light would get minute 64.
    for (int i = 0; i < count; ++i)
      light(b, date + "T19:" + std::to_string(10 + i * 6) + ":00+00:00",
            {.exposure_seconds = 300.0, .filter = filter, .frame_ra_deg = 83.82, .frame_dec_deg = -5.39});
    return b;
  }
  // Replaces the page held by the fixture and returns a reference that lasts until the next open()
  // or TearDown(). The assessment is switched on before the project is shown, and the page itself
  // is not put on screen.
  ProjectDetailPage& open(int64_t project_id) {
    page = std::make_unique<ProjectDetailPage>(nullptr, engine);
    page->set_talix_enabled(true);
    page->resize(1200, 900);
    page->show_project(project_id);
    return *page;
  }
  // Empty both for a night without a configuration and for one whose configuration has no name.
  // The night itself has to exist.
  std::optional<std::string> profile_of(int64_t block_id) {
    return edit([&](db::Session& s) -> std::optional<std::string> {
      const auto b = db::get<db::ObservingSession>(s, block_id);
      if (!b->analysis_config || !b->analysis_config->contains("name")) return std::nullopt;
      return (*b->analysis_config)["name"].get<std::string>();
    });
  }
  // Counts over the whole catalogue, not one project, so a test that uses it should judge only its
  // own nights.
  int64_t judged() {
    return edit([](db::Session& s) {
      return s.query_one("SELECT COUNT(*) FROM frame WHERE analysis_status_source = 'talix_window'")->integer(0);
    });
  }
  std::unique_ptr<ProjectDetailPage> page;
};

TEST_F(NightsTab, CardsNewestFirstAndTheReviewOfTheSelectedNight) {
  const int64_t site = site_of(21.3);
  const int64_t project = named("M 42");
  const int64_t first = modelled(project, "2025-02-04", site);
  // The night without a site lies between the other two in date, which makes it card 1.
  const int64_t unsited = modelled(project, "2025-02-05", std::nullopt);
  const int64_t latest = modelled(project, "2025-02-06", site);
  ProjectNights& nights = *open(project).nights_tab();
  ASSERT_EQ(nights.cards().size(), 3u);
  EXPECT_EQ(nights.cards()[0]->record().session_id, latest);
  // Nobody has chosen a night yet, so the newest is selected and its review is already filled.
  EXPECT_EQ(nights.session_id(), latest);
  EXPECT_TRUE(nights.cards()[0]->property("selected").toBool());
  EXPECT_TRUE(nights.review->result().has_value());
  EXPECT_TRUE(nights.profile_selector->isVisibleTo(page.get()) || !page->isVisible());
  EXPECT_FALSE(nights.profile_selector->isHidden());
  // A modelled night offers its analysis dialog.
  EXPECT_FALSE(nights.review->configuration_button()->isHidden());
  EXPECT_EQ(nights.review->configuration_button()->text(), QStringLiteral("Configure analysis\u2026"));

  // Emits the card's signal directly, as a press on the card would.
  nights.cards()[1]->activated(unsited);
  EXPECT_EQ(nights.review->detail_label()->text(), QStringLiteral("This night cannot be modelled: no observing site."));
  EXPECT_TRUE(nights.profile_selector->isHidden());
  // A night without a model offers no configuration: the reason stands in its place.
  EXPECT_FALSE(nights.review->configuration_button()->isVisibleTo(nights.review));
  QSignalSpy started(page->work, &ui::kit::WorkReporter::started);
  // Asking directly, without the button, must not start anything either: the night has no model to
  // configure.
  nights.configure_night(unsited);
  EXPECT_EQ(started.count(), 0);
  page->reload();
  EXPECT_EQ(nights.session_id(), unsited);  // kept across a reload

  // The strip of the overview opens a night in the Nights tab.
  page->overview()->timeline->rows().back()->findChild<QPushButton*>("projectTimelineDate")->click();
  // The last row of the strip is the oldest night, so both the selection and the visible tab have
  // to change.
  EXPECT_EQ(nights.session_id(), first);
  EXPECT_EQ(page->tabs->currentWidget(), page->tab_page(ProjectTab::NIGHTS));

  // With the assessment off a card only marks itself; switching it on shows its review.
  page->set_talix_enabled(false);
  EXPECT_TRUE(nights.review_shell->isHidden());
  EXPECT_TRUE(nights.nights_header->description->isHidden());
  EXPECT_TRUE(nights.cards()[0]->profile_button->isHidden());
  page->set_talix_enabled(true);
  EXPECT_FALSE(nights.review_shell->isHidden());

  // Changing to a project without nights must clear what the previous one left behind: its cards,
  // its review and its profile selector.
  const int64_t empty = named("Nothing yet");
  page->show_project(empty);
  EXPECT_TRUE(nights.cards().empty());
  EXPECT_FALSE(nights.empty_label->isHidden());
  EXPECT_EQ(nights.review->detail_label()->text(), QStringLiteral("Select a night."));
  EXPECT_TRUE(nights.profile_selector->isHidden());
}

TEST_F(NightsTab, AProfileForTheWholeProjectIsSavedOnEveryBlockAndAssessedInOneRun) {
  const int64_t site = site_of(21.3);
  const int64_t project = named("M 42");
  // The third night uses "L", which the fixture does not describe. Its two lights are the two
  // unassessed subframes in the final message.
  std::vector<int64_t> blocks = {modelled(project, "2025-02-04", site), modelled(project, "2025-02-05", site),
                                 modelled(project, "2025-02-06", site, "L"), modelled(project, "2025-02-07", site)};
  open(project);
  QSignalSpy started(page->work, &ui::kit::WorkReporter::started);
  QSignalSpy finished(page->work, &ui::kit::WorkReporter::finished);
  QSignalSpy failed(page->work, &ui::kit::WorkReporter::failed);
  QSignalSpy changed(page.get(), &ProjectDetailPage::changed);
  ProjectNights& nights = *page->nights_tab();
  // The scope is chosen first, because the click on a profile saves and starts at once with the
  // scope set at that moment.
  nights.profile_selector->scope_button(SCOPE_PROJECT)->click();
  nights.profile_selector->profile_button(PROFILE_STRICT)->click();
  ASSERT_EQ(started.count(), 1);
  EXPECT_EQ(started.at(0).at(0).toString(), QStringLiteral("Analysing 4 nights\u2026"));
  EXPECT_EQ(started.at(0).at(1).toInt(), 4);
  EXPECT_FALSE(nights.profile_selector->isEnabled());
  // Already stored while the run is only starting: the profiles are saved before the assessment
  // begins, not by it.
  for (int64_t b : blocks) EXPECT_EQ(profile_of(b), std::optional<std::string>("Strict")) << b;
  // Waits for either outcome, so a failed run ends the wait early instead of using up the time
  // limit.
  ASSERT_TRUE(wait_until([&] { return finished.count() > 0 || failed.count() > 0; }));
  // The message reads a failure that exists only if the assertion fails; googletest evaluates it
  // in that case alone.
  ASSERT_EQ(failed.count(), 0) << failed.at(0).at(1).toString().toStdString();
  // The block shot through "L", a filter nobody described, is named rather than passed over.
  EXPECT_EQ(finished.at(0).at(0).toString(),
            QStringLiteral("4 nights analysed · 2 subframes not assessed: their filter is not described on the "
                           "Equipment page"));
  // One notice for the whole run, not one for each of the four nights.
  EXPECT_EQ(changed.count(), 1);
  EXPECT_FALSE(nights.assessing());
  EXPECT_TRUE(nights.profile_selector->isEnabled());
  EXPECT_EQ(nights.profile_selector->checked_profile(), QStringLiteral("strict"));

  // One night from its card.
  nights.cards()[0]->profile_requested(blocks[3], QStringLiteral("balanced"));
  // Card 0 is the newest night, blocks[3], and the run covers that night alone.
  EXPECT_EQ(started.last().at(0).toString(), QStringLiteral("Analysing 1 night\u2026"));
  ASSERT_TRUE(wait_until([&] { return finished.count() > 1; }));
  EXPECT_EQ(profile_of(blocks[3]), std::optional<std::string>("Balanced"));
  // The other nights keep "Strict": a choice made on a card does not spread to the project.
  EXPECT_EQ(profile_of(blocks[0]), std::optional<std::string>("Strict"));
}

TEST_F(NightsTab, ThresholdNotesAreShownInOneBoxBeforeTheCount) {
  const int64_t site = site_of(19.5);
  const int64_t project = named("M 42");
  const int64_t b = modelled(project, "2025-02-04", site, "OIII");
  // The filter description and the setting are stored before the page opens. OIII has to be
  // described or its lights would be left out, and the note under test concerns absolute
  // thresholds, so relative ones are switched off.
  edit([](db::Session& s) {
    db::FilterDefinition o3{.raw_name = "OIII",
                            .kind = "narrowband",
                            .lines = Json::array({Json{{"line", "OIII"}, {"center_nm", 500.7}, {"bandwidth_nm", 6.0}}})};
    db::insert(s, o3);
    settings::AssessmentFields absolute;
    absolute.relative_thresholds = false;
    settings::save(s, settings::AssessmentSettings(absolute));
  });
  open(project);
  // Boxes and the final message go into one list, so the comparison checks their order as well as
  // their number.
  QStringList order;
  ui::kit::set_dialog_answerer([&order](QDialog& d) {
    order << QStringLiteral("box:") + d.windowTitle();
    d.reject();
    return true;
  });
  QObject::connect(page->work, &ui::kit::WorkReporter::finished, [&order](const QString& m) { order << m; });
  page->assess_sessions({b});
  // A box may come first, so the wait goes on until the last entry is the finishing message.
  ASSERT_TRUE(wait_until([&] { return !order.isEmpty() && !order.last().startsWith("box:"); }));
  EXPECT_EQ(order, (QStringList{"box:The threshold does not suit the site", "1 night analysed"}));
}

TEST_F(NightsTab, OneRunAtATimeShutdownWaitsAndABusyProfileSaveStartsNothing) {
  const int64_t site = site_of(21.3);
  const int64_t project = named("M 42");
  const std::vector<int64_t> blocks = {modelled(project, "2025-02-04", site), modelled(project, "2025-02-05", site),
                                       modelled(project, "2025-02-06", site)};
  open(project);
  QSignalSpy started(page->work, &ui::kit::WorkReporter::started);

  // A profile refused because another thread holds the catalogue saves nothing and starts nothing.
  Holder holder;
  // From here another holder keeps the catalogue, so the profile cannot be written and the call
  // throws instead of saving some of the nights.
  hold(holder);
  EXPECT_THROW(page->nights_tab()->apply_fixed_profile(blocks[0], PROFILE_STRICT, SCOPE_PROJECT), db::CatalogueBusy);
  // Released before the checks, because reading the profiles goes through the same catalogue.
  holder.release();
  for (int64_t b : blocks) EXPECT_EQ(profile_of(b), std::nullopt);
  EXPECT_EQ(started.count(), 0);

  // The run waits inside its first block until released.
  HeldRun held;
  page->assess_sessions(blocks);
  // Makes sure the first run is really under way, so the next request meets a busy page rather
  // than winning a race.
  held.wait_inside();
  page->assess_sessions({blocks[0]});  // dropped
  EXPECT_EQ(started.count(), 1);
  // Must come before shutdown(), which waits for the run and would not return while it is held.
  held.release();
  page->shutdown();
  EXPECT_FALSE(page->nights_tab()->assessing());
  // Three nights of two lights each.
  EXPECT_EQ(judged(), 6);  // every light of the three nights: nothing was cut
}

TEST_F(NightsTab, ARunFailingInsideTheAssessmentChangesNoVerdictAndIsReportedOnce) {
  const int64_t site = site_of(21.3);
  const int64_t project = named("M 42");
  const std::vector<int64_t> blocks = {modelled(project, "2025-02-04", site), modelled(project, "2025-02-05", site)};
  open(project);
  QSignalSpy failed(page->work, &ui::kit::WorkReporter::failed);
  QSignalSpy finished(page->work, &ui::kit::WorkReporter::finished);
  QSignalSpy changed(page.get(), &ProjectDetailPage::changed);
  // Atomic because the hook counts on the assessment's thread.
  std::atomic<int> reached = 0;
  db::fault_points::install([&](std::string_view point) {
    // The count goes up only at this fault point, since && stops at a different name. The error
    // comes at the second block, after the first has been judged.
    if (point == "assessment-block-judged" && ++reached == 2) throw std::runtime_error("disk gone");
  });
  page->assess_sessions(blocks);
  ASSERT_TRUE(wait_until([&] { return failed.count() > 0; }));
  // Lets pending events through, so a second report would be counted before the check for exactly
  // one.
  QTest::qWait(0);
  ASSERT_EQ(failed.count(), 1);
  EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("Assessment failed"));
  EXPECT_TRUE(failed.at(0).at(1).toString().contains(QStringLiteral("disk gone")));
  EXPECT_EQ(finished.count(), 0);
  EXPECT_EQ(changed.count(), 0);
  // The first block had been judged when the second failed, yet no verdict is stored: a run takes
  // effect as a whole or not at all.
  EXPECT_EQ(judged(), 0);
  // A failure also has to end the busy state, or no further run could be started from this page.
  EXPECT_FALSE(page->nights_tab()->assessing());
  EXPECT_TRUE(page->nights_tab()->profile_selector->isEnabled());
}

// --- the night analysis dialog from the review ------------------------------------------------

using ui::assessment::AnalysisConfigDialog;

// Plays the person in the night analysis dialog: `act` fills it in and presses a button; the
// message boxes it raises meanwhile are noted and confirmed.
struct DialogPlayer {
  // Has to be set before a dialog opens, since calling an empty std::function throws. It is looked
  // up at each dialog, so a test can replace it without installing again.
  std::function<void(AnalysisConfigDialog&)> act;
  int dialogs = 0;
  QStringList boxes;
  // Taken only from an accepted dialog; a later rejected one leaves the earlier record in place.
  std::optional<Json> record;
  void install() {
    // The answerer refers to this object, which therefore must stay where it is while installed;
    // the destructor removes it.
    ui::kit::set_dialog_answerer([this](QDialog& d) {
      // Message boxes can come up while `act` is still working in the dialog, so this callback may
      // be entered a second time from within itself.
      if (auto* box = qobject_cast<QMessageBox*>(&d)) {
        boxes << box->windowTitle() + " / " + box->text();
        box->accept();
        return true;
      }
      auto* dialog = qobject_cast<AnalysisConfigDialog*>(&d);
      // Dialogs of other kinds are reported as not handled instead of being closed unseen.
      if (!dialog) return false;
      ++dialogs;
      act(*dialog);
      if (dialog->result() == QDialog::Accepted) record = dialog->record();
      return true;
    });
  }
  ~DialogPlayer() { ui::kit::set_dialog_answerer({}); }
};

// The reference points into the dialog and is good only while that lives. A missing line throws
// with its name instead of letting the test work on the wrong controls.
const AnalysisConfigDialog::LineControls& line_of(const AnalysisConfigDialog& dialog, const std::string& key) {
  for (const auto& line : dialog.lines())
    if (line.key == key) return line;
  throw std::runtime_error("no line " + key);
}

// findData() gives -1 for unknown data, which leaves the box without a selection, so the value has
// to be one the box offers.
void choose(QComboBox* box, const QVariant& data) { box->setCurrentIndex(box->findData(data)); }

class NightDialog : public NightsTab {
 protected:
  std::optional<Json> config_of(int64_t block_id) {
    return edit([&](db::Session& s) { return db::get<db::ObservingSession>(s, block_id)->analysis_config; });
  }
  // (kept, judged by the window) among the lights of `blocks`.
  std::pair<int64_t, int64_t> verdicts(const std::vector<int64_t>& blocks) {
    return edit([&](db::Session& s) {
      std::pair<int64_t, int64_t> out;
      for (int64_t b : blocks) {
        // Each comparison gives 1 or 0, so the totals are counts. TOTAL returns a floating-point
        // 0.0 when there is nothing to add, where SUM would return NULL; hence real() and the
        // cast.
        const auto row = s.query_one(
            "SELECT TOTAL(analysis_status = 'included'), TOTAL(analysis_status_source = 'talix_window')"
            " FROM frame WHERE session_id = ?",
            {b});
        out.first += static_cast<int64_t>(row->real(0));
        out.second += static_cast<int64_t>(row->real(1));
      }
      return out;
    });
  }
  analysis_options::LineOption ha_of(int64_t block_id) {
    // Compares the parsed option for Ha, so the tests do not depend on how the stored JSON is laid
    // out.
    return analysis_options::from_record(config_of(block_id), {"Ha"}, "any_line", 1.0).line("Ha");
  }
};

TEST_F(NightDialog, RestrictingHaForTheWholeProjectStoresItOnEveryNightAndJudgesThemByIt) {
  const int64_t site = site_of(21.3);
  const int64_t project = named("M 42");
  const std::vector<int64_t> blocks = {modelled(project, "2025-02-04", site), modelled(project, "2025-02-05", site),
                                       modelled(project, "2025-02-06", site)};
  // Lies on the same date at the same site but in another project, to show that "Entire project"
  // stops at the project's edge.
  const int64_t other = modelled(named("Elsewhere"), "2025-02-06", site);
  open(project);
  ProjectNights& nights = *page->nights_tab();
  QSignalSpy started(page->work, &ui::kit::WorkReporter::started);
  QSignalSpy finished(page->work, &ui::kit::WorkReporter::finished);
  QSignalSpy failed(page->work, &ui::kit::WorkReporter::failed);

  // The modelled window alone keeps lights of the evening.
  page->assess_sessions(blocks);
  ASSERT_TRUE(wait_until([&] { return finished.count() + failed.count() > 0; }));
  ASSERT_EQ(failed.count(), 0);
  // Some lights must be kept first; otherwise finding none kept at the end would prove nothing
  // about the restriction.
  ASSERT_GT(verdicts(blocks).first, 0);

  DialogPlayer player;
  player.act = [&](AnalysisConfigDialog& dialog) {
    EXPECT_EQ(dialog.scope_choice->itemText(1), QStringLiteral("Entire project (3 nights)"));
    EXPECT_EQ(dialog.title->text(), QStringLiteral("M 42 · 2025-02-06"));
    choose(dialog.scope_choice, QStringLiteral("project"));
    const auto& ha = line_of(dialog, "Ha");
    choose(ha.mode, QStringLiteral("restrict"));
    // The window runs across midnight in local time. The lights were taken at 20:10 and 20:16 in
    // Berlin, before it opens, so the restriction has to exclude each of them.
    ha.editor->set_intervals({{"22:00", "02:00"}});
    dialog.save_button->click();
  };
  player.install();
  nights.review->configuration_button()->click();
  ASSERT_EQ(player.dialogs, 1);
  ASSERT_TRUE(player.record.has_value());
  // One run from the first assessment and one for the whole project, not one for each night. The
  // new one has started by the time the click returns.
  ASSERT_EQ(started.count(), 2);
  EXPECT_EQ(started.last().at(0).toString(), QStringLiteral("Analysing 3 nights\u2026"));
  for (int64_t b : blocks) {
    // Each night gets exactly the record the accepted dialog gave, nothing adapted to the single
    // night.
    EXPECT_EQ(config_of(b), player.record) << b;
    EXPECT_EQ(ha_of(b), analysis_options::LineOption(true, "restrict", {{"22:00", "02:00"}})) << b;
  }
  EXPECT_EQ(config_of(other), std::nullopt);
  ASSERT_TRUE(wait_until([&] { return finished.count() + failed.count() > 1; }));
  ASSERT_EQ(failed.count(), 0) << failed.at(0).at(1).toString().toStdString();
  EXPECT_EQ(finished.last().at(0).toString(), QStringLiteral("3 nights analysed"));
  // The evening's lights lie outside 22:00–02:00 local time: all six judged again, none kept.
  EXPECT_EQ(verdicts(blocks), std::make_pair(int64_t{0}, int64_t{6}));
  EXPECT_FALSE(nights.assessing());
}

TEST_F(NightDialog, AStoredProfileChosenInTheDialogReachesTheNightAlone) {
  const int64_t site = site_of(21.3);
  const int64_t project = named("M 42");
  const int64_t first = modelled(project, "2025-02-04", site);
  const int64_t latest = modelled(project, "2025-02-05", site);
  // The profile also switches off SII, a line these nights do not have, to see whether it survives
  // being stored on a night.
  const auto profile = edit([](db::Session& s) {
    return analysis_profiles::create(
        s, "Ha late",
        analysis_options::NightAnalysisOptions("Ha late", "any_line", 0.5,
                                               {{"Ha", analysis_options::LineOption(true, "manual", {{"23:00", "23:30"}})},
                                                {"SII", analysis_options::LineOption(false)}}));
  });
  open(project);
  DialogPlayer player;
  player.act = [&](AnalysisConfigDialog& dialog) {
    // The id is looked up as a qlonglong, so the value has a type that QVariant can compare with
    // the box's data.
    choose(dialog.profile_choice, QVariant::fromValue<qlonglong>(profile.id));
    EXPECT_EQ(dialog.profile_state(), "clean");
    dialog.save_button->click();
  };
  player.install();
  // The scope is left as the dialog sets it, and only this night may receive the profile.
  page->nights_tab()->configure_night(latest);
  ASSERT_TRUE(player.record.has_value());
  const auto stored = config_of(latest);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ((*stored)["name"], "Ha late");
  EXPECT_EQ((*stored)["min_coverage"], 0.5);
  EXPECT_EQ(ha_of(latest), analysis_options::LineOption(true, "manual", {{"23:00", "23:30"}}));
  // The profile's line this night lacks travels along, as the record says.
  EXPECT_TRUE((*stored)["lines"].contains("SII"));
  EXPECT_EQ(config_of(first), std::nullopt);
  // Saving also starts an assessment. Its result does not matter here, so it is ended before the
  // test goes on to tear down.
  page->nights_tab()->stop_assessment();
}

// The catalogue refuses the last night's write after the others were written: none keeps it.
TEST_F(NightDialog, AWriteRefusedOnTheLastNightOfTheProjectLeavesEveryNightAsItWas) {
  const int64_t site = site_of(21.3);
  const int64_t project = named("M 42");
  const std::vector<int64_t> blocks = {modelled(project, "2025-02-04", site), modelled(project, "2025-02-05", site),
                                       modelled(project, "2025-02-06", site)};
  edit([&](db::Session& s) {
    // Only the last night's update aborts. The two written before it succeed on their own, so
    // finding them empty afterwards shows that the nights are written in one transaction.
    s.exec("CREATE TRIGGER refuse_last AFTER UPDATE OF analysis_config ON session WHEN NEW.id = " +
           std::to_string(blocks.back()) + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
  });
  open(project);
  ProjectNights& nights = *page->nights_tab();
  QSignalSpy started(page->work, &ui::kit::WorkReporter::started);
  DialogPlayer player;
  player.act = [](AnalysisConfigDialog& dialog) {
    choose(dialog.scope_choice, QStringLiteral("project"));
    choose(line_of(dialog, "Ha").mode, QStringLiteral("manual"));
    dialog.save_button->click();
  };
  player.install();
  EXPECT_ANY_THROW(nights.configure_night(blocks.front()));
  // The dialog itself was accepted; the refusal came afterwards, when its record was stored.
  ASSERT_TRUE(player.record.has_value());
  for (int64_t b : blocks) EXPECT_EQ(config_of(b), std::nullopt) << b;
  // The run is started only after the write succeeds, so a refused write must not leave one
  // behind.
  EXPECT_EQ(started.count(), 0);
}

TEST_F(NightDialog, CancelOrAProfileGoneMeanwhileStoresNothingAndABusyCatalogueLeavesEveryNight) {
  const int64_t site = site_of(21.3);
  const int64_t project = named("M 42");
  const std::vector<int64_t> blocks = {modelled(project, "2025-02-04", site), modelled(project, "2025-02-05", site)};
  const auto profile = edit([](db::Session& s) {
    return analysis_profiles::create(s, "Broad", analysis_options::NightAnalysisOptions("Broad", "any_line", 0.8, {}));
  });
  open(project);
  ProjectNights& nights = *page->nights_tab();
  QSignalSpy started(page->work, &ui::kit::WorkReporter::started);

  // Cancel changes nothing.
  DialogPlayer player;
  // A wider scope is chosen before cancelling, so there is a change that could wrongly be kept.
  player.act = [](AnalysisConfigDialog& dialog) {
    choose(dialog.scope_choice, QStringLiteral("project"));
    dialog.cancel_button->click();
  };
  player.install();
  nights.configure_night(blocks[1]);
  EXPECT_EQ(player.dialogs, 1);

  // A profile deleted elsewhere while the dialog is open: its staged update ends in the dialog's
  // own warning, the dialog stays open and a later Cancel stores nothing.
  player.act = [&](AnalysisConfigDialog& dialog) {
    choose(dialog.profile_choice, QVariant::fromValue<qlonglong>(profile.id));
    // Differs from the stored 0.8, so the profile has a change to stage. The update is not written
    // until the save, which leaves room to delete the profile in between.
    dialog.coverage->setValue(60);
    dialog.update_profile();
    edit([&](db::Session& s) { analysis_profiles::delete_profile(s, profile.id); });
    dialog.save_button->click();
    // The save was stopped by the warning, so the dialog is still open, and the vanished profile
    // is no longer selected.
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.selected_profile(), std::nullopt);
    dialog.cancel_button->click();
  };
  nights.configure_night(blocks[1]);
  EXPECT_EQ(player.boxes,
            QStringList{"Profile not found / This profile no longer exists. The list has been refreshed."});

  // Another writer holds the catalogue when the choice is stored: no night takes it, nothing runs.
  Holder holder;
  player.act = [&](AnalysisConfigDialog& dialog) {
    choose(dialog.scope_choice, QStringLiteral("project"));
    choose(line_of(dialog, "Ha").mode, QStringLiteral("manual"));
    // Held only from here, after the dialog has opened and read what it needs, so that the write
    // is what fails.
    hold(holder);
    dialog.save_button->click();
  };
  // The error reaches the caller instead of being swallowed, and the checks below confirm that
  // neither night was changed.
  EXPECT_THROW(nights.configure_night(blocks[1]), db::CatalogueBusy);
  // Released first, because config_of() needs the catalogue too.
  holder.release();
  for (int64_t b : blocks) EXPECT_EQ(config_of(b), std::nullopt) << b;
  EXPECT_EQ(started.count(), 0);

  // While an assessment runs the dialog does not open.
  HeldRun held;
  page->assess_sessions({blocks[0]});
  held.wait_inside();
  // Another night can still be selected during a run; only configuring is blocked, through the
  // disabled button and in the direct call below.
  nights.select_night(blocks[1]);
  EXPECT_FALSE(nights.review->configuration_button()->isEnabled());
  nights.configure_night(blocks[1]);
  EXPECT_EQ(player.dialogs, 3);  // the three above
  // The held run has to be let go before stop_assessment(), and it has to end before `held` is
  // destroyed, since its hook uses that object.
  held.release();
  nights.stop_assessment();
}

}  // namespace
