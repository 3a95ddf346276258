#pragma once
// The project dossier: one project at a time, a header with its name and the actions that change
// it, and the tabs in one fixed order. Every reload reads the project's read model on the GUI
// thread in one catalogue session, in a fixed order, and hands each tab its part; every change a
// person makes is one domain operation in a session of its own. Refusals and failures of the
// restructuring actions reach `work.failed`; a catalogue held by another writer reaches the
// application's handler of refused interface writes. GUI thread only.
//
// The overview, the panels and the nights tabs are filled here; those of the capture goals, the
// analysis and the frames start as empty `TabPanel`s: their widgets are placed into
// `tab_panel(i)->content()` by the modules that build them, which connect their signals to the
// hand-over slots below. "Stacking plan" holds the stacking panel, offered with the window
// assessment; it reads its project only while it is the current tab.

#include <QFrame>
#include <QScrollArea>
#include <QString>
#include <QTabWidget>
#include <QWidget>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/engine.hpp"
#include "domain/assessment/assessment.hpp"
#include "domain/projects/activity.hpp"
#include "domain/projects/capture_goals.hpp"
#include "domain/projects/field_of_view.hpp"
#include "domain/projects/mosaic.hpp"
#include "domain/projects/project_detail.hpp"
#include "domain/projects/readiness.hpp"
#include "domain/projects/subframe_rows.hpp"
#include "ui/kit/page_widgets.hpp"

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QSplitter;
class QToolButton;

namespace corvane::ui::field {
class FieldPreview;
class TargetFieldPanel;
}  // namespace corvane::ui::field

namespace corvane::ui::stacking {
class StackingPlanPanel;
}

namespace corvane::ui::projects {

class ProjectAnalysisPanel;
class ProjectCapturePanel;
class ProjectFramesPanel;
class ProjectNightTimeline;
class ProjectNights;
class ProjectPanels;
class ProjectStatusSelector;

// The empty text: every night of the project in the Frames tab.
inline const QString ALL_NIGHTS;

// Frames one tab's content and keeps a height floor as a hint, never as a fixed minimum.
class TabPanel : public QFrame {
  Q_OBJECT
 public:
  explicit TabPanel(int floor, QWidget* parent = nullptr);
  // The layout holding the tab's content widgets.
  QLayout* content() const { return layout(); }
  int floor() const { return floor_; }
  QSize minimumSizeHint() const override;

 private:
  int floor_;
};

// The tabs, in their fixed order.
enum class ProjectTab { OVERVIEW, PANELS, FIELD, NIGHTS, CAPTURE, ANALYSIS, STACKING, FRAMES };
inline constexpr int PROJECT_TAB_COUNT = 8;

// The "Project overview" tab: the hero (sky preview and headline figures), the observing history
// and the project context. Reads nothing: the dossier renders it from what its reload read.
class ProjectOverview : public QWidget {
  Q_OBJECT
 public:
  // Below this width the hero and the lower pair stack.
  static constexpr int NARROW = 760;

  explicit ProjectOverview(QWidget* parent = nullptr);
  void set_talix_enabled(bool enabled);
  // Preview, hero, history and context of the project; a mosaic with panels gets its own hero.
  void render(const project_detail::ProjectDetail& detail, const std::optional<field_of_view::Framing>& framing,
              const std::optional<mosaic::MosaicSummary>& mosaic);
  // The reflow for the dossier's width; nothing while narrowness is unchanged.
  void adapt(int width);

  field::FieldPreview* preview;
  QLabel* sky_status;
  QPushButton* open_field_button;
  QLabel* eyebrow;
  QLabel* value;
  QLabel* value_detail;
  QProgressBar* progress;
  std::array<QLabel*, 3> facts;
  QLabel* identity;
  QLabel* breakdown_caption;
  QLabel* goal;
  QPushButton* open_analysis_button;
  QLabel* history_hint;
  QPushButton* all_nights_button;
  ProjectNightTimeline* timeline;
  std::array<QLabel*, 4> context_values;
  QSplitter* hero_split;
  QSplitter* lower_split;
  // The breakdown's rows as shown: name, recorded and usable text (empty without one).
  std::vector<std::array<QString, 3>> breakdown() const;

 signals:
  void tab_requested(corvane::ui::projects::ProjectTab tab);
  void night_requested(qint64 session_id);

 private:
  void render_hero(const project_detail::ProjectDetail& detail, const std::optional<field_of_view::Framing>& framing);
  void render_mosaic_hero(const mosaic::MosaicSummary& mosaic);
  void render_context(const project_detail::ProjectDetail& detail, const std::optional<mosaic::MosaicSummary>& mosaic);
  void set_breakdown(const QString& caption, const std::vector<std::array<QString, 3>>& rows);
  void set_goal(const QString& text);

  bool talix_ = true;
  std::optional<bool> narrow_;
  QGridLayout* breakdown_grid_;
  std::vector<QWidget*> breakdown_widgets_;
  std::vector<std::array<QString, 3>> breakdown_;
};

class ProjectDetailPage : public QWidget {
  Q_OBJECT
 public:
  // The process-wide catalogue when `engine` is none.
  explicit ProjectDetailPage(QWidget* parent = nullptr, std::shared_ptr<db::Engine> engine = nullptr);

  void show_project(int64_t project_id);
  void reload();
  void set_talix_enabled(bool enabled);
  void shutdown();

  // "Separate…", "Rename…", "Merge…" and the mosaic action, as their buttons run them.
  void separate_project();
  void rename_project();
  void merge_projects();
  void ungroup_mosaic();

  // Hand-overs from the tabs.
  void save_capture_goals(const std::vector<capture_goals::GoalDraft>& drafts);
  void request_planning();
  void open_parameter_surface(const QString& key);
  void show_frames_night(const QString& night);
  void show_tab(ProjectTab tab);
  // Selects that night in the "Nights" tab and shows the tab.
  void open_night(int64_t session_id);
  // Runs the night assessment of those capture blocks (dropped while one runs).
  void assess_sessions(const std::vector<int64_t>& session_ids);

  std::optional<int64_t> project_id() const { return project_id_; }
  const std::optional<project_detail::ProjectDetail>& detail() const { return detail_; }
  const std::optional<mosaic::MosaicSummary>& mosaic() const { return mosaic_; }
  bool talix() const { return talix_; }
  const std::optional<QString>& frames_night() const { return frames_night_; }
  // What the last reload or frames-night read gave the Frames tab.
  const std::vector<activity::SessionActivity>& frames_nights() const { return activity_; }
  const std::vector<subframe_rows::LightRow>& light_rows() const { return light_rows_; }
  const std::optional<field_of_view::Framing>& framing() const { return framing_; }
  const std::optional<readiness::ProjectReadiness>& project_readiness() const { return readiness_; }
  const std::vector<std::string>& techniques() const { return techniques_; }
  const std::map<std::string, std::string>& filter_techniques() const { return filter_techniques_; }
  const std::vector<std::string>& signal_lines() const { return signal_lines_; }

  QScrollArea* tab_page(ProjectTab tab) const { return pages_[static_cast<int>(tab)]; }
  TabPanel* tab_panel(ProjectTab tab) const { return panels_[static_cast<int>(tab)]; }
  QWidget* overview_body() const;
  ProjectOverview* overview() const { return overview_; }
  ProjectPanels* panels_tab() const { return panels_tab_; }
  ProjectNights* nights_tab() const { return nights_tab_; }
  field::TargetFieldPanel* field_panel() const { return field_panel_; }
  ProjectCapturePanel* capture_tab() const { return capture_tab_; }
  ProjectAnalysisPanel* analysis_tab() const { return analysis_tab_; }
  ProjectFramesPanel* frames_tab() const { return frames_tab_; }
  stacking::StackingPlanPanel* stacking_tab() const { return stacking_tab_; }
  const std::vector<QScrollArea*>& offered_tabs() const { return offered_; }

  kit::WorkReporter* work;
  QToolButton* browser_toggle;
  kit::PageHeader* header;
  QWidget* technique_strip;
  QPushButton* rename_button;
  QPushButton* merge_button;
  QPushButton* separate_button;
  QPushButton* mosaic_button;
  kit::StarRating* stars;
  ProjectStatusSelector* status_selector;
  QTabWidget* tabs;

 signals:
  void changed();
  void back();
  void browser_toggle_requested();
  void planning_requested(qint64 project_id);
  void section_requested(const QString& section);
  // The "Measure frames" task, asked for on the Analysis tab.
  void measure_requested();
  void merged(qint64 target_id);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The least width the title keeps beside the actions.
  static constexpr int TITLE_ROOM = 240;
  void place_actions();
  template <class F>
  auto in_session(F&& fn);
  bool tab_offered(ProjectTab tab) const;
  void apply_tabs();
  void apply_talix();
  void render_header();
  void render_mosaic_role();
  void render_separate_action();
  void set_status(const QString& status);
  void set_rating(int rating);
  void assessment_finished(const corvane::assessment::AssessmentResult& result);
  static std::optional<std::vector<int64_t>> frames_session_ids(const std::vector<activity::SessionActivity>& nights,
                                                                const std::optional<QString>& night);
  static std::optional<QString> frames_night_within(const std::vector<activity::SessionActivity>& nights,
                                                    const std::optional<QString>& current);

  std::shared_ptr<db::Engine> engine_;
  std::optional<int64_t> project_id_;
  std::optional<project_detail::ProjectDetail> detail_;
  std::optional<mosaic::MosaicSummary> mosaic_;
  std::vector<int64_t> panel_ids_;
  std::optional<QString> frames_night_;
  bool talix_ = false;
  bool panel_ = false;
  std::vector<activity::SessionActivity> activity_;
  std::vector<subframe_rows::LightRow> light_rows_;
  std::optional<field_of_view::Framing> framing_;
  std::vector<std::string> techniques_;
  std::map<std::string, std::string> filter_techniques_;
  std::vector<std::string> signal_lines_;
  std::optional<readiness::ProjectReadiness> readiness_;

  std::vector<QScrollArea*> pages_;
  std::vector<TabPanel*> panels_;  // none for the overview
  std::vector<QScrollArea*> offered_;
  ProjectOverview* overview_;
  ProjectPanels* panels_tab_;
  ProjectNights* nights_tab_;
  field::TargetFieldPanel* field_panel_;
  ProjectCapturePanel* capture_tab_;
  ProjectAnalysisPanel* analysis_tab_;
  ProjectFramesPanel* frames_tab_;
  QHBoxLayout* technique_row_;
  QGridLayout* header_grid_;
  QWidget* actions_;
  QWidget* marks_;
  stacking::StackingPlanPanel* stacking_tab_;
};

}  // namespace corvane::ui::projects
