#pragma once
// The Overview workspace: how much the archive holds and how current it is, the year calendar of
// observing nights with the figures of the year shown, three panels of open work that lead to
// the workspace where it is done, and a closing line on the archive's state. It only reads:
// once the task runtime is bound each reload is one read on the runtime's catalogue-read lane,
// before that one synchronous read; a failed read keeps the figures on screen and is logged.
// Texts in context "DashboardPage". GUI thread only.

#include <QString>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ui/overview/overview_figures.hpp"
#include "ui/window/page.hpp"

class QFrame;
class QLabel;
class QPushButton;

namespace corvane::ui::kit {
class MetricStrip;
class PageHeader;
}  // namespace corvane::ui::kit
namespace corvane::ui::tasks {
class CatalogueRead;
}

namespace corvane::ui::overview {

class YearHeatmap;

// The three attention panels, in their order.
inline constexpr std::array<const char*, 3> PANEL_KEYS = {"unassigned", "unreviewed", "single_copy"};

// What one attention panel shows for `count` when its figure `applies`.
struct PanelView {
  QString count;
  QString detail;
  QString state;  // "neutral", "attention" or "complete"
  bool button = false;
  QString action;  // the button's text: what it leads to
  bool operator==(const PanelView&) const = default;
};
// `outstanding`: capture blocks still without a setup or a site, which keep the assignment panel
// from reading as complete although every session has a target.
PanelView panel_view(const QString& key, int64_t count, bool applies, int64_t outstanding = 0);

// "No capture folder has been read yet.", "One capture folder, last read 2025-11-11 21:03 UTC." …
QString coverage_line(const import_history::ScanCoverage& coverage);
// A stored UTC time as "YYYY-MM-DD HH:MM UTC"; empty for an empty time.
QString read_time(const std::string& stamp);
// The six archive figures and the five of one year, as (label, value).
std::vector<std::pair<QString, QString>> archive_metrics(const OverviewFigures& figures);
std::vector<std::pair<QString, QString>> annual_metrics(const std::optional<activity::AnnualActivity>& year);
QString archive_state_line(const OverviewFigures& figures);

class DashboardPage : public window::PageOf<DashboardPage> {
  Q_OBJECT
 public:
  // `engine` is what the reads open their sessions on; the process-wide catalogue when none.
  explicit DashboardPage(QWidget* parent = nullptr, std::shared_ptr<db::Engine> engine = nullptr);

  void reload() override;
  // Shows the panel of unassessed lights only while the window assessment is on.
  void set_talix_enabled(bool enabled) override;
  void bind_tasks(task_controller::TaskController* runtime, const window::ShowTask& show_task) override;

  // Shows a read's figures (what a reload ends with).
  void show_figures(const OverviewFigures& figures);

  struct Panel {
    QFrame* frame = nullptr;
    QLabel* count = nullptr;
    QLabel* detail = nullptr;
    QPushButton* button = nullptr;
  };
  const Panel& panel(const QString& key) const { return panels_.at(key); }
  kit::PageHeader* header() const { return header_; }
  QPushButton* import_button() const { return import_; }
  kit::MetricStrip* archive_strip() const { return archive_; }
  kit::MetricStrip* year_strip() const { return year_strip_; }
  QLabel* year_heading() const { return year_heading_; }
  YearHeatmap* calendar() const { return calendar_; }
  QLabel* archive_state() const { return state_; }
  // The reader on the runtime's lane, once bound.
  tasks::CatalogueRead* reader() const { return reader_; }

 private:
  void show_loading_state();
  void show_annual_activity(int year);
  void open_activity_day(const activity::SessionActivity& day);
  std::shared_ptr<db::Engine> engine();

  std::shared_ptr<db::Engine> engine_;
  tasks::CatalogueRead* reader_ = nullptr;
  task_controller::TaskController* runtime_ = nullptr;
  bool talix_ = true;
  std::map<int64_t, activity::AnnualActivity> years_;

  kit::PageHeader* header_;
  QPushButton* import_;
  kit::MetricStrip* archive_;
  YearHeatmap* calendar_;
  QLabel* year_heading_;
  kit::MetricStrip* year_strip_;
  std::map<QString, Panel> panels_;
  QLabel* state_;
};

// Makes the page the workspace of the section "overview".
void add_overview_workspace(window::Workspaces& workspaces);

}  // namespace corvane::ui::overview
