/*
 * Runs the guided tours against a small host widget by clicking the overlay's own buttons, then
 * compares the cut-out rectangles, the sections opened and the marks kept in the settings. The
 * fixture hands the controller two callbacks: one records each section it asks for, the other
 * gives the rectangle of a navigation entry. Anchored buttons supply the remaining targets,
 * measured in host coordinates like the overlay. The two tours keep separate marks, and the
 * "Already done" chips depend on the contents of the test catalogue. Layout changes reach the
 * overlay with a delay, so those tests poll for the result.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>

#include "db/catalogue_fixture.hpp"
#include "db/crud.hpp"
#include "domain/tasks/task_runtime_support.hpp"
#include "platform/settings.hpp"
#include "ui/guide/guide_controller.hpp"
#include "ui/guide/spotlight_overlay.hpp"
#include "ui/kit/states.hpp"
#include "ui/startup_support.hpp"

using namespace corvane;
using ui::guide::GuideController;
using ui::guide::SpotlightOverlay;

namespace {

// A stand-in for the main window: a few anchored controls and a navigation of fixed entries.
class Host : public QWidget {
 public:
  // The layout must be installed before the first add(), which reaches it through layout(). The
  // host offers no anchor for adding a site, so that step has to manage with its navigation entry
  // alone.
  Host() {
    auto* layout = new QVBoxLayout(this);
    import_ = add("toolbar.import");
    setup_ = add("equipment.setup");
    assign_ = add("nights.assign");
    assign_->hide();  // the Sessions workspace lists no night
    thresholds_ = add("settings.thresholds");
    layout->addStretch(1);
    resize(1200, 800);
  }
  // The property is what makes a button an anchor; its text is the same string just for display.
  // The button belongs to the host and is deleted with it.
  QPushButton* add(const char* anchor) {
    auto* button = new QPushButton(QString::fromLatin1(anchor), this);
    button->setProperty(ui::guide::ANCHOR_PROPERTY, QString::fromLatin1(anchor));
    layout()->addWidget(button);
    return button;
  }
  std::optional<QRect> nav(const QString& value) const {
    static const QStringList entries = {"overview", "filters", "sites",  "nights",   "projects",
                                        "backups",  "organise", "safety", "settings", "guide"};
    const auto i = entries.indexOf(value);
    if (i < 0) return std::nullopt;
    // Entries are stacked upwards from y = 700 in steps of 30, each 28 high: with ten entries
    // "overview" starts at 700 - 10 * 30 = 400 and "guide" at 670. An unknown name has no
    // rectangle, which the caller must handle.
    return QRect(0, 700 - static_cast<int>(entries.size() - i) * 30, 200, 28);
  }
  QPushButton* import_;
  QPushButton* setup_;
  QPushButton* assign_;
  QPushButton* thresholds_;
};

class Guide : public test::CatalogueTest {
 protected:
  // The catalogue comes first, then the theme, and the host is shown because the tests check that
  // the overlay on top of it is really visible.
  void SetUp() override {
    test::CatalogueTest::SetUp();
    ui::theme::apply(test::application(), QStringLiteral("dark"));
    host = std::make_unique<Host>();
    host->show();
  }
  void TearDown() override {
    // The host goes before the catalogue is torn down. Controllers are locals of each test and
    // hold a plain pointer to the host, so they are already gone when this runs.
    host.reset();
    test::CatalogueTest::TearDown();
  }
  // Each call builds a new controller on the stored settings, so a second one in the same test
  // behaves like the next start of the program. The callbacks capture the fixture and must not
  // outlive it.
  std::unique_ptr<GuideController> controller(const ui::guide::Tour& tour = ui::guide::INTRO) {
    return std::make_unique<GuideController>(
        host.get(), std::shared_ptr<QSettings>(platform::settings_store()),
        [this](const QString& value) { sections.push_back(value); },
        [this](const QString& value) { return host->nav(value); }, tour);
  }
  // A key that was never written reads as false, so a missing mark and an unset one are the same
  // to the tests.
  bool mark(const char* key) { return platform::settings_store()->value(key, false).toBool(); }
  // Mapping to the host gives the coordinates of the overlay too, since the overlay covers the
  // host's whole rectangle from its origin.
  QRect rect_of(QWidget* widget) { return QRect(widget->mapTo(host.get(), QPoint(0, 0)), widget->size()); }
  // Steps showing "Already done", by key.
  QStringList done_steps(GuideController& guide) {
    QStringList done;
    guide.start();
    for (const auto& step : guide.steps()) {
      // isVisibleTo asks whether the chip would show within the overlay, whatever the state of the
      // window around it.
      if (guide.overlay()->done_chip()->isVisibleTo(guide.overlay())) done << step.key;
      // The last step must not be clicked on, because its button finishes the tour and the overlay
      // would be gone: a tour of 8 steps takes 7 clicks. The stop() after the loop lets the next
      // call begin anew.
      if (guide.index() + 1 < static_cast<int>(guide.steps().size())) guide.overlay()->next_button()->click();
    }
    guide.stop();
    return done;
  }

  std::unique_ptr<Host> host;
  QStringList sections;
};

}  // namespace

TEST_F(Guide, FirstStartOffersTheTourOnceWithItsMarkAlreadySet) {
  auto guide = controller();
  EXPECT_FALSE(guide->offered());
  ASSERT_TRUE(guide->offer_once());
  ASSERT_NE(guide->overlay(), nullptr);
  EXPECT_TRUE(guide->overlay()->isVisible());
  EXPECT_EQ(guide->overlay()->geometry(), host->rect());
  EXPECT_EQ(guide->overlay()->eyebrow_label()->text(), QStringLiteral("STEP 1 OF 8"));
  EXPECT_EQ(guide->overlay()->title_label()->text(), QStringLiteral("Welcome to CORVANE"));
  EXPECT_TRUE(mark("guide/introShown"));  // while step 1 shows
  EXPECT_FALSE(guide->overlay()->back_button()->isEnabled());
  EXPECT_TRUE(guide->overlay()->targets().empty());

  // The next start of the program does not offer it again.
  auto later = controller();
  EXPECT_TRUE(later->offered());
  EXPECT_FALSE(later->offer_once());
  EXPECT_EQ(later->overlay(), nullptr);
}

TEST_F(Guide, StepsOpenTheirSectionsAndCutOutTheirAnchorsInOrder) {
  auto guide = controller();
  guide->start();
  // The guarded pointer becomes null when the overlay is really deleted. The controller's own
  // pointer is cleared at once on Finish, while deletion may need the event loop, hence the wait
  // at the end of the test.
  QPointer<SpotlightOverlay> overlay = guide->overlay();
  guide->overlay()->next_button()->click();  // step 2: import
  EXPECT_EQ(guide->overlay()->targets(), std::vector<QRect>{rect_of(host->import_)});
  guide->overlay()->next_button()->click();  // step 3: setup
  EXPECT_EQ(sections.back(), QStringLiteral("filters"));
  // The order matters: the navigation entry comes first and the button last, as the card is placed
  // against the last one.
  const std::vector<QRect> setup{*host->nav("filters"), rect_of(host->setup_)};
  EXPECT_EQ(guide->overlay()->targets(), setup);
  // The card is placed against the last anchor, the "Add setup…" button.
  EXPECT_EQ(guide->overlay()->card()->pos(),
            SpotlightOverlay::place(host->rect(), guide->overlay()->card()->size(), {setup}));
  guide->overlay()->next_button()->click();  // step 4: site (no "Add site…" on this host)
  guide->overlay()->next_button()->click();  // step 5: the hidden assignment button is skipped
  EXPECT_EQ(guide->overlay()->targets(), std::vector<QRect>{*host->nav("nights")});
  guide->overlay()->next_button()->click();
  guide->overlay()->next_button()->click();  // step 7: three entries, the card against "safety"
  const std::vector<QRect> protect{*host->nav("backups"), *host->nav("organise"), *host->nav("safety")};
  EXPECT_EQ(guide->overlay()->targets(), protect);
  guide->overlay()->back_button()->click();  // back opens that step's section again
  EXPECT_EQ(sections.back(), QStringLiteral("projects"));
  guide->overlay()->next_button()->click();
  guide->overlay()->next_button()->click();  // step 8
  EXPECT_EQ(guide->overlay()->next_button()->text(), QStringLiteral("Finish"));
  // Ten step views open eight sections. Steps 1 and 2 account for a single "overview" between them
  // and step 8 adds nothing, while going back to step 6 and forward again repeats "projects" and
  // "backups".
  EXPECT_EQ(sections, QStringList({"overview", "filters", "sites", "nights", "projects", "backups", "projects",
                                   "backups"}));
  guide->overlay()->next_button()->click();  // Finish closes the tour
  EXPECT_EQ(guide->overlay(), nullptr);
  EXPECT_TRUE(test::wait_until([&] { return overlay.isNull(); }));
  EXPECT_TRUE(mark("guide/introShown"));
}

TEST_F(Guide, EscapeEndsTheTourAndAnotherStartBeginsAtStepOneWithOneOverlay) {
  auto guide = controller();
  guide->start();
  // Kept only to compare addresses: a restart must go back to step 1 on the same overlay and not
  // stack a second one on the host.
  SpotlightOverlay* first = guide->overlay();
  guide->overlay()->next_button()->click();
  guide->start();  // restarting while it shows reuses the overlay
  EXPECT_EQ(guide->overlay(), first);
  EXPECT_EQ(guide->index(), 0);
  EXPECT_EQ(host->findChildren<SpotlightOverlay*>().size(), 1);
  guide->overlay()->next_button()->click();
  guide->overlay()->next_button()->click();
  EXPECT_FALSE(mark("guide/introShown"));  // opened by hand: marked when it ends
  // Leaving early counts as having seen the tour: the mark is set although only step 3 was
  // reached. The mark blocks further offers but not start(), as the next lines show.
  QTest::keyClick(guide->overlay(), Qt::Key_Escape);
  EXPECT_EQ(guide->overlay(), nullptr);
  EXPECT_TRUE(mark("guide/introShown"));
  guide->start();
  EXPECT_EQ(guide->index(), 0);
  EXPECT_EQ(guide->overlay()->eyebrow_label()->text(), QStringLiteral("STEP 1 OF 8"));
}

TEST_F(Guide, AlreadyDoneFollowsTheOnboardingCounts) {
  auto guide = controller();
  // One controller serves the whole test while the catalogue changes under it, so the chips have
  // to follow the present contents and not those at its construction.
  EXPECT_TRUE(done_steps(*guide).isEmpty());  // empty catalogue
  add_frames(2);                              // frames and a project, no setup, no site, no session
  EXPECT_EQ(done_steps(*guide), QStringList({"import", "assign", "projects"}));
  // Adding one setup turns on just the "setup" step. It appears second because done_steps collects
  // keys in tour order.
  db::session_scope([](db::Session& s) {
    db::EquipmentSetup rig{.name = "Rig", .camera_name = "Camera", .telescope_name = "Scope"};
    db::insert(s, rig);
  });
  EXPECT_EQ(done_steps(*guide), QStringList({"import", "setup", "assign", "projects"}));

  // Without a catalogue no step is done and the tour still runs.
  engine.reset();
  db::reset();
  EXPECT_TRUE(done_steps(*guide).isEmpty());
}

TEST_F(Guide, TalixTourOpensSettingsAndPointsAtTheThresholds) {
  auto guide = controller(ui::guide::TOUR);
  // Offering this tour sets its own mark and leaves the introduction's alone, so having seen one
  // does not hold back the other.
  EXPECT_TRUE(guide->offer_once());
  EXPECT_TRUE(mark("guide/talixShown"));
  EXPECT_FALSE(mark("guide/introShown"));
  EXPECT_EQ(guide->overlay()->eyebrow_label()->text(), QStringLiteral("STEP 1 OF 6"));
  guide->overlay()->next_button()->click();
  EXPECT_EQ(sections.back(), QStringLiteral("settings"));
  EXPECT_EQ(guide->overlay()->targets(), std::vector<QRect>{rect_of(host->thresholds_)});
  EXPECT_FALSE(guide->overlay()->done_chip()->isVisibleTo(guide->overlay()));
}

TEST_F(Guide, MovedAnchorsAreFollowedAfterLateLayoutPasses) {
  auto guide = controller();
  guide->start();
  guide->overlay()->next_button()->click();  // step 2 points at the import button
  host->import_->setMinimumHeight(120);      // a late layout pass moves and grows it
  // Activating the layout applies the new height at once, so the button has moved before the
  // overlay is told of it.
  host->layout()->activate();
  EXPECT_TRUE(test::wait_until([&] {
    // The height check keeps the wait from succeeding on the old geometry, where highlight and
    // button could still agree.
    return guide->overlay()->targets() == std::vector<QRect>{rect_of(host->import_)} &&
           rect_of(host->import_).height() >= 120;
  }));
}

// The highlight follows the window: a resize, and a relayout that moves the anchor later on.
TEST_F(Guide, TheHighlightFollowsAResizeAndALaterRelayout) {
  auto guide = controller();
  guide->start();
  guide->overlay()->next_button()->click();  // step 2 points at the import button
  ASSERT_TRUE(test::wait_until([&] { return guide->overlay()->targets() == std::vector<QRect>{rect_of(host->import_)}; }));
  const QRect before = rect_of(host->import_);

  host->resize(700, 500);
  // The button must really have changed with the window; otherwise the wait below would pass with
  // a highlight that never moved.
  ASSERT_NE(rect_of(host->import_), before);
  EXPECT_TRUE(test::wait_until([&] {
    return guide->overlay()->size() == host->size() &&
           guide->overlay()->targets() == std::vector<QRect>{rect_of(host->import_)};
  }));

  // The banner goes in at the top and pushes the import button down by at least its own 90 pixels.
  // The layout is not activated by hand this time, so the move comes from a later pass of the
  // event loop, with no resize of the window.
  auto* banner = new QLabel(QStringLiteral("a notice above everything"), host.get());
  banner->setMinimumHeight(90);
  static_cast<QVBoxLayout*>(host->layout())->insertWidget(0, banner);
  // The highlight's place before that pass is kept, because until the button moves the two still
  // match and the second condition alone would be true too early.
  const QRect moved_from = guide->overlay()->targets().front();
  EXPECT_TRUE(test::wait_until([&] {
    return rect_of(host->import_) != moved_from &&
           guide->overlay()->targets() == std::vector<QRect>{rect_of(host->import_)};
  }));
}
