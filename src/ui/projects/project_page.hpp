#pragma once
// The Projects workspace: the project rail beside one project's dossier. The section reads
// nothing itself: it shares the room between the two (the rail hides below 1120 px), decides
// which project the dossier follows after a choice in the rail, a request from the window or a
// merge, and announces the breadcrumb "name / tab". GUI thread only.

#include <QSplitter>
#include <cstdint>
#include <memory>
#include <optional>

#include "db/engine.hpp"
#include "ui/projects/project_browser.hpp"
#include "ui/projects/project_detail.hpp"
#include "ui/window/page.hpp"

namespace corvane::ui::projects {

inline constexpr int COMPACT_BELOW = 1120;
inline constexpr int RAIL_WIDTH = 288;
inline constexpr int DOSSIER_FLOOR = 620;

class ProjectsSection : public window::PageOf<ProjectsSection> {
  Q_OBJECT
 public:
  // The process-wide catalogue when `engine` is none; `reader` replaces the rail's rollup (tests).
  explicit ProjectsSection(QWidget* parent = nullptr, std::shared_ptr<db::Engine> engine = nullptr,
                           RollupReader reader = {});

  void reload() override;
  void shutdown() override;
  void set_talix_enabled(bool enabled) override;
  kit::WorkReporter* work() override { return dossier->work; }
  void show_project(int64_t project_id) override;
  // The rail model's rows: every listed project, mosaics and panels each once.
  int count() const override { return model->rowCount(); }

  // The sizes last asked of the splitter when the rail was shown (the splitter fits them into
  // its width).
  const QList<int>& asked_sizes() const { return asked_sizes_; }

  ProjectBrowser* rail;
  ProjectDetailPage* dossier;
  kit::RecordTableModel* model;
  QSplitter* splitter;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void open(int64_t project_id);
  void after_merge(int64_t target_id);
  void announce_trail();
  void set_browser_visible(bool visible);
  void toggle_browser();
  void decide_layout(int width);

  std::optional<bool> compact_;
  QList<int> asked_sizes_;
  bool stopped_ = false;
};

// Registers the section "projects" with the window.
void add_projects_workspace(window::Workspaces& workspaces);

}  // namespace corvane::ui::projects
