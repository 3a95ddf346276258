// Renders one night's timeline with its capture-block cards in both themes to PNG files in the
// build tree (gallery/night-timeline-*.png) for people to look at after a change, and checks that
// no wrapped label is squeezed and the toolkit complains about nothing.

#include <gtest/gtest.h>

#include <QDir>
#include <QVBoxLayout>

#include "ui/nights/session_blocks.hpp"
#include "ui/overview_support.hpp"

using namespace corvane;
using namespace corvane::ui::nights;
using night_summaries::SessionFilter;

namespace {

const QString GALLERY = QStringLiteral(CORVANE_GALLERY_DIR);

using NightGallery = test::KitTest;

// One capture block in the two forms the widgets take. Both halves carry the same session_id, and
// the test files the dossier in a map under the record's id, so two blocks sharing an id would
// leave a single dossier.
struct Block {
  NightSummary record;
  SessionDossier dossier;
};

// The first block is the complete one and its numbers agree: 10800 s over 36 lights is 300 s each,
// and without the 3 excluded lights 33 x 300 gives the 9900 usable seconds.
std::vector<Block> night() {
  Block ready{{.session_id = 1, .project_name = "NGC 7000 North America", .instrument = "ZWO ASI2600MM Pro",
               .lights = 36, .integration_seconds = 10800, .filters = "Ha, OIII",
               .first_captured_at = "2025-01-10T18:40:00+00:00", .last_captured_at = "2025-01-10T21:35:00+00:00",
               .ended_at = "2025-01-10T21:40:00+00:00", .timezone = "Europe/Berlin"},
              {.session_id = 1, .project_name = "NGC 7000 North America", .setup_id = 1, .setup_name = "RC8 mono",
               .setup_color = "#8b6fcf", .site_id = 1, .site_name = "Backyard", .lights = 36,
               .integration_seconds = 10800, .usable_seconds = 9900, .reviewed_lights = 36, .excluded_lights = 3,
               .filters = {SessionFilter{.name = "Ha"}, SessionFilter{.name = "OIII"}}}};
  // A block with no site and no time zone, named with the shared awkward test string. 36 usable of
  // 6000 s is 0.6 percent, a sliver next to the first block's 9900 of 10800.
  Block no_site{{.session_id = 2, .project_name = test::HOSTILE.toStdString(), .instrument = "QHY268M", .lights = 20,
                 .integration_seconds = 6000, .filters = "Ha", .first_captured_at = "2025-01-10T22:10:00+00:00",
                 .ended_at = "2025-01-11T03:50:00+00:00", .filter_override = "Ha"},
                {.session_id = 2, .project_name = test::HOSTILE.toStdString(), .setup_id = 2,
                 .setup_name = "Esprit 100", .setup_color = "#2ca58d", .lights = 20, .integration_seconds = 6000,
                 .usable_seconds = 36, .filters = {SessionFilter{.name = "Ha"}}, .filter_override = "Ha"}};
  // Auxiliary frames alone: no lights, no project, and a dossier with nothing but its id. The
  // block lasts one minute, the shortest stretch the timeline has to draw.
  Block auxiliary{{.session_id = 3, .instrument = "ZWO ASI120MM Mini", .auxiliary_lights = 40,
                   .first_captured_at = "2025-01-11T04:00:00+00:00", .ended_at = "2025-01-11T04:01:00+00:00",
                   .timezone = "Europe/Berlin"},
                  {.session_id = 3}};
  // Lights without a project, setup or filters, starting 5 h 59 min after the auxiliary block
  // ends.
  Block loose{{.session_id = 4, .instrument = "ZWO ASI533MC Pro", .lights = 12, .integration_seconds = 3600,
               .first_captured_at = "2025-01-11T10:00:00+00:00", .ended_at = "2025-01-11T11:50:00+00:00"},
              {.session_id = 4, .lights = 12, .integration_seconds = 3600}};
  return {ready, no_site, auxiliary, loose};
}

TEST_F(NightGallery, TimelineWithCards) {
  QDir().mkpath(GALLERY);
  const Choices setups = {{1, "RC8 mono"}, {2, "Esprit 100"}};
  const Choices sites = {{1, "Backyard"}, {2, "Dark site"}};
  for (const QString& mode : {QStringLiteral("dark"), QStringLiteral("light")}) {
    SCOPED_TRACE(mode.toStdString());
    apply(mode);
    test::WarningCollector warnings;
    QWidget host;
    host.setObjectName(QStringLiteral("dashboardBody"));
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    auto* timeline = new NightCaptureTimeline;
    std::vector<NightSummary> records;
    std::map<int64_t, SessionDossier> dossiers;
    int number = 0;
    for (const Block& block : night()) {
      records.push_back(block.record);
      dossiers[block.record.session_id] = block.dossier;
    }
    timeline->set_records(records, dossiers);
    // The layout is installed on host, so adding a widget makes host its parent; the timeline and
    // the cards are freed with host at the end of each theme's pass.
    column->addWidget(timeline);
    std::vector<SessionBlock*> cards;
    for (const Block& block : night()) {
      ++number;  // the last card is built with the assessment off
      cards.push_back(new SessionBlock(number, block.record, block.dossier, setups, sites, nullptr, number != 4));
      column->addWidget(cards.back());
    }
    cards.front()->set_selected(true);
    host.resize(900, 400);
    host.show();
    test::settle();
    // The height a wrapped label needs depends on its width, so the layout settles at 900 pixels
    // first and the minimum height is read afterwards.
    host.resize(900, host.minimumSizeHint().height());
    test::settle();
    EXPECT_EQ(test::clipped_labels(host), QStringList{});
    EXPECT_EQ(test::complaints(warnings), QStringList{});
    const QString path = GALLERY + "/night-timeline-" + mode + ".png";
    // A failed save ends the test, so the light picture is not tried after a failed dark one.
    ASSERT_TRUE(host.grab().save(path)) << path.toStdString();
  }
}

}  // namespace
