// The capture blocks of a night: positions on the noon-to-noon axis in each block's own zone,
// bars, times and colours; the card's texts, fact panels, buttons and choosers; a silent
// refresh; and what the timeline and the card's style hooks paint.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "ui/nights/session_blocks.hpp"
#include "ui/overview_support.hpp"
#include "ui/theme/palette.hpp"

using namespace corvane;
using namespace corvane::ui::nights;
using night_summaries::SessionFilter;

namespace {

using CardTest = test::KitTest;

// Expected in place of a time that cannot be read. The span separator is the same character, so a
// block with neither time shows three dashes in a row.
const QString DASH = QStringLiteral("\u2013");

// A block captured 20:30–02:10 UTC (21:30–03:10 in Berlin in winter) with two science lights.
NightSummary record(std::optional<std::string> zone = std::nullopt) {
  // Returns a fresh value that a test may alter freely. The last capture lies five minutes before
  // the end, so a test can tell which of the two closed the span. Without a zone the block is read
  // on UTC.
  return NightSummary{.session_id = 41,
                      .night = "2025-01-10",
                      .project_name = "M 31",
                      .instrument = "ASI2600MM",
                      .lights = 2,
                      .integration_seconds = 7200,
                      .filters = "Ha, OIII",
                      .first_captured_at = "2025-01-10T20:30:00+00:00",
                      .last_captured_at = "2025-01-11T02:05:00+00:00",
                      .ended_at = "2025-01-11T02:10:00+00:00",
                      .timezone = std::move(zone)};
}

// The fully assigned counterpart of record(), with the same session id 41. Setup 5 and site 9 are
// the first entries of SETUPS and SITES, and 7170 usable of 7200 seconds is 99.58%, which rounds
// to 100.
SessionDossier dossier() {
  return SessionDossier{.session_id = 41,
                        .project_name = "M 31",
                        .setup_id = 5,
                        .setup_name = "Rig",
                        .setup_color = "#aa3377",
                        .site_id = 9,
                        .site_name = "Home",
                        .lights = 2,
                        .integration_seconds = 7200,
                        .usable_seconds = 7170,
                        .reviewed_lights = 3,
                        .excluded_lights = 1,
                        .filters = {SessionFilter{.name = "Ha"}, SessionFilter{.name = "OIII"}}};
}

// Keeps session id 41 from record(), so a test that lists both kinds together has to give one of
// them another id.
NightSummary auxiliary() {
  NightSummary r = record();
  r.project_name.reset();
  r.lights = 0;
  r.auxiliary_lights = 4;
  return r;
}

// The choosers put "Not assigned" ahead of these, so Rig is at index 1 and id 6 at index 2. The
// hostile name has to come through as literal text.
const Choices SETUPS = {{5, "Rig"}, {6, test::HOSTILE}};
const Choices SITES = {{9, "Home"}, {10, "Dark site"}};

QStringList items(const QComboBox& box) {
  QStringList out;
  for (int i = 0; i < box.count(); ++i) out << box.itemText(i);
  return out;
}

// A position is the local clock time minus noon, wrapped into one day: 20:30 UTC is 21:30 in
// Berlin in January, 9.5 hours after noon or 34200 s, but 22:30 in July, or 37800 s. Fractions of
// a second are dropped, an unknown or empty zone falls back to UTC, and an unreadable or absent
// stamp gives no position.
TEST(NightAxis, PositionsCountSecondsFromLocalNoonOnTheBlocksOwnClock) {
  const struct {
    std::optional<std::string> stamp;
    std::optional<std::string> zone;
    std::optional<int> expected;
  } cases[] = {
      {"2025-01-10T12:00:00+00:00", std::nullopt, 0},
      {"2025-01-10T00:00:00+00:00", std::nullopt, 43200},
      {"2025-01-10T11:59:59+00:00", std::nullopt, 86399},
      {"2025-01-10T12:00:00.900+00:00", std::nullopt, 0},
      {"2025-01-10T20:30:00+00:00", "Europe/Berlin", 34200},
      {"2025-07-10T20:30:00+00:00", "Europe/Berlin", 37800},
      {"2025-01-10T20:30:00", "Europe/Berlin", 34200},  // no offset: UTC
      {"2025-01-10T21:30:00+01:00", std::nullopt, 30600},
      {"2025-01-10T20:30:00+00:00", "Not/A_Zone", 30600},
      {"2025-01-10T20:30:00+00:00", "", 30600},
      {"yesterday evening", "Europe/Berlin", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  // The trace names the stamp and zone, since a failure in the loop would otherwise not tell which
  // case it came from.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stamp.value_or("none") + " in " + c.zone.value_or("none"));
    EXPECT_EQ(night_position(c.stamp, c.zone), c.expected);
  }
}

TEST(NightAxis, BarsClampIntoTheNightKeepAMinimumAndStopAtTheAxisEnd) {
  // The plot starts at x = 62 and is 78 px narrower than the widget, leaving 16 px on the right.
  // At 960 px one hour is 40 px and 90 seconds are one pixel.
  const double w = 960;  // a 1038 px wide timeline
  EXPECT_EQ(plot_width(1038), w);
  // 40 - 78 would be negative, so the width is held at 1 and stays usable as a scale.
  EXPECT_EQ(plot_width(40), 1);
  // The height is 58 px plus 30 for each row: 58 + 3 * 30 = 148.
  EXPECT_EQ(timeline_height(3), 148);
  EXPECT_EQ(timeline_height(0), 58);

  const std::optional<Span> night = block_span(record("Europe/Berlin"));
  ASSERT_TRUE(night);
  // The start, 21:30, is 9.5 hours after noon; the end, 03:10, is 15 h 10 min after it, which is
  // 54600 s or about 15.17 hours.
  EXPECT_DOUBLE_EQ(night->start / 86400.0, 9.5 / 24);
  EXPECT_NEAR(night->end / 86400.0 * 24, 15.17, 0.005);
  const QRectF bar = bar_rect(*night, w, 42);
  EXPECT_DOUBLE_EQ(bar.left(), 62 + w * 9.5 / 24);
  EXPECT_DOUBLE_EQ(bar.right(), 62 + w * 54600 / 86400);
  EXPECT_EQ(bar.top(), 42);
  EXPECT_EQ(bar.height(), 12);

  // A block across the next noon runs on to the axis end (its last hour of this night) rather
  // than shrinking to a sliver at its start.
  NightSummary noon = record("Europe/Berlin");
  noon.first_captured_at = "2025-01-10T10:00:00+00:00";  // 11:00 local
  noon.ended_at = "2025-01-10T12:00:00+00:00";           // 13:00 local, after the next noon
  const std::optional<Span> crossing = block_span(noon);
  // 11:00 is 23 hours after the previous noon, so 82800. The end at 13:00 would wrap to 3600,
  // ahead of the start, and is therefore held at 86400.
  EXPECT_EQ(crossing, (Span{82800, 86400}));
  const QRectF noon_bar = bar_rect(*crossing, w, 42);
  EXPECT_DOUBLE_EQ(noon_bar.left(), 62 + w * 23 / 24);
  EXPECT_DOUBLE_EQ(noon_bar.right(), 62 + w);
  // Only the bar is cut at noon; the written times keep the real end.
  EXPECT_EQ(clock_span(noon), QStringLiteral("11:00–13:00"));

  // A block that ran for days fills the night from its start, not the span of its clock times.
  NightSummary days = record();
  // By clock time alone, 20:00 to 21:00 would look like one hour. The dates put 49 hours between
  // the stamps, so the span runs from 28800 to the axis end.
  days.first_captured_at = "2025-01-10T20:00:00+00:00";
  days.ended_at = "2025-01-12T21:00:00+00:00";
  EXPECT_EQ(block_span(days), (Span{28800, 86400}));

  // At 90 seconds a pixel, a minute is about 0.67 px wide, too thin to see or point at without the
  // minimum.
  EXPECT_DOUBLE_EQ(bar_rect({1000, 1060}, w, 42).width(), TIMELINE_MIN_BAR);  // one minute
  // The last seconds before noon still get a whole bar, ending at the axis end.
  const QRectF cut = bar_rect({86380, 86399}, w, 42);
  EXPECT_DOUBLE_EQ(cut.right(), 62 + w);
  EXPECT_DOUBLE_EQ(cut.width(), TIMELINE_MIN_BAR);
  // Even a span of no length at the very end of the axis gets the minimum width.
  EXPECT_DOUBLE_EQ(bar_rect({86400, 86400}, w, 42).width(), TIMELINE_MIN_BAR);

  // A block without an end time falls back to its last capture. Nothing replaces a missing start,
  // so such a block has no span, and callers must test the optional before using it.
  NightSummary without_end = record();
  without_end.ended_at.reset();
  EXPECT_EQ(block_span(without_end)->end, night_position(without_end.last_captured_at, std::nullopt));
  NightSummary without_start = record();
  without_start.first_captured_at.reset();
  EXPECT_EQ(block_span(without_start), std::nullopt);
}

TEST(NightAxis, TimesAreWrittenOnlyWithRoomAfterTheBar) {
  const double w = 960;
  // The bar ends 72 px before the axis end, just enough for a 6 px gap and a 66 px box. The box is
  // 20 px high around the bar's middle at y = 48. One pixel more of bar leaves 71, and no times
  // are written.
  const QRectF roomy(62 + w - 100, 42, 28, 12);  // 72 px left after it
  ASSERT_TRUE(times_box(roomy, w));
  EXPECT_EQ(*times_box(roomy, w), QRectF(62 + w - 66, 38, 66, 20));
  EXPECT_FALSE(times_box(QRectF(62 + w - 100, 42, 29, 12), w));
}

// The duration comes from the full stamps rather than the clipped bar: 20:00 on the 10th to 03:10
// on the 12th is 31 h 10 min, though the axis holds only 24 hours. The clock times are shifted to
// the zone, the length is not.
TEST(NightAxis, ABarsTooltipGivesItsWholeRangeWithDates) {
  NightSummary days = record("Europe/Berlin");
  days.first_captured_at = "2025-01-10T20:00:00+00:00";
  days.ended_at = "2025-01-12T03:10:00+00:00";
  EXPECT_EQ(span_tooltip(days), QStringLiteral("M 31\n2025-01-10 21:00 – 2025-01-12 04:10 local time\n31 h 10 min"));
  EXPECT_EQ(span_tooltip(record()), QStringLiteral("M 31\n2025-01-10 20:30 – 2025-01-11 02:10 UTC\n5 h 40 min"));

  NightCaptureTimeline timeline;
  timeline.resize(1038, timeline_height(2));
  // This record keeps its row but has no start and so no bar, which leaves nothing to point at
  // there.
  NightSummary none = record();
  none.first_captured_at.reset();
  timeline.set_records({days, none}, {});
  const double w = plot_width(1038);
  // On the first bar (it reaches the axis end), beside it, and on the row without times.
  EXPECT_EQ(timeline.tooltip_at(QPoint(static_cast<int>(62 + w - 2), 48)), span_tooltip(days));
  EXPECT_TRUE(timeline.tooltip_at(QPoint(70, 48)).isEmpty());
  EXPECT_TRUE(timeline.tooltip_at(QPoint(static_cast<int>(62 + w / 2), 78)).isEmpty());
}

// The cases settle in order: an auxiliary block is muted even without a dossier; then a missing
// dossier, site or target gives the danger tone; only a fully assigned block gets its setup's
// colour, or the accent when that is absent or not a plain colour. The target is read from the
// dossier, since record() still names one in the no_target case.
TEST(NightAxis, BarColoursFollowPurposeAssignmentsAndTheSetupsColour) {
  const SessionDossier ready = dossier();
  SessionDossier no_site = ready;
  no_site.site_id.reset();
  SessionDossier no_target = ready;
  no_target.project_name.reset();
  SessionDossier plain = ready;
  plain.setup_color.reset();
  SessionDossier odd = ready;
  // Text that starts with a colour name but carries more must not pass as a colour.
  odd.setup_color = "red; background: url(x)";
  EXPECT_EQ(bar_tone(auxiliary(), nullptr), BarTone::MUTED);
  EXPECT_EQ(bar_tone(record(), nullptr), BarTone::DANGER);
  EXPECT_EQ(bar_tone(record(), &no_site), BarTone::DANGER);
  EXPECT_EQ(bar_tone(record(), &no_target), BarTone::DANGER);
  EXPECT_EQ(bar_tone(record(), &ready), BarTone::SETUP);
  EXPECT_EQ(bar_tone(record(), &plain), BarTone::ACCENT);
  EXPECT_EQ(bar_tone(record(), &odd), BarTone::ACCENT);
  EXPECT_EQ(setup_colour(ready), QColor("#aa3377"));
}

TEST_F(CardTest, CardTextsNameTargetFiltersTimesAndWhatIsMissing) {
  const NightSummary berlin = record("Europe/Berlin");
  EXPECT_EQ(target_text(berlin), QStringLiteral("M 31"));
  EXPECT_EQ(target_text(auxiliary()), QStringLiteral("Auxiliary exposures"));
  NightSummary loose = record();
  loose.project_name.reset();
  EXPECT_EQ(target_text(loose), QStringLiteral("Unassigned"));

  EXPECT_EQ(metadata_text(berlin), QStringLiteral("ASI2600MM · Ha, OIII"));
  NightSummary by_hand = record();
  // An empty instrument takes its separator with it, so the text starts directly with the filter.
  by_hand.instrument = "";
  by_hand.filters = "Ha";
  by_hand.filter_override = "Ha";
  EXPECT_EQ(metadata_text(by_hand), QStringLiteral("Ha (set by hand)"));
  by_hand.filters = "";
  by_hand.filter_override.reset();
  EXPECT_EQ(metadata_text(by_hand), QStringLiteral("No filter data"));

  EXPECT_EQ(time_text(berlin), QStringLiteral("21:30–03:10 local time"));
  EXPECT_EQ(time_text(record()), QStringLiteral("20:30–02:10 UTC"));
  EXPECT_EQ(time_text(record("Not/A_Zone")), QStringLiteral("20:30–02:10 UTC"));
  // With an unreadable end and no last capture to fall back on, both sides of the span become
  // dashes.
  NightSummary timeless = record();
  timeless.first_captured_at.reset();
  timeless.ended_at = "garbage";
  timeless.last_captured_at.reset();
  EXPECT_EQ(time_text(timeless), DASH + "–" + DASH + " UTC");

  // The same dossier loses its assignments step by step. The site goes first, yet the text lists
  // target, setup, site, so the wording follows a fixed order. An auxiliary block needs none of
  // them and counts as complete with all three gone.
  SessionDossier missing = dossier();
  EXPECT_EQ(status_text(berlin, missing), QStringLiteral("Ready"));
  EXPECT_TRUE(is_complete(berlin, missing));
  missing.site_id.reset();
  EXPECT_EQ(status_text(berlin, missing), QStringLiteral("Missing: site"));
  EXPECT_FALSE(is_complete(berlin, missing));
  missing.project_name.reset();
  missing.setup_id.reset();
  EXPECT_EQ(status_text(berlin, missing), QStringLiteral("Missing: target, setup, site"));
  EXPECT_EQ(status_text(auxiliary(), missing), QStringLiteral("Auxiliary"));
  EXPECT_TRUE(is_complete(auxiliary(), missing));
}

TEST_F(CardTest, FactPanelsWordAssignmentsCaptureAndQuality) {
  SessionDossier d = dossier();
  EXPECT_EQ(assignments_value(d), QStringLiteral("Rig\nHome"));
  EXPECT_EQ(capture_value(d), QStringLiteral("2 lights · 2 h 00 min\nHa, OIII"));
  // The share is usable over integration time, rounded half to even: 36 of 7200 s is 0.5% and
  // gives 0, while 7170 gives 100. No integration time at all gives 0% instead of dividing by
  // zero.
  const struct {
    double integration;
    double usable;
    const char* expected;
  } quality[] = {
      {7200, 7170, "100% usable · 3 reviewed\n1 excluded"},
      {7200, 36, "0% usable · 3 reviewed\n1 excluded"},
      {7200, 108, "2% usable · 3 reviewed\n1 excluded"},  // 1.5 rounds to the even 2
      {0, 0, "0% usable · 3 reviewed\n1 excluded"},
  };
  for (const auto& c : quality) {
    d.integration_seconds = c.integration;
    d.usable_seconds = c.usable;
    EXPECT_EQ(quality_value(d), QString::fromUtf8(c.expected));
  }

  // A filter set by hand is shown beside what the header said, "none" when the header has no
  // filter. A single light takes the singular.
  SessionDossier bare = dossier();
  bare.setup_name.reset();
  bare.site_name.reset();
  bare.lights = 1;
  bare.filters = {SessionFilter{.name = "Ha"}};
  bare.filter_override = "Ha";
  EXPECT_EQ(assignments_value(bare), QStringLiteral("No setup\nNo site"));
  EXPECT_EQ(capture_value(bare), QStringLiteral("1 light · 2 h 00 min\nHa (set by hand; header: none)"));
  bare.header_filter = "L";
  bare.filters.clear();
  // section() drops the first line, leaving the filter line to compare alone.
  EXPECT_EQ(capture_value(bare).section('\n', 1), QStringLiteral("No filter data (set by hand; header: L)"));
}

TEST_F(CardTest, AnAuxiliaryCardOffersToTreatItAsProjectExposures) {
  // The dossier holds nothing but the id, which would read as three missing assignments on a
  // project block; here the card is still complete.
  SessionBlock card(2, auxiliary(), SessionDossier{.session_id = 41}, SETUPS, SITES);
  EXPECT_EQ(card.eyebrow()->text(), QStringLiteral("CAPTURE BLOCK 2"));
  EXPECT_EQ(card.target_label()->text(), QStringLiteral("Auxiliary exposures"));
  EXPECT_EQ(card.status_label()->text(), QStringLiteral("Auxiliary"));
  EXPECT_TRUE(card.complete());
  EXPECT_TRUE(card.status_label()->property("complete").toBool());
  EXPECT_FALSE(card.target_button()->isVisibleTo(&card));
  EXPECT_TRUE(card.purpose_button()->isVisibleTo(&card));
  EXPECT_EQ(card.purpose_button()->text(), QStringLiteral("Treat as project exposures"));
  // The signal carries the session id, so a receiver can tell which block asked without holding on
  // to the card.
  QSignalSpy purpose(&card, &SessionBlock::purpose_requested);
  card.purpose_button()->click();
  ASSERT_EQ(purpose.count(), 1);
  EXPECT_EQ(purpose.at(0).at(0).toLongLong(), 41);
}

TEST_F(CardTest, AnUnassignedCardAsksForItsTargetAndChoosersShowTheStoredIds) {
  NightSummary loose = record();
  loose.project_name.reset();
  // Id 77 matches no choice, so the chooser rests on "Not assigned". The status still names only
  // the target as missing, because it looks at whether an id is stored and not at the list.
  SessionDossier d{.session_id = 41, .setup_id = 6, .site_id = 77};  // a site not among the choices
  SessionBlock card(1, loose, d, SETUPS, SITES, nullptr, false);
  EXPECT_EQ(card.status_label()->text(), QStringLiteral("Missing: target"));
  EXPECT_FALSE(card.complete());
  EXPECT_TRUE(card.target_button()->isVisibleTo(&card));
  EXPECT_EQ(card.purpose_button()->text(), QStringLiteral("Treat as auxiliary"));
  EXPECT_EQ(items(*card.setup_chooser()), (QStringList{"Not assigned", "Rig", test::HOSTILE}));
  EXPECT_EQ(card.setup_chooser()->currentText(), test::HOSTILE);
  EXPECT_EQ(card.site_chooser()->currentText(), QStringLiteral("Not assigned"));
  // The final false in the constructor leaves out the quality panel: panel_value() then returns
  // null for it, and two panels remain instead of three.
  EXPECT_EQ(card.panel_value("quality"), nullptr);
  ASSERT_NE(card.panel_value("assignments"), nullptr);
  EXPECT_NE(card.panel_value("capture"), nullptr);
  EXPECT_EQ(card.findChildren<QFrame*>(QStringLiteral("sessionDossierPanel")).size(), 2);

  // The button lies on the card, but its click must not also count as a press on the card.
  QSignalSpy target(&card, &SessionBlock::target_requested);
  QSignalSpy activated(&card, &SessionBlock::activated);
  card.target_button()->click();
  EXPECT_EQ(target.count(), 1);
  EXPECT_EQ(activated.count(), 0);
}

TEST_F(CardTest, ChoosersReportThePersonsChoiceAndRefreshMovesThemSilently) {
  // Refreshing updates an existing card in place, so the choosers, labels and signal spies used
  // below stay the same objects throughout.
  SessionBlock card(1, record(), dossier(), SETUPS, SITES);
  QSignalSpy setups(&card, &SessionBlock::setup_changed);
  QSignalSpy sites(&card, &SessionBlock::site_changed);
  EXPECT_EQ(card.setup_chooser()->currentText(), QStringLiteral("Rig"));
  EXPECT_EQ(card.panel_value("quality")->text(), QStringLiteral("100% usable · 3 reviewed\n1 excluded"));

  // Index 2 is the hostile setup with id 6. Index 0, "Not assigned", is reported as an empty
  // optional, so a receiver can tell clearing from choosing.
  card.setup_chooser()->setCurrentIndex(2);
  ASSERT_EQ(setups.count(), 1);
  EXPECT_EQ(setups.at(0).at(0).toLongLong(), 41);
  EXPECT_EQ(setups.at(0).at(1).value<std::optional<qint64>>(), std::optional<qint64>(6));
  card.site_chooser()->setCurrentIndex(0);
  ASSERT_EQ(sites.count(), 1);
  EXPECT_EQ(sites.at(0).at(1).value<std::optional<qint64>>(), std::nullopt);

  // The refreshed dossier agrees with the choices just made, so the choosers stay at 2 and 0 and
  // neither signal is sent again.
  SessionDossier moved = dossier();
  moved.setup_id = 6;
  moved.setup_name = test::HOSTILE.toStdString();
  moved.site_id.reset();
  moved.site_name.reset();
  card.refresh(record(), moved);
  EXPECT_EQ(setups.count(), 1);
  EXPECT_EQ(sites.count(), 1);
  EXPECT_EQ(card.setup_chooser()->currentIndex(), 2);
  EXPECT_EQ(card.site_chooser()->currentIndex(), 0);
  EXPECT_EQ(card.status_label()->text(), QStringLiteral("Missing: site"));
  EXPECT_FALSE(card.complete());
  EXPECT_EQ(card.panel_value("assignments")->text(), test::HOSTILE + QStringLiteral("\nNo site"));
  // Plain text format keeps markup in a setup's name from being interpreted by the label.
  EXPECT_EQ(card.panel_value("assignments")->textFormat(), Qt::PlainText);
  // refresh() takes no block number, so the one given at construction has to survive it.
  EXPECT_EQ(card.eyebrow()->text(), QStringLiteral("CAPTURE BLOCK 1"));

  // Once a Berlin site is assigned the same block is read on local time.
  NightSummary placed = record("Europe/Berlin");
  card.refresh(placed, dossier());
  EXPECT_EQ(card.time_label()->text(), QStringLiteral("21:30–03:10 local time"));
  EXPECT_TRUE(card.complete());
}

TEST_F(CardTest, APressOnTheCardActivatesIt) {
  SessionBlock card(1, record(), dossier(), SETUPS, SITES);
  // The card is never shown, so it needs a size by hand for the clicked points to lie within it.
  card.resize(720, card.sizeHint().height());
  QSignalSpy activated(&card, &SessionBlock::activated);
  // A press on the label has to reach the card behind it. Together with the left click on the card
  // itself that makes two activations; the right click adds none.
  QTest::mouseClick(card.target_label(), Qt::LeftButton);
  QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(4, 4));
  QTest::mouseClick(&card, Qt::RightButton, {}, QPoint(4, 4));
  ASSERT_EQ(activated.count(), 2);
  EXPECT_EQ(activated.at(0).at(0).toLongLong(), 41);
}

// Renders the widget anew on each call, so the colour reflects its state at that moment. The point
// is used directly as an image coordinate, which holds at a device pixel ratio of 1.
QColor pixel(QWidget& widget, QPoint at) { return QColor(widget.grab().toImage().pixel(at)); }

TEST_F(CardTest, StyleHooksPaintTheMissingBorderAndTheSelection) {
  NightSummary r = record();
  SessionDossier no_site = dossier();
  no_site.site_id.reset();
  SessionBlock card(1, r, no_site, SETUPS, SITES);
  card.resize(720, card.sizeHint().height());
  card.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
  // Sampled halfway down the left edge, clear of the corners, where the missing-assignment border
  // is painted.
  const int middle = card.height() / 2;
  EXPECT_EQ(pixel(card, {1, middle}), ui::theme::DANGER);
  // Assigning the site must repaint the border without rebuilding the card.
  card.refresh(r, dossier());
  EXPECT_NE(pixel(card, {1, middle}), ui::theme::DANGER);
  card.set_selected(true);
  EXPECT_TRUE(card.property("selected").toBool());
  // The selection is read on the top edge instead, at the middle of the outermost pixel row.
  EXPECT_EQ(pixel(card, {card.width() / 2, 0}), ui::theme::ACCENT);
}

TEST_F(CardTest, TheTimelineGrowsWithItsBlocksAndPaintsEachOnItsOwnClock) {
  NightCaptureTimeline timeline;
  EXPECT_EQ(timeline.minimumWidth(), 420);
  EXPECT_EQ(timeline.property("component").toString(), QStringLiteral("night-capture-timeline"));
  timeline.resize(1038, 58);
  NightSummary utc = record();
  NightSummary aux = auxiliary();
  aux.session_id = 42;
  NightSummary open = record();
  open.session_id = 43;
  // Only session 41 has a dossier. The three ids must differ, or the other two rows would find
  // that dossier as well.
  timeline.set_records({utc, aux, open}, {{41, dossier()}});
  EXPECT_EQ(timeline.height(), 148);
  const double w = plot_width(timeline.width());
  const QImage image = timeline.grab().toImage();
  // Computes the bar with the timeline's own geometry and samples its centre. Dereferencing the
  // span is valid because all three records have a start.
  const auto bar_colour = [&](int row, const NightSummary& r) {
    const QRectF bar = bar_rect(*block_span(r), w, 42 + 30 * row);
    return QColor(image.pixel(bar.center().toPoint()));
  };
  EXPECT_EQ(bar_colour(0, utc), QColor("#aa3377"));
  EXPECT_EQ(bar_colour(1, aux), ui::theme::TEXT_MUTED);
  EXPECT_EQ(bar_colour(2, open), ui::theme::DANGER);  // no dossier

  // Without a site the block sits on UTC; a Berlin site moves it an hour later on the axis.
  const double utc_left = bar_rect(*block_span(utc), w, 42).left();
  const double berlin_left = bar_rect(*block_span(record("Europe/Berlin")), w, 42).left();
  EXPECT_DOUBLE_EQ(berlin_left - utc_left, w / 24);

  // An emptied timeline shrinks back to its bare 58 px instead of keeping the height of its former
  // rows.
  timeline.set_records({}, {});
  EXPECT_EQ(timeline.height(), 58);
}

}  // namespace
