#pragma once
// The stacking tab of a project. The upper part chooses nights and filter lines of the project,
// shows what the choice amounts to and saves it as a named stacking plan; the lower part checks
// and creates the file output of the loaded saved plan and reviews and removes recorded outputs.
// Both parts share one state. Everything runs on the interface thread in short catalogue
// sessions (the dry run and the removal review too, under a wait cursor); only the output and
// the removal run on the workers "stacking-output" and "stacking-removal", one at a time.
//
// The host calls `set_project` for every project it shows (reads nothing), `ensure_loaded` when
// the tab is or becomes current, and `shutdown` when it stops (waits for a running output or
// removal, interrupting nothing).

#include <QFrame>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "db/engine.hpp"
#include "db/session.hpp"
#include "domain/stacking/output_plan.hpp"
#include "domain/stacking/output_removal.hpp"
#include "domain/stacking/stacking_plans.hpp"
#include "ui/kit/workers.hpp"
#include "ui/stacking/output_workers.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;

namespace corvane::ui::kit {
class MetricStrip;
class RecordTableModel;
class RecordTableView;
class PageHeader;
}  // namespace corvane::ui::kit

namespace corvane::ui::stacking {

// The per-user settings of the file output.
inline constexpr const char* ROOT_SETTING = "stacking/output_root";
inline constexpr const char* LAYOUT_SETTING = "stacking/output_layout";
inline constexpr const char* MODE_SETTING = "stacking/output_mode";
inline constexpr const char* CALIBRATION_SETTING = "stacking/output_calibration";

class StackingPlanPanel : public QWidget {
  Q_OBJECT

 public:
  // The process-wide catalogue when `engine` is none. Reads the remembered output choices and
  // nothing of the catalogue.
  explicit StackingPlanPanel(QWidget* parent = nullptr, std::shared_ptr<db::Engine> engine = nullptr);
  ~StackingPlanPanel() override;

  // Takes another project (reads nothing but its recorded outputs); the same id keeps the state.
  void set_project(int64_t project_id);
  // Reads preview and plans once per project.
  void ensure_loaded();
  // Reads preview and plans again and shows the plan last chosen or saved for the project
  // (kept in the settings store per project), else the default selection.
  void reload();
  // Waits for a running output or removal to end.
  Q_INVOKABLE void shutdown();

  std::optional<int64_t> project_id() const { return project_id_; }
  bool loaded() const { return loaded_; }
  std::optional<int64_t> loaded_plan_id() const { return loaded_plan_id_; }
  const std::optional<stacking_plans::StackingPreview>& preview() const { return preview_; }
  const std::vector<stacking_plans::StoredPlan>& plans() const { return plans_; }
  const std::optional<output_plan::OutputPlan>& output_plan() const { return output_plan_; }
  const std::optional<output_removal::RemovalPlan>& removal_plan() const { return removal_plan_; }
  // The keys of the checked group items.
  stacking_plans::SelectionKeys checked_keys() const;
  // The figures shown in the summary and in the output strip, as (name, value).
  const std::vector<std::pair<QString, QString>>& summary_metrics() const { return summary_metrics_; }
  const std::vector<std::pair<QString, QString>>& output_metrics_shown() const { return output_metrics_; }
  bool busy() const { return static_cast<bool>(thread_); }
  // The recorded output of each history entry after the first.
  const std::vector<std::filesystem::path>& history() const { return history_; }

  kit::PageHeader* header;
  QFrame* safety;
  QComboBox* plan_combo;
  QPushButton* new_button;
  QLineEdit* name_edit;
  QPushButton* delete_button;
  QPushButton* save_button;
  QSplitter* splitter;
  QTreeWidget* tree;
  QFrame* summary_panel;
  kit::MetricStrip* metrics;
  QLabel* status_label;
  QLabel* warning_label;
  kit::RecordTableModel* group_model;
  kit::RecordTableView* group_table;

  QFrame* output_panel;
  QLineEdit* root_edit;
  QPushButton* browse_button;
  QComboBox* layout_combo;
  QComboBox* mode_combo;
  QCheckBox* calibration_box;
  QPushButton* check_button;
  QPushButton* create_button;
  QPushButton* stop_output_button;
  QLabel* output_status;
  kit::MetricStrip* output_metrics;
  kit::RecordTableModel* output_model;
  kit::RecordTableView* output_table;
  QComboBox* history_combo;
  QPushButton* check_removal_button;
  QPushButton* remove_button;
  QLabel* history_status;

 signals:
  // An output or a removal run has been handled (finished or failed).
  void run_ended();

 protected:
  // Below this width the summary stands under the selection tree.
  static constexpr int SIDE_BY_SIDE_WIDTH = 900;
  void resizeEvent(QResizeEvent* event) override;
  // The folder the user picks for "Browse…", or none; tests replace it.
  virtual std::optional<QString> choose_folder(const QString& start);

 private:
  template <class F>
  auto in_session(F&& fn);
  std::shared_ptr<db::Engine> engine() const;

  // Selection side.
  void fill_plan_list(std::optional<int64_t> selected);
  void fill_tree(const stacking_plans::SelectionKeys& keys);
  void show_selection();
  void show_empty(const QString& text);
  void new_selection();
  void plan_chosen(int index);
  void save_plan();
  void delete_plan();
  void tree_changed(QTreeWidgetItem* item, int column);
  const stacking_plans::StoredPlan* loaded_plan() const;

  // Output side.
  void build_output_panel(QWidget* host);
  void read_settings();
  void write_settings();
  void drop_output();
  void reset_output_state();
  void show_output_plan(const std::optional<QString>& message = std::nullopt);
  QString review_message() const;
  void fit_output_columns();
  void check_output();
  void create_output();
  void output_progress(qint64 current, qint64 total, const QString& name);
  void output_finished(const ManifestPtr& manifest);
  void output_failed(const QString& text);
  void stop_output();
  void browse();

  void read_history(const std::optional<std::filesystem::path>& select = std::nullopt);
  void history_changed();
  void update_history_controls();
  void check_removal();
  void show_removal_plan(const std::optional<QString>& message = std::nullopt);
  QString removal_message() const;
  QString blocked_message() const;
  void remove_output();
  void removal_progress(qint64 current, qint64 total, const QString& name);
  void removal_finished(const ManifestPtr& manifest);
  void removal_failed(const QString& text);
  std::optional<output_removal::RemovalPlan> review_again(const std::filesystem::path& path);
  std::optional<std::filesystem::path> selected_history() const;
  void forget_worker();

  std::shared_ptr<db::Engine> engine_;
  std::optional<int64_t> project_id_;
  bool loaded_ = false;
  std::optional<stacking_plans::StackingPreview> preview_;
  std::vector<stacking_plans::StoredPlan> plans_;
  std::optional<int64_t> loaded_plan_id_;
  bool filling_ = false;
  std::vector<std::pair<QString, QString>> summary_metrics_;
  std::vector<std::pair<QString, QString>> output_metrics_;

  std::optional<output_plan::OutputPlan> output_plan_;
  std::optional<output_removal::RemovalPlan> removal_plan_;
  std::vector<std::filesystem::path> history_;
  workers::ThreadRef thread_;
  QPointer<QObject> worker_;
};

template <class F>
auto StackingPlanPanel::in_session(F&& fn) {
  return db::session_scope(engine(), std::forward<F>(fn));
}

}  // namespace corvane::ui::stacking
