// Renders the Overview page empty and filled in both themes to PNG files in the build tree
// (gallery/overview-*.png) for people to look at after a change, and checks what a machine can:
// no wrapped label is squeezed and the toolkit complains about nothing.

#include <gtest/gtest.h>

#include <QDir>
#include <QScrollArea>

#include "generated_archive.hpp"
#include "ui/overview/dashboard_page.hpp"
#include "ui/overview_support.hpp"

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

TEST_F(OverviewGallery, Filled) {
  const bench::ArchiveShape shape{.frames = 2400, .blocks = 600, .projects = 40, .first_night = "2025-01-02"};
  edit([&](db::Session& s) { bench::fill_archive(s, shape); });
  render_both(QStringLiteral("filled"));
}

}  // namespace
