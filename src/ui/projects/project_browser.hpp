#pragma once
// The project rail: every visible project one click away, grouped by observing year, newest
// first, a mosaic one entry with its panels folded under it. The rows come from the rollup on
// the "project-summary" thread; while a read runs the rail keeps showing what it had, and rows
// equal to the last ones leave the tree, its folding and its current row alone.
//
// A project opened from outside the rail that its rows do not list (hidden, newer than the rows,
// before the first rollup) is held as the project to keep: once landed rows list it, its row
// becomes current; until then no landed rows make another row current or activate anything,
// unless the person chooses a row or the holder `release`s it. GUI thread only.

#include <QLabel>
#include <QString>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>

#include "domain/projects/mosaic.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/projects/project_summary_worker.hpp"

namespace corvane::ui::projects {

// The project id an item of the rail carries, in this role; year groups carry none.
inline constexpr int PROJECT_ID_ROLE = Qt::UserRole;

// The order of the rail: year groups ("No date" last), entries by last night then name, both
// descending. Pure, for the rail and its tests.
struct RailEntry {
  std::optional<mosaic::MosaicListing> listing;  // a mosaic with its panels
  project_summaries::ProjectSummary row;         // the loose row, or the mosaic's own row
  std::optional<std::string> last_night;
};
struct RailGroup {
  QString key;  // the year, or empty for the undated group
  std::vector<RailEntry> entries;
};
std::vector<RailGroup> rail_groups(const Rollup& rows);

class ProjectBrowser : public QWidget {
  Q_OBJECT
 public:
  // `reader` reads the rows on the worker thread; the visible projects of the process-wide
  // catalogue when none.
  explicit ProjectBrowser(QWidget* parent = nullptr, RollupReader reader = {});
  ~ProjectBrowser() override;

  // Asks for a rollup; returns at once.
  void reload();
  // Ends the read in flight (waiting for it); no remembered repeat starts afterwards.
  void shutdown();
  // Makes the project's row current and scrolls it into view, unfolding its mosaic when it is a
  // panel; false, changing nothing, when no row carries the id.
  bool select_project(int64_t project_id);
  // Holds a project opened elsewhere: its row when listed, else kept until listed.
  void keep_project(int64_t project_id);
  // Forgets a held project that no row lists, so the next landed rows choose as usual.
  void release();

  std::optional<int64_t> current_project() const { return current_; }
  int summary_count() const { return summary_count_; }

  kit::RecordTableModel* model;
  QLabel* title;
  QToolButton* close_button;
  QLabel* summary;
  QTreeWidget* tree;
  ProjectSummaryController* loader;

 signals:
  void project_activated(qint64 project_id);
  void close_requested();
  void loading_started();
  void loaded();
  void load_failed(const QString& error);

 private:
  void apply(const Rollup& rows);
  void on_failed(const QString& error);
  void on_current_changed(QTreeWidgetItem* item);
  void activate(QTreeWidgetItem* item);
  QTreeWidgetItem* find_item(int64_t project_id) const;
  void show_count();

  struct Shown;
  Rollup last_rows_;
  std::unique_ptr<Shown> shown_;  // the tree's items with what their widgets show
  bool landed_ = false;
  std::optional<int64_t> current_;
  bool held_ = false;  // current_ was opened elsewhere and no row lists it
  int summary_count_ = 0;
};

}  // namespace corvane::ui::projects
