#pragma once
// The Settings workspace: a rail of categories beside a stack of category pages. "general"
// (design and language tiles) and "tasks" (the task page) are built at once; "projects",
// "talix" and "profiles" read the catalogue and, with deferred loading, are built together on
// the first visit to any of them and re-read on every later visit. "profiles" is offered only
// while the TALIX area is on. Every catalogue read and write is one short unit of work on the
// GUI thread; a refused write raises out of its handler to the application's error hook with
// nothing stored. Texts in context "SettingsPage". GUI thread only.

#include <QListWidget>
#include <QStackedWidget>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <map>

#include "db/features.hpp"
#include "ui/window/page.hpp"

namespace corvane::ui::tasks {
class TaskManagementPage;
}

namespace corvane::ui::settings {

class ProjectVisibilityList;
class TalixSettings;
class ProfileLibrary;
using TaskPage = ui::tasks::TaskManagementPage;

// A checkable design or language choice: text beside its 28 × 28 icon.
class PreferenceButton : public QToolButton {
  Q_OBJECT
 public:
  PreferenceButton(const QString& kind, const QString& text, const QString& description, QWidget* parent = nullptr);
  const QString& kind() const { return kind_; }
  // Paints the icon again in the current palette.
  void refresh_icon();

 private:
  QString kind_;
};

class SettingsPage : public window::PageOf<SettingsPage> {
  Q_OBJECT
 public:
  // The category keys in rail order (stack index = rail row).
  static const QStringList& category_keys();
  static constexpr int FIRST_DATABASE_ROW = 2;

  // `tasks` goes to the task page (bound later through `bind_tasks` when absent). Without
  // `defer_database` the database categories are built and read at once.
  explicit SettingsPage(QWidget* parent = nullptr, task_controller::TaskController* tasks = nullptr,
                        bool defer_database = false, bool talix_enabled = false);

  // Re-reads the projects and the profile library; nothing while the database categories are
  // not built, nor while loading is deferred and a category without the catalogue is shown.
  void reload() override;
  void bind_tasks(task_controller::TaskController* runtime, const window::ShowTask& show_task) override;
  // Selects the category of `key`; an unknown or hidden key does nothing.
  void show_category(const QString& key) override;
  void focus_task(const QString& task_id) override;
  // Checks the tiles of the window's choices without reporting them: a mode other than
  // "light" shows "dark", an unknown language "system".
  void set_appearance(const QString& mode, const QString& language) override;
  void refresh_appearance_icons() override;

  bool talix_enabled() const { return features_.talix; }
  bool loaded() const { return loaded_; }
  // The key of the selected category.
  QString current_category() const;
  // The design or language tile of `kind` ("dark", "light", "system", "de", "en"), or null.
  PreferenceButton* tile(const QString& kind) const;

  // The database categories; null until built.
  ProjectVisibilityList* projects_page() const { return projects_; }
  TalixSettings* talix_page() const { return talix_; }
  ProfileLibrary* profiles_page() const { return profiles_; }

  // The hosted task page; the window binds it and opens tasks on it.
  TaskPage* tasks;
  QListWidget* categories;
  QStackedWidget* stack;

 private:
  QWidget* build_general();
  void build_database_categories();
  void on_row_changed(int row);
  void on_talix_toggled(bool enabled);
  void apply_talix_visibility();
  void on_tile_clicked(const PreferenceButton* tile);

  bool defer_database_;
  bool loaded_ = false;
  bool syncing_ = false;
  db::features::Features features_;
  std::map<QString, PreferenceButton*> tiles_;
  ProjectVisibilityList* projects_ = nullptr;
  TalixSettings* talix_ = nullptr;
  ProfileLibrary* profiles_ = nullptr;
};

// Registers the Settings workspace as the window's Settings section (deferred loading).
void add_settings_workspace(window::Workspaces& workspaces);

}  // namespace corvane::ui::settings
