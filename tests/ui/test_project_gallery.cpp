// Renders the Projects section over a small catalogue to PNG files in the build tree
// (gallery/projects-*.png): wide and narrow, a mosaic folded and unfolded, a mosaic's and a
// panel's dossier, in both themes and in German. The sky picture server is a closed local port,
// so nothing reaches the outside network.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

#include "domain/projects/mosaic.hpp"
#include "domain/tasks/task_runtime_support.hpp"
#include "platform/fs.hpp"
#include "platform/settings.hpp"
#include "ui/field/sky_source.hpp"
#include "ui/gallery_support.hpp"
#include "ui/projects/project_controls.hpp"
#include "ui/projects/project_page.hpp"
#include "ui/projects_workspace_support.hpp"

using namespace corvane;
using namespace corvane::ui::projects;
using corvane::test::wait_until;

namespace {

class ProjectsGallery : public test::ProjectsUiTest {
 protected:
  void SetUp() override {
    ProjectsUiTest::SetUp();
    QDir().mkpath(test::GALLERY);
    const auto settings = platform::settings_store();
    settings->setValue(ui::field::CUTOUT_SERVER_SETTING, QStringLiteral("http://127.0.0.1:9"));
    settings->setValue(ui::field::VIEWER_SERVER_SETTING, QStringLiteral("http://127.0.0.1:9"));
    settings->sync();
  }
  void fill() {
    const int64_t p1 = named("Veil Panel 1");
    const int64_t p2 = named("Veil Panel 2");
    const int64_t p3 = named("Veil Panel 3");
    night(p1, "2025-08-01", 12);
    night(p2, "2025-08-02", 6);
    night(p2, "2025-08-03", 8);
    night(p3, "2025-08-04", 20);
    mosaic_ = edit([&](db::Session& s) { return mosaic::group(s, {p1, p2, p3}, std::nullopt, "Veil").mosaic_id; });
    panel_ = p2;
    const int64_t m31 = named("Andromeda Galaxy");
    night(m31, "2025-07-20", 30, 300.0, 10.68, 41.27);
    const int64_t m42 = named("M 42");
    night(m42, "2024-01-10", 10);
    named("Never observed");
  }
  void shoot(const QString& suffix) {
    test::WarningCollector warnings;
    ProjectsSection section(nullptr, engine);
    section.resize(1400, 860);
    section.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&section));
    QSignalSpy loaded(&section, &ProjectsSection::loaded);
    section.reload();
    ASSERT_TRUE(wait_until([&] { return loaded.count() > 0; }));
    EXPECT_TRUE(test::shot(section, QStringLiteral("projects-wide-") + suffix));
    section.show_project(mosaic_);
    section.rail->tree->collapseItem(section.rail->tree->currentItem());
    EXPECT_TRUE(test::shot(section, QStringLiteral("projects-mosaic-folded-") + suffix));
    section.show_project(panel_);
    EXPECT_TRUE(test::shot(section, QStringLiteral("projects-panel-") + suffix));
    section.resize(1000, 860);
    EXPECT_TRUE(test::shot(section, QStringLiteral("projects-narrow-") + suffix));
    section.shutdown();
    EXPECT_EQ(test::complaints(warnings), QStringList{}) << suffix.toStdString();
  }
  int64_t mosaic_ = 0, panel_ = 0;
};

TEST_F(ProjectsGallery, BothThemes) {
  fill();
  for (const QString& mode : {QStringLiteral("light"), QStringLiteral("dark")}) {
    SCOPED_TRACE(mode.toStdString());
    apply(mode);
    shoot(mode);
  }
}

TEST_F(ProjectsGallery, German) {
  fill();
  QTranslator german;
  ASSERT_TRUE(
      german.load(QString::fromStdString((platform::installed_data_dir() / "translations" / "corvane_de.qm").string())));
  QCoreApplication::installTranslator(&german);
  apply(QStringLiteral("light"));
  shoot(QStringLiteral("de-light"));
  EXPECT_EQ(technique_label("ha_o3"), QStringLiteral("HaO3"));
  ProjectStatusSelector selector;
  EXPECT_EQ(selector.button("completed")->text(), QStringLiteral("Abgeschlossen"));
  QCoreApplication::removeTranslator(&german);
}

}  // namespace
