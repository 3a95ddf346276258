// The Settings workspace's shell: the rail and its categories, deferred building of the
// catalogue categories, the design and language tiles, the hosted task page, and its place in
// the main window.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QToolButton>

#include "db/engine.hpp"
#include "db/features.hpp"
#include "platform/settings.hpp"
#include "ui/measure/measure_service.hpp"
#include "ui/settings/import_settings.hpp"
#include "ui/settings/profile_library.hpp"
#include "ui/settings/project_visibility_list.hpp"
#include "ui/settings/settings_page.hpp"
#include "ui/settings/talix_settings.hpp"
#include "ui/tasks/task_page.hpp"
#include "ui/test_settings_support.hpp"
#include "ui/window/main_window.hpp"

using namespace corvane;
using namespace corvane::test;
using ui::settings::SettingsPage;

namespace {

using Settings = SettingsTest;

// Returns the rail's texts from top to bottom with hidden entries in parentheses, so that a single
// comparison checks order, wording and visibility.
QStringList rail(const SettingsPage& page) {
  QStringList out;
  for (int row = 0; row < page.categories->count(); ++row) {
    const QListWidgetItem* item = page.categories->item(row);
    out << (item->isHidden() ? "(" + item->text() + ")" : item->text());
  }
  return out;
}

// Hidden entries keep their row, so the positions of the others do not depend on whether the area
// is on.
TEST_F(Settings, TheRailListsTheCategoriesAndHidesProfilesWhileTheAreaIsOff) {
  SettingsPage page;
  EXPECT_EQ(rail(page), QStringList({"General", "Task management", "Projects", "TALIX assessment",
                                     "(Analysis profiles)"}));
  EXPECT_EQ(page.categories->accessibleName(), "Settings categories");
  EXPECT_EQ(page.categories->property("component").toString(), "settings-categories");
  EXPECT_EQ(page.current_category(), "general");
  // Built with the default arguments, the page loads its catalogue categories at once.
  EXPECT_TRUE(page.loaded());

  // Unknown and hidden keys do nothing; the others select their page.
  const std::pair<const char*, const char*> steps[] = {
      {"profiles", "general"}, {"tasks", "tasks"}, {"nonsense", "tasks"}, {"", "tasks"},
      {"talix", "talix"},      {"general", "general"}, {"projects", "projects"},
  };
  // All steps run on the same page, so an ignored key is expected to leave the category of the
  // step before: "nonsense" and "" both stay on "tasks".
  for (const auto& [key, shown] : steps) {
    page.show_category(key);
    EXPECT_EQ(page.current_category(), shown) << key;
    // The stacked pages must keep the order of category_keys(); "talix" is key 3 and therefore
    // page 3.
    EXPECT_EQ(page.stack->currentIndex(), SettingsPage::category_keys().indexOf(shown)) << key;
  }
}

// The check box, after_import_enabled() and the stored setting have to agree after each change.
TEST_F(Settings, TheSwitchToMeasureNewFramesAfterEachImportIsOffUntilChosen) {
  SettingsPage page;
  auto* card = page.findChild<ui::settings::ImportSettingsCard*>();
  ASSERT_NE(card, nullptr);
  QCheckBox* box = card->measure_after_import;
  EXPECT_EQ(box->text(), "Measure new frames after each import");
  EXPECT_FALSE(box->isChecked());
  EXPECT_FALSE(ui::measure::after_import_enabled());
  box->setChecked(true);
  EXPECT_TRUE(ui::measure::after_import_enabled());
  EXPECT_EQ(platform::settings_store()->value(ui::measure::AFTER_IMPORT_SETTING).toBool(), true);
  // A page built later shows what is stored.
  SettingsPage again;
  EXPECT_TRUE(again.findChild<ui::settings::ImportSettingsCard*>()->measure_after_import->isChecked());
  // The box of the first page still works after a second page has been built, and clearing it
  // turns the setting off again.
  box->setChecked(false);
  EXPECT_FALSE(ui::measure::after_import_enabled());
}

TEST_F(Settings, DeferredLoadingReadsNothingUntilACatalogueCategoryIsOpened) {
  // The test tells from the engine whether the catalogue was opened, so it has to start without
  // one.
  ASSERT_EQ(db::current_engine(), nullptr);
  // The third argument defers the catalogue categories; the fourth says that the TALIX area is
  // taken to be on until the stored value is read.
  SettingsPage page(nullptr, nullptr, true, true);
  page.show_category("tasks");
  // A reload before the first catalogue category is opened must not trigger the deferred building
  // either.
  page.reload();
  EXPECT_EQ(page.current_category(), "tasks");
  EXPECT_FALSE(page.loaded());
  EXPECT_EQ(page.talix_page(), nullptr);
  EXPECT_EQ(db::current_engine(), nullptr);  // the catalogue was never opened

  add_profile("Ha strict");
  write([](db::Session& session) { db::features::save(session, {.talix = true}); });
  // Writing the test data opened the catalogue. It is closed again so that the engine found below
  // can only come from the page.
  db::reset();
  page.show_category("projects");
  // Opening one catalogue category builds the others too: the TALIX and profile pages exist
  // although "projects" was asked for.
  EXPECT_TRUE(page.loaded());
  EXPECT_NE(db::current_engine(), nullptr);
  auto* talix = page.talix_page();
  auto* profiles = page.profiles_page();
  ASSERT_NE(talix, nullptr);
  EXPECT_EQ(profiles->list->count(), 1);
  EXPECT_EQ(page.stack->currentWidget()->findChild<ui::settings::ProjectVisibilityList*>(), page.projects_page());

  // Later visits read again but build nothing new; the general page reads nothing at all.
  add_profile("OIII wide");
  page.show_category("profiles");
  // The same pointer shows that the page was not built again, and the count of 2 that it was read
  // again.
  EXPECT_EQ(page.talix_page(), talix);
  EXPECT_EQ(profiles->list->count(), 2);
  // Closed once more, so that an engine after the visit to "general" would reveal a read.
  db::reset();
  page.show_category("general");
  page.reload();
  EXPECT_EQ(db::current_engine(), nullptr);
}

// Nothing is stored, so the area is off, while the page was told it was on. Opening "profiles"
// reads the stored value, hides that entry (row 4) and moves to "talix" (row 3), so the user does
// not stay on a hidden category.
TEST_F(Settings, OpeningProfilesDeferredWithTheAreaStoredOffLandsOnTalix) {
  SettingsPage page(nullptr, nullptr, true, true);  // the window believed the area was on
  EXPECT_FALSE(page.categories->item(4)->isHidden());
  page.show_category("profiles");
  EXPECT_FALSE(page.talix_enabled());
  EXPECT_EQ(page.current_category(), "talix");
  EXPECT_EQ(page.stack->currentIndex(), 3);
  EXPECT_TRUE(page.categories->item(4)->isHidden());
}

// set_appearance() shows a state that is already in force. If it emitted the signals, the receiver
// would take this for a new choice by the user.
TEST_F(Settings, AppearanceIsShownWithoutBeingReported) {
  SettingsPage page;
  QSignalSpy theme(&page, &SettingsPage::theme_selected);
  QSignalSpy language(&page, &SettingsPage::language_selected);
  struct Case {
    const char* mode;
    const char* language;
    const char* checked_mode;
    const char* checked_language;
  };
  // Unknown or empty values fall back to "dark" and "system", each on its own. The comparison
  // respects case, so "LIGHT" counts as unknown.
  const Case cases[] = {
      {"light", "de", "light", "de"}, {"sepia", "fr", "dark", "system"}, {"dark", "en", "dark", "en"},
      {"", "", "dark", "system"},     {"LIGHT", "system", "dark", "system"},
  };
  for (const Case& c : cases) {
    page.set_appearance(c.mode, c.language);
    for (const char* kind : {"dark", "light", "system", "de", "en"}) {
      // Two of the five tiles are expected to be checked, one for the design and one for the
      // language. "system" is a language choice here.
      const bool expected = QString(kind) == c.checked_mode || QString(kind) == c.checked_language;
      EXPECT_EQ(page.tile(kind)->isChecked(), expected) << c.mode << " " << c.language << " " << kind;
    }
  }
  EXPECT_EQ(theme.count(), 0);
  EXPECT_EQ(language.count(), 0);
}

// The tile for "dark" is already checked, yet its click is reported, and so is the second click on
// "de". A receiver has to cope with the same choice arriving twice.
TEST_F(Settings, ClickingATileReportsItsChoiceEvenWhenAlreadyChecked) {
  SettingsPage page;
  page.set_appearance("dark", "system");
  QSignalSpy theme(&page, &SettingsPage::theme_selected);
  QSignalSpy language(&page, &SettingsPage::language_selected);
  page.tile("dark")->click();
  EXPECT_TRUE(page.tile("dark")->isChecked());
  page.tile("light")->click();
  EXPECT_FALSE(page.tile("dark")->isChecked());
  page.tile("de")->click();
  page.tile("de")->click();
  ASSERT_EQ(theme.count(), 2);
  // The theme signal carries a bool that is true for the light design: false from the first click,
  // true from the second.
  EXPECT_FALSE(theme[0][0].toBool());
  EXPECT_TRUE(theme[1][0].toBool());
  ASSERT_EQ(language.count(), 2);
  EXPECT_EQ(language[1][0].toString(), "de");

  const auto* tile = page.tile("light");
  EXPECT_EQ(tile->property("component").toString(), "preference-choice");
  EXPECT_EQ(tile->accessibleName(), "Light");
  EXPECT_EQ(tile->toolTip(), "Use the bright interface with dark text.");
  // All five tiles share the width of the widest one, across both groups, so a longer text in one
  // tile widens the others too.
  int widest = 0;
  for (const char* kind : {"dark", "light", "system", "de", "en"}) widest = std::max(widest, page.tile(kind)->sizeHint().width());
  for (const char* kind : {"dark", "light", "system", "de", "en"}) EXPECT_EQ(page.tile(kind)->minimumWidth(), widest);
}

// The signal is emitted by hand because the task page is not bound to anything here. The settings
// page must pass the text on unchanged.
TEST_F(Settings, TheTaskPagePassesItsAreaRequestsOn) {
  SettingsPage page;
  QSignalSpy requested(&page, &SettingsPage::task_area_requested);
  emit page.tasks->area_requested("backup-schedule:job-7");
  ASSERT_EQ(requested.count(), 1);
  EXPECT_EQ(requested[0][0].toString(), "backup-schedule:job-7");
  EXPECT_FALSE(page.tasks->bound());
}

TEST_F(Settings, TheWindowHostsTheWorkspaceAsSettings) {
  // Stored before the window is built, so that the area is already on when the window starts.
  write([](db::Session& session) { db::features::save(session, {.talix = true}); });
  ui::window::MainWindow window;  // the application's registry
  ASSERT_TRUE(window.offered(ui::window::Section::SETTINGS));
  window.select_section(ui::window::Section::SETTINGS);
  auto* page = dynamic_cast<SettingsPage*>(window.built_page(ui::window::Section::SETTINGS));
  ASSERT_NE(page, nullptr);
  // The window builds the page in its deferred form, so selecting the section alone does not load
  // the catalogue categories.
  EXPECT_FALSE(page->loaded());
  EXPECT_TRUE(page->tile("dark")->isChecked());
  EXPECT_TRUE(page->tile("system")->isChecked());

  // The TALIX tour's thresholds step opens the category.
  window.navigate_for_talix_guide("settings");
  EXPECT_EQ(page->current_category(), "talix");
  EXPECT_TRUE(page->loaded());

  // A choice travels to the window, which stores it and says when it applies.
  Answers answers;
  // Installed before the click, because the click brings up a message box that has to be recorded.
  answers.install();
  page->tile("de")->click();
  EXPECT_EQ(answers.boxes.size(), 1u);
  EXPECT_EQ(platform::settings_store()->value("interface/language").toString(), "de");
  // The window is shut down explicitly before it goes out of scope.
  window.shutdown();
}

}  // namespace
