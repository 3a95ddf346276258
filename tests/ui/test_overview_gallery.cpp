// Renders the Overview page empty and filled in both themes to PNG files in the build tree
// (gallery/overview-*.png) for people to look at after a change, and checks what a machine can:
// no wrapped label is squeezed and the toolkit complains about nothing.

#include <gtest/gtest.h>

#include <QDir>
#include <QComboBox>
#include <QScrollArea>
#include <QVBoxLayout>

#include "generated_archive.hpp"
#include "ui/overview/activity_heatmap.hpp"
#include "ui/overview/dashboard_page.hpp"
#include "ui/overview_support.hpp"
#include "ui/theme_support.hpp"

using namespace corvane;
using namespace corvane::ui::overview;

namespace {

const QString GALLERY = QStringLiteral(CORVANE_GALLERY_DIR);

class OverviewGallery : public test::OverviewTest {
 protected:
  void render_both(const QString& name) {
    QDir().mkpath(GALLERY);
    for (const QString& mode : {QStringLiteral("dark"), QStringLiteral("light")}) {
      SCOPED_TRACE(mode.toStdString());
      apply(mode);
      test::WarningCollector warnings;
      DashboardPage page(nullptr, engine);
      page.set_talix_enabled(true);
      page.resize(1280, 1400);
      page.reload();
      page.show();
      test::settle();
      auto* body = page.findChild<QWidget*>(QStringLiteral("dashboardBody"));
      ASSERT_NE(body, nullptr);
      // The whole page in one picture: as tall as its content wants at this width.
      page.resize(1280, body->minimumSizeHint().height() + 4);
      test::settle();
      EXPECT_EQ(test::clipped_labels(page), QStringList{});
      EXPECT_EQ(test::complaints(warnings), QStringList{});
      const QString path = GALLERY + "/overview-" + name + "-" + mode + ".png";
      ASSERT_TRUE(page.grab().save(path)) << path.toStdString();
    }
  }
};

TEST_F(OverviewGallery, Empty) { render_both(QStringLiteral("empty")); }

// The calendar as the Sessions page builds it, in the modes the Overview does not start in.
TEST_F(OverviewGallery, CalendarModes) {
  const bench::ArchiveShape shape{.frames = 1200, .blocks = 400, .projects = 30, .first_night = "2025-02-02"};
  edit([&](db::Session& s) { bench::fill_archive(s, shape); });
  const std::vector<activity::SessionActivity> nights =
      edit([](db::Session& s) { return activity::session_activity(s); });
  QDir().mkpath(GALLERY);
  for (const QString& mode : {QStringLiteral("dark"), QStringLiteral("light")}) {
    SCOPED_TRACE(mode.toStdString());
    apply(mode);
    test::WarningCollector warnings;
    QWidget host;
    host.setObjectName(QStringLiteral("dashboardBody"));
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    for (int index = 0; index < 3; ++index) {
      auto* card = new YearHeatmap(QStringLiteral("Observing nights"),
                                   QStringLiteral("Pick a night to open its capture blocks."), nullptr, true);
      card->set_records(nights);
      card->mode_selector()->setCurrentIndex(index == 0 ? 0 : index + 1);
      column->addWidget(card);
    }
    host.resize(1100, 400);
    host.show();
    test::settle();
    host.resize(1100, host.minimumSizeHint().height());
    test::settle();
    EXPECT_EQ(test::clipped_labels(host), QStringList{});
    EXPECT_EQ(test::complaints(warnings), QStringList{});
    const QString path = GALLERY + "/calendar-modes-" + mode + ".png";
    ASSERT_TRUE(host.grab().save(path)) << path.toStdString();
  }
}

// Every session has a target, but blocks still lack a setup or a site: the assignment card says
// so rather than "Everything is assigned", in English and in German.
TEST_F(OverviewGallery, TargetsWithoutSetupsOrSites) {
  const int64_t p = project("NGC 7000");
  for (const char* night : {"2025-06-01", "2025-06-02", "2025-06-03"}) light(block(night, p), std::string(night) + "T22:00:00+00:00");
  render_both(QStringLiteral("unplaced"));
  const test::InLanguage german("de");
  render_both(QStringLiteral("unplaced-de"));
}

TEST_F(OverviewGallery, Filled) {
  const bench::ArchiveShape shape{.frames = 2400, .blocks = 600, .projects = 40, .first_night = "2025-01-02"};
  edit([&](db::Session& s) { bench::fill_archive(s, shape); });
  render_both(QStringLiteral("filled"));
}

}  // namespace
