// Renders the target field in both themes and in German to PNG files in the build tree
// (gallery/field-*.png) for people to look at after a change, and checks that no label is
// clipped and the toolkit complains about nothing.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>

#include "platform/fs.hpp"
#include "ui/field/field_panel_support.hpp"
#include "ui/field/field_preview.hpp"
#include "ui/field/field_texts.hpp"
#include "ui/field/target_field.hpp"
#include "ui/gallery_support.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/kit/table_views.hpp"

using namespace corvane;
using namespace corvane::ui::field;
using field_of_view::FieldObject;
using field_of_view::FieldPanel;
using field_of_view::Framing;
using test::LightFacts;

namespace {

// Each scene fills a project, opens the panel on it at this one fixed size and saves a picture
// named after scene, theme and language. The pictures are not compared with stored ones; the
// checks cover the state before a shot and, for the first scene, the toolkit's warnings. Scenes
// share the fixture's server and the sky cache, so one that changes either must put it right for
// the next. Project ids are created once per test and reused for each theme.
const QSize PANEL_SIZE(1180, 960);

class Gallery : public test::FieldPanelTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first. Making the folder is harmless when it exists from an
    // earlier run.
    FieldPanelTest::SetUp();
    QDir().mkpath(test::GALLERY);
  }
  // A planned-angle project with five objects in its field.
  int64_t nebula() {
    const int64_t id = project("NGC 4565 Needle");
    const int64_t rig = setup("Esprit 100 + reducer", 0.8);
    block(id, {.header = Json{{"OBJCTROT", 33.0}, {"SWCREATE", "N.I.N.A. 3.1.2.9001 (x64)"}}}, 12, rig);
    return id;
  }
  // Two pointings a degree apart.
  int64_t two_fields() {
    const int64_t id = project("Markarian's Chain");
    block(id, {.ra = test::RA0 - 0.5}, 4, std::nullopt, "2024-03-01");
    // Just this pointing carries a rotation in its header, so the two fields differ in angle as
    // well as position.
    block(id, {.ra = test::RA0 + 0.5, .header = Json{{"CROTA2", 12.0}, {"CDELT1", -2.8e-4}, {"CDELT2", 2.8e-4}}}, 4,
          std::nullopt, "2024-04-02");
    return id;
  }
  // Lights with a position but neither optics nor sensor.
  int64_t undrawable() {
    const int64_t id = project("Unknown optics");
    // The position keeps its default, so the drawing fails for want of optics and sensor and not
    // for want of a centre.
    block(id, {.focal = std::nullopt, .pixel = std::nullopt, .width = std::nullopt, .height = std::nullopt});
    return id;
  }
  // Lets the layout settle and the picture for the final shape arrive.
  static bool settled(TargetFieldPanel& panel) {
    test::settle();
    auto* timer = panel.preview->findChild<QTimer*>();
    // Both conditions are needed: while the timer runs a request may still be to come, and with
    // the timer stopped a wanted picture may still be on its way.
    return test::wait_until([&] { return !timer->isActive() && panel.preview->wanted_key().isEmpty(); });
  }
  // Going through the selection model sets off the same signals as a click in the table. A name
  // that is not listed leaves the selection as it was, without an error.
  void select(TargetFieldPanel& panel, const std::string& name) {
    for (int row = 0; row < panel.objects_model->rowCount(); ++row)
      if (panel.objects_model->record_at(row)->as<FieldObject>().name == name)
        panel.objects_table->selectionModel()->setCurrentIndex(panel.objects_model->index(row, 0),
                                                                QItemSelectionModel::ClearAndSelect);
  }
  // Unticking goes through the model's check state, as a click on the box would. An unlisted name
  // changes nothing.
  void hide_object(TargetFieldPanel& panel, const std::string& name) {
    for (int row = 0; row < panel.objects_model->rowCount(); ++row)
      if (panel.objects_model->record_at(row)->as<FieldObject>().name == name)
        panel.objects_model->setData(panel.objects_model->index(row, 0), Qt::Unchecked, Qt::CheckStateRole);
  }

  struct Projects {
    int64_t picture, pair, blank;
  };
  // Braced initialisers run from left to right, so the projects are always created in this order.
  Projects projects() { return {nebula(), two_fields(), undrawable()}; }

  // Every scene in the current language and theme.
  void shoot(const Projects& p, const QString& mode, const QString& suffix) {
    const int64_t picture = p.picture, pair = p.pair, blank = p.blank;
    {
      // Declared before the panel, the collector is there for its construction as well as its
      // layout and painting.
      test::WarningCollector warnings;
      TargetFieldPanel panel;
      panel.resize(PANEL_SIZE);
      panel.show();
      panel.show_project(picture);
      ASSERT_TRUE(settled(panel));
      ASSERT_TRUE(panel.preview->has_sky_image());
      hide_object(panel, "IC 3546");
      select(panel, "NGC 4494");
      EXPECT_TRUE(test::shot(panel, "field-picture-" + mode + suffix));
      EXPECT_EQ(test::complaints(warnings), QStringList());
    }
    {
      // The first scene has just cached this project's picture. Both the memory and the folder
      // must be emptied, or the panel would find it there and never meet the 503 reply.
      server->set_handler([](const test::HttpRequest&) { return test::HttpResponse{.status = 503, .body = "busy"}; });
      ui::field::reset_sky_cache();
      std::filesystem::remove_all(cache_folder());
      TargetFieldPanel panel;
      panel.resize(PANEL_SIZE);
      panel.show();
      panel.show_project(picture);
      ASSERT_TRUE(settled(panel));
      ASSERT_TRUE(panel.preview->sky_image_failed());
      EXPECT_TRUE(panel.retry_button->isVisible());
      EXPECT_TRUE(test::shot(panel, "field-failed-" + mode + suffix));
      // The next scene needs a picture again, so the normal replies return before it starts.
      server->set_handler(test::cutout_handler());
    }
    {
      TargetFieldPanel panel;
      panel.resize(PANEL_SIZE);
      panel.show();
      panel.show_project(pair);
      ASSERT_TRUE(settled(panel));
      ASSERT_TRUE(panel.preview->has_sky_image());
      EXPECT_TRUE(test::shot(panel, "field-two-fields-" + mode + suffix));
    }
    {
      TargetFieldPanel panel;
      panel.resize(PANEL_SIZE);
      panel.show();
      panel.show_project(blank);
      // There is no field to fetch a picture for, so this scene does not wait for one.
      EXPECT_TRUE(test::shot(panel, "field-undrawable-" + mode + suffix));
    }
    {
      ManualFramingDialog dialog(530.0, 33.0);
      dialog.show();
      EXPECT_TRUE(test::shot(dialog, "field-dialog-" + mode + suffix, test::squeezed_wrapped_labels));
    }
  }
};

TEST_F(Gallery, RendersTheTargetFieldInBothThemes) {
  const Projects scenes = projects();
  for (const QString mode : {"dark", "light"}) {
    apply(mode);
    shoot(scenes, mode, {});
    // Emptying both caches makes the second theme fetch its pictures anew, so both passes start
    // from the same state.
    ui::field::reset_sky_cache();
    std::filesystem::remove_all(cache_folder());
  }
}

TEST_F(Gallery, RendersInGerman) {
  QTranslator german;
  ASSERT_TRUE(german.load(QString::fromStdString((platform::installed_data_dir() / "translations" / "corvane_de.qm").string())));
  // The translator must be installed before any panel is built, because widgets usually take their
  // texts when they are constructed.
  QCoreApplication::installTranslator(&german);
  Framing planned = test::plain_framing();
  planned.rotation.value = 33.0;
  planned.rotation.source = "header";
  planned.rotation.keyword = "nina_planned";
  EXPECT_TRUE(fact_rows(planned)[6].value.contains("geplant"));
  // A text without a translation comes back unchanged, so a difference from the source shows that
  // the German entry was found.
  EXPECT_NE(QCoreApplication::translate("FieldPreview", "Nothing to draw yet."), "Nothing to draw yet.");
  EXPECT_NE(QCoreApplication::translate("ManualFramingDialog", "State framing by hand"), "State framing by hand");
  // The count of 26 selects the plural form and replaces %n. Comparing the first 31 characters
  // covers the number and leaves the rest of the wording free to change.
  EXPECT_EQ(QCoreApplication::translate("TargetFieldPanel", "This project covers %n separate fields — listed on the "
                                        "right and numbered in the picture. Everything above describes the field with "
                                        "the most frames, not the project as a whole.", nullptr, 26)
                .left(31),
            QString::fromUtf8("Dieses Projekt deckt 26 getrenn"));
  shoot(projects(), QStringLiteral("dark"), QStringLiteral("-de"));
  // The translator is a local object, and tests that run later in this process expect the source
  // texts.
  QCoreApplication::removeTranslator(&german);
}

}  // namespace
