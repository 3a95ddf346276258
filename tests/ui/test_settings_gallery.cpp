// Renders every category of the Settings workspace, the profile editor and the time window
// editor in both themes to PNG files in the build tree (gallery/settings-*.png) for people to
// look at after a change; checks that no label is clipped and the toolkit complains about
// nothing.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QTest>
#include <QTranslator>

#include "db/features.hpp"
#include "domain/projects/project_visibility.hpp"
#include "platform/fs.hpp"
#include "ui/gallery_support.hpp"
#include "ui/settings/analysis_profile_editor.hpp"
#include "ui/settings/settings_page.hpp"
#include "ui/settings/talix_settings.hpp"
#include "ui/settings/time_window_editor.hpp"
#include "ui/test_settings_support.hpp"

using namespace corvane;
using namespace corvane::test;
using analysis_options::LineOption;
using ui::settings::AnalysisProfileEditor;
using ui::settings::SettingsPage;
using ui::settings::TimeWindowEditor;

namespace {

using Gallery = SettingsTest;

// The catalogue is filled once and then drawn in both themes. The data mixes missing and set
// values, names with markup characters, and a hidden project, so that the pictures show the uneven
// cases too.
TEST_F(Gallery, RendersEveryCategoryInBothThemes) {
  ASSERT_TRUE(QDir().mkpath(GALLERY));
  add_site("Alpine hut", {}, 4.0);
  add_site("Backyard <a&b>", 19.2, {}, 19.5);
  add_site("Cloud base", {});
  add_site("Zenith Hill", 21.3);
  // The window 23:30 to 01:15 runs past midnight.
  add_profile("Ha strict", {{"Ha", LineOption(true, "restrict", {{"23:30", "01:15"}})}, {"OIII", LineOption(false)}});
  add_profile("Moonlit broadband", {{"RGB", LineOption(true)}});
  // The TALIX area has to be stored as on. While it is off the profiles category is hidden,
  // show_category("profiles") does nothing, and the loop below would stop at that key.
  write([](db::Session& session) { db::features::save(session, {.talix = true}); });
  // The id is needed for the second panel, so this project has to be added first.
  const int64_t veil = add_project("Veil Nebula");
  add_project("Veil panel 2", {{"2024-10-01", {300.0, 300.0}}}, veil);
  add_project("M31 <Andromeda> & friends", {{"2024-09-30", {600.0, 600.0}}, {"2024-10-02", {600.0}}});
  const int64_t hidden = add_project("Test shots", {{"2023-01-05", {10.0}}});
  write([hidden](db::Session& session) {
    project_visibility::set_hidden(session, hidden, true);
    project_visibility::set_in_statistics(session, hidden, false);
  });
  for (const char* mode : {"dark", "light"}) {
    // The theme is applied before the page is built, and each theme gets a fresh page and a fresh
    // collector, so a complaint can be traced to its theme.
    apply(mode);
    // Created ahead of the page so that warnings raised during construction are collected as well.
    WarningCollector warnings;
    SettingsPage page(nullptr, nullptr, false, true);
    page.set_appearance(mode, "system");
    page.resize(1280, 1180);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    for (const QString& key : SettingsPage::category_keys()) {
      page.show_category(key);
      // show_category() ignores a key it cannot open. Without this check the picture would show
      // the previous category under the wrong file name.
      ASSERT_EQ(page.current_category(), key);
      ASSERT_TRUE(shot(page, QStringLiteral("settings-%1-%2").arg(key, mode)));
    }
    // The absolute form of the thresholds.
    page.show_category("talix");
    // Clearing the relative switch brings up the other form, which the loop over the categories
    // does not reach.
    page.talix_page()->relative->setChecked(false);
    ASSERT_TRUE(shot(page, QStringLiteral("settings-talix-absolute-%1").arg(mode)));
    page.close();
    EXPECT_TRUE(complaints(warnings).isEmpty()) << complaints(warnings).join("\n").toStdString();
  }
}

TEST_F(Gallery, RendersBothEditorsInBothThemes) {
  ASSERT_TRUE(QDir().mkpath(GALLERY));
  // Stored once and opened in both themes. The three lines cover a restricted one with two
  // windows, a manual one and one that is switched off.
  const auto profile = add_profile(
      "Ha strict", {{"Ha", LineOption(true, "restrict", {{"23:30", "01:15"}, {"02:00", "03:30"}})},
                    {"RGB", LineOption(true, "manual", {{"21:00", "22:00"}})},
                    {"OIII", LineOption(false)}});
  for (const char* mode : {"dark", "light"}) {
    apply(mode);
    WarningCollector warnings;
    AnalysisProfileEditor editor(profile);
    // The minimum size is the tightest layout the editor allows, where cut-off texts would show
    // first.
    editor.resize(editor.minimumSize());
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    ASSERT_TRUE(shot(editor, QStringLiteral("settings-profile-editor-%1").arg(mode)));
    editor.close();

    // Three kinds of row: one within an evening, one past midnight, and one whose start and end
    // are equal.
    TimeWindowEditor windows({{"22:00", "23:00"}, {"23:30", "01:15"}, {"04:00", "04:00"}});
    // The width is fixed while the height follows the content, so all rows get the room they ask
    // for.
    windows.resize(520, windows.sizeHint().height());
    windows.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&windows));
    ASSERT_TRUE(shot(windows, QStringLiteral("settings-time-window-%1").arg(mode)));
    windows.close();
    EXPECT_TRUE(complaints(warnings).isEmpty()) << complaints(warnings).join("\n").toStdString();
  }
}

// German texts are longer: the same surfaces, and the proof that the three contexts are translated.
TEST_F(Gallery, RendersInGerman) {
  ASSERT_TRUE(QDir().mkpath(GALLERY));
  add_site("Alpenhütte", {}, 4.0);
  add_project("M31", {{"2024-09-30", {600.0}}});
  const auto profile = add_profile("Ha streng", {{"Ha", LineOption(true, "manual", {{"23:30", "01:15"}})}});
  write([](db::Session& session) { db::features::save(session, {.talix = true}); });
  QTranslator german;
  ASSERT_TRUE(german.load(
      QString::fromStdString((platform::installed_data_dir() / "translations" / "corvane_de.qm").string())));
  // Installed before the page and the editor are built, since their texts are looked up during
  // construction.
  QCoreApplication::installTranslator(&german);
  apply("dark");
  {
    // The block ends the page and its collector before the editor is opened.
    WarningCollector warnings;
    SettingsPage page(nullptr, nullptr, false, true);
    page.set_appearance("dark", "de");
    page.resize(1280, 1180);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    EXPECT_EQ(page.categories->item(0)->text(), "Allgemein");
    for (const char* key : {"general", "projects", "talix", "profiles"}) {
      page.show_category(key);
      ASSERT_TRUE(shot(page, QStringLiteral("settings-%1-de-dark").arg(key)));
    }
    EXPECT_TRUE(complaints(warnings).isEmpty()) << complaints(warnings).join("\n").toStdString();
  }
  {
    AnalysisProfileEditor editor(profile);
    EXPECT_EQ(editor.windowTitle(), "Analyseprofil bearbeiten");
    // The window 23:30 to 01:15 ends on the following day, so its row has a next-day label with a
    // text to check.
    EXPECT_EQ(editor.line("Ha")->windows->rows().front().next_day->text(), "Folgetag");
    editor.resize(editor.minimumSize());
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    ASSERT_TRUE(shot(editor, QStringLiteral("settings-profile-editor-de-dark")));
  }
  // Page and editor are already destroyed here. If an ASSERT returns earlier, the destructor of
  // QTranslator takes the translator out of the application.
  QCoreApplication::removeTranslator(&german);
}

}  // namespace
