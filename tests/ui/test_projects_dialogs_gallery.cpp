// Renders the restructuring dialogs at their minimum sizes in both themes and in German to PNG
// files in the build tree (gallery/restructuring-*.png) for people to look at after a change,
// and checks that no label is clipped or squeezed and the toolkit complains about nothing.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTranslator>

#include "platform/fs.hpp"
#include "ui/gallery_support.hpp"
#include "ui/projects/project_merge_dialog.hpp"
#include "ui/projects/project_rename_dialog.hpp"
#include "ui/projects/project_split_dialog.hpp"
#include "ui/restructuring_support.hpp"

using namespace corvane;
using namespace corvane::ui::projects;

namespace {

class RestructuringGallery : public test::RestructuringUiTest {
 protected:
  void SetUp() override {
    RestructuringUiTest::SetUp();
    QDir().mkpath(test::GALLERY);
  }
  // Two ordinary projects with nights at two pointings, a third that took a merge of which one
  // night has left since.
  void fill() {
    andromeda_ = named("Andromeda Galaxy Panel 1");
    night(andromeda_, "2025-10-02", 12, 300.0, 10.68, 41.27);
    m31_ = named("Andromeda Galaxy Panel 2");
    night(m31_, "2025-10-20", 20, 180.0, 10.68, 42.1);
    night(m31_, "2025-10-21", 14, 300.0, 10.9, 41.9);
    night(m31_, "2025-11-03", 6, 600.0);
    alias("M31 P2", m31_);
    veil_ = named("Veil Nebula");
    night(veil_, "2025-09-01", 30, 300.0);
    const int64_t ngc = named("NGC 6960");
    const int64_t west_1 = night(ngc, "2025-08-10", 16, 300.0, {}, {}, "NGC6960");
    night(ngc, "2025-08-11", 10, 300.0, {}, {}, "NGC6960");
    night(ngc, "2025-08-12", 8, 300.0, {}, {}, "NGC6960");
    alias("NGC6960", ngc);
    merge(ngc, veil_);
    edit([&](db::Session& s) {
      s.exec("UPDATE project_merge SET merged_at = '2026-08-06T21:00:00+00:00'");
      return project_split::split(s, veil_, {west_1}, "Witch's Broom");
    });
  }
  // At the minimum size, and once more scrolled to the outcome where the content scrolls.
  void check(QWidget& dialog, const QString& name) {
    dialog.resize(dialog.minimumSize());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(test::shot(dialog, QStringLiteral("restructuring-") + name));
    EXPECT_EQ(test::squeezed_wrapped_labels(dialog), QStringList{}) << name.toStdString();
    if (auto* scroll = dialog.findChild<QScrollArea*>()) {
      scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
      EXPECT_TRUE(test::shot(dialog, QStringLiteral("restructuring-") + name + QStringLiteral("-outcome")));
    }
  }
  // Every surface the issue asks to look at, named with `suffix`.
  void shoot_all(const QString& suffix) {
    test::WarningCollector warnings;
    {
      MergeProjectsDialog dialog(m31_, nullptr, engine);
      dialog.target->setCurrentIndex(dialog.target->findData(QVariant::fromValue<qlonglong>(andromeda_)));
      test::set_tick(*dialog.night_model, 2, false);
      check(dialog, QStringLiteral("merge-") + suffix);
    }
    {
      MergeProjectsDialog dialog(m31_, nullptr, engine);
      dialog.target->setCurrentIndex(dialog.target->findData(QVariant::fromValue<qlonglong>(andromeda_)));
      dialog.mosaic_choice->click();
      check(dialog, QStringLiteral("mosaic-") + suffix);
    }
    {
      RenameProjectDialog dialog(m31_, nullptr, engine);
      dialog.name_field->selectAll();
      QTest::keyClicks(dialog.name_field, QStringLiteral("m31"));
      check(dialog, QStringLiteral("rename-") + suffix);
    }
    {
      SeparateProjectDialog dialog(veil_, nullptr, engine);
      dialog.split_choice->click();
      test::set_tick(*dialog.pick_model, 0, true);
      QTest::keyClicks(dialog.name_field, QStringLiteral("ngc6992"));
      check(dialog, QStringLiteral("split-") + suffix);
    }
    {
      SeparateProjectDialog dialog(veil_, nullptr, engine);
      check(dialog, QStringLiteral("undo-") + suffix);
    }
    {
      // Blocked: the blockers' words beside the button.
      SeparateProjectDialog dialog(veil_, nullptr, engine);
      dialog.split_choice->click();
      check(dialog, QStringLiteral("split-blocked-") + suffix);
    }
    EXPECT_EQ(test::complaints(warnings), QStringList{}) << suffix.toStdString();
  }
  int64_t andromeda_ = 0, m31_ = 0, veil_ = 0;
};

TEST_F(RestructuringGallery, BothThemes) {
  fill();
  for (const QString& mode : {QStringLiteral("light"), QStringLiteral("dark")}) {
    SCOPED_TRACE(mode.toStdString());
    apply(mode);
    shoot_all(mode);
  }
}

// German texts are longer: the same surfaces, and the proof that the three contexts are
// translated.
TEST_F(RestructuringGallery, German) {
  fill();
  QTranslator german;
  ASSERT_TRUE(
      german.load(QString::fromStdString((platform::installed_data_dir() / "translations" / "corvane_de.qm").string())));
  QCoreApplication::installTranslator(&german);
  apply(QStringLiteral("light"));
  shoot_all(QStringLiteral("de-light"));
  {
    MergeProjectsDialog dialog(m31_, nullptr, engine);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Projekte zusammenführen"));
    EXPECT_EQ(merge_blocker_text("same_project"), QStringLiteral("Wählen Sie zwei verschiedene Projekte."));
    EXPECT_EQ(merge_blocker_text("name_taken"), rename_blocker_text("name_taken"));
  }
  {
    RenameProjectDialog dialog(m31_, nullptr, engine);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Projekt umbenennen"));
  }
  {
    SeparateProjectDialog dialog(veil_, nullptr, engine);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Zusammenführung zurücknehmen"));
    EXPECT_TRUE(split_blocker_text("session_merge_dependency").contains(QStringLiteral("Aufnahmeblöcke")));
  }
  QCoreApplication::removeTranslator(&german);
}

}  // namespace
