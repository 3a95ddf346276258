#pragma once
// The one top-level window of the windowed application: menus, a toolbar with the archive
// search, the navigation rail, a stack of workspaces built on first use and driven through the
// page contract (page.hpp), and the status bar. It works with or without the task runtime: the
// application binds one after showing the window; a window that is never bound reads its
// status-bar totals on the GUI thread.
//
// Construction reads the optional-area switch, so the catalogue must be open. Everything runs on
// the GUI thread; the archive search reads on the worker thread "search". Texts are translated
// in context "MainWindow".

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "db/features.hpp"
#include "ui/window/page.hpp"
#include "ui/window/section.hpp"

class QAction;
class QActionGroup;
class QLabel;
class QSettings;
class QStackedWidget;

namespace corvane::db {
class Engine;
}
namespace corvane::search {
struct ArchiveSearchHit;
}
namespace corvane::stats {
struct ArchiveTotals;
}

namespace corvane::ui::tasks {
class CatalogueRead;
class TaskStatusButton;
}

namespace corvane::ui::window {

class ImportFlows;
class MeasureFlows;
class NavigationRail;
class SearchField;
class StatusBar;

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr int MIN_WIDTH = 1180;
  static constexpr int MIN_HEIGHT = 720;
  static constexpr int STATE_VERSION = 3;
  // The caption under the product name shows from this window width on.
  static constexpr int CAPTION_MIN_WIDTH = 1400;
  static constexpr const char* GEOMETRY_SETTING = "window/geometry";
  static constexpr const char* STATE_SETTING = "window/state";
  static constexpr const char* SECTION_SETTING = "window/section";
  static constexpr const char* LANGUAGE_SETTING = "interface/language";

  // Builds the whole window with the workspaces of `workspaces` (copied) and shows the
  // Overview (or, while it is not offered, the first offered workspace of the rail).
  explicit MainWindow(Workspaces workspaces = application_workspaces(), QWidget* parent = nullptr);
  ~MainWindow() override;

  // --- Task runtime -------------------------------------------------------------------------
  // Attaches the runtime without owning it; the same runtime again does nothing, another one
  // raises RuntimeError.
  void bind_tasks(task_controller::TaskController* runtime);
  task_controller::TaskController* tasks() const;
  // The destination of task links: the Settings workspace's task category, and with an id and a
  // runtime that task's details. Nothing while Settings is not offered.
  void show_task(const std::optional<QString>& task_id = std::nullopt);

  // --- Workspaces -----------------------------------------------------------------------------
  bool offered(Section section) const;
  bool offered(Extra extra) const;
  bool talix_enabled() const { return features_.talix; }
  // Makes an offered section current (through its rail item); others are ignored, and so is the
  // section that is already current.
  void select_section(Section section);
  std::optional<Section> current_section() const;
  // The section's page, built on first use; none when the section is not offered.
  Page* page(Section section);
  // The page if built, without building it.
  Page* built_page(Section section) const;
  bool stale(Section section) const { return stale_.contains(section); }
  // Every section stale; the current one reloads; totals and navigation counts re-read.
  void refresh();

  // Requests from pages (and the search, the tours and the task page).
  void navigate_to_value(const QString& value);
  void open_record(const QString& value, qint64 record_id);
  void open_section(const QString& value);
  void plan_project(qint64 project_id);
  void plan_catalog_scope(const QList<qint64>& frame_ids, const QString& label);
  void task_area(const QString& value);
  void set_breadcrumb_detail(const QString& text);
  // After the Settings page stored the switch: adds or withdraws the optional sections.
  void set_talix_enabled(bool enabled);

  // --- Tours ----------------------------------------------------------------------------------
  void start_guide();
  void start_talix_guide();
  // Opens the getting-started tour when this installation was never shown it; whether it
  // opened. False while no tours are registered.
  bool offer_guide_on_first_start();
  // Navigates for the TALIX tour; for "settings" also opens the Settings page's "talix" category.
  void navigate_for_talix_guide(const QString& value);
  // Where a rail entry ("nav" names: a tour or section value) lies, in window coordinates.
  std::optional<QRect> navigation_rect(const QString& name) const;

  // --- Appearance -----------------------------------------------------------------------------
  void toggle_theme(bool light);
  void set_interface_language(const QString& language, bool announce = true);

  // --- Start and end --------------------------------------------------------------------------
  // Work for the event loop's first pass after everything the first-show work does itself
  // (e.g. the check of interrupted file runs); run in the order added.
  void add_first_show_step(std::function<void()> step);
  // Shut-down steps run after the runtime was told to stop and before the pages are stopped
  // (controllers owning threads); each that raises is logged and the rest still run.
  void add_shutdown_step(const QString& name, std::function<void()> step);
  // Asked by a close before anything is saved; false refuses the close.
  void set_close_check(std::function<bool()> check);
  // Stops everything the window owns, once; later calls return at once.
  void shutdown();
  // The Database copies dialog, modal, with `shutdown` as the preparation of a replacement; a
  // replaced catalogue ends in `restart_requested`.
  void open_database_copies();
  bool shutting_down() const { return shutting_down_; }

  // --- Parts, for the application and tests ---------------------------------------------------
  NavigationRail* navigation() const { return rail_; }
  SearchField* search_field() const { return search_; }
  StatusBar* status() const { return status_; }
  QLabel* breadcrumb() const { return breadcrumb_; }
  QLabel* brand_caption() const { return caption_; }
  QAction* theme_action() const { return theme_action_; }
  QAction* expanded_navigation_action() const { return expanded_action_; }
  QAction* language_action(const QString& language) const;
  // The Ctrl+number actions now in place.
  std::vector<QAction*> section_shortcuts() const { return section_shortcuts_; }
  tasks::TaskStatusButton* task_button() const { return task_button_; }
  // The import, rescan and checksum flows with the import action.
  ImportFlows* import_flows() const { return flows_; }
  // The "Measure frames" task as pages ask for it and imports queue it.
  MeasureFlows* measure_flows() const { return measure_; }
  // Re-reads the status-bar totals (through the runtime when one is bound).
  void refresh_totals();
  void refresh_nav_counts();
  // Opens the About window modally.
  void show_about();

 signals:
  // Work requested by pages that the import, scan, checksum and catalogue-copy flows handle.
  void import_requested();
  void scan_requested(const QString& path);
  void hash_backfill_requested();
  void database_copies_requested();
  void restart_requested();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void build_toolbar();
  void build_menus();
  void build_section_shortcuts();
  void connect_page(Page* page);
  void show_section(Section section);
  void reload_section(std::optional<Section> section);
  void refresh_breadcrumb();
  void apply_totals(const stats::ArchiveTotals& totals);
  void open_hit(const search::ArchiveSearchHit& hit);
  void finish_startup();
  void sync_theme_action();
  void sync_language_actions();
  QString stored_theme() const;
  Section start_section() const;
  Guide* guide(Extra tour);
  void on_extra_clicked(Extra extra);

  Workspaces workspaces_;
  std::shared_ptr<db::Engine> engine_;
  std::unique_ptr<QSettings> settings_;
  db::features::Features features_;
  QPointer<task_controller::TaskController> runtime_;
  std::map<Section, Page*> pages_;
  std::vector<Section> build_order_;
  std::set<Section> stale_;
  std::map<Extra, std::unique_ptr<Guide>> guides_;
  QString breadcrumb_detail_;
  bool shutting_down_ = false;
  std::vector<std::function<void()>> first_show_steps_;
  std::vector<std::pair<QString, std::function<void()>>> shutdown_steps_;
  std::function<bool()> close_check_;

  QStackedWidget* stack_ = nullptr;
  NavigationRail* rail_ = nullptr;
  StatusBar* status_ = nullptr;
  SearchField* search_ = nullptr;
  QLabel* breadcrumb_ = nullptr;
  QLabel* brand_ = nullptr;
  QLabel* caption_ = nullptr;
  tasks::TaskStatusButton* task_button_ = nullptr;
  tasks::CatalogueRead* totals_ = nullptr;
  ImportFlows* flows_ = nullptr;
  MeasureFlows* measure_ = nullptr;

  QAction* backup_manager_action_ = nullptr;
  QAction* database_copies_action_ = nullptr;
  QAction* quit_action_ = nullptr;
  QAction* expanded_action_ = nullptr;
  QAction* refresh_action_ = nullptr;
  QAction* guide_action_ = nullptr;
  QAction* about_action_ = nullptr;
  QAction* search_action_ = nullptr;
  QAction* theme_action_ = nullptr;
  QActionGroup* language_group_ = nullptr;
  std::map<QString, QAction*> language_actions_;
  std::vector<QAction*> section_shortcuts_;
};

}  // namespace corvane::ui::window
