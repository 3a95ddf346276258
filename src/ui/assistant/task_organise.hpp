#pragma once
// The tidy task of the Assistant: choose the archive root, look at the folder rules with a live
// example, see every planned move before any file is touched, and carry the plan out. Planning
// runs on the thread "organise-plan", moving on "organise-apply", each in its own catalogue
// session; the organiser does the work, this task holds no file code. Texts in context
// "OrganiseTask". GUI thread only.

#include <QObject>
#include <QString>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "domain/fileops/organizer_plan.hpp"
#include "domain/fileops/organizer_rules.hpp"
#include "ui/assistant/assistant_task.hpp"
#include "ui/kit/workers.hpp"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

namespace corvane::ui::kit {
class EmptyState;
class MetricStrip;
class RecordTableModel;
class RecordTableView;
class TableStack;
class WorkReporter;
}  // namespace corvane::ui::kit

namespace corvane::ui::assistant {

// The file names listed under one target folder of the plan tree; the rest is counted.
inline constexpr int PLAN_NAMES_PER_FOLDER = 200;

// The sample frame the rules step files by the current rules (pool: a dark without filter).
organizer::TemplateValues example_values(bool pool);
// "Lights: …" / "Calibration pool: …" for a rule, or "The rule cannot be read: …".
QString example_line(const QString& rule, bool pool);
// The rule in use: the field's text trimmed, or the default rule when that leaves nothing.
std::string rule_in_use(const QString& text, bool pool);

// What a plan worker hands back (written on its thread before it signals).
struct PlanOutcome {
  std::optional<organizer::OrganisePlan> plan;
  std::exception_ptr error;
};

class PlanWorker : public QObject {
  Q_OBJECT
 public:
  PlanWorker(std::shared_ptr<PlanOutcome> outcome, organizer::fs::path root, std::string project_rule,
             std::string pool_rule, std::optional<std::set<int64_t>> scope);
  void run();
 signals:
  // After the catalogue session closed.
  void finished();
  void failed();

 private:
  std::shared_ptr<PlanOutcome> outcome_;
  organizer::fs::path root_;
  std::string project_rule_;
  std::string pool_rule_;
  std::optional<std::set<int64_t>> scope_;
};

class MoveWorker : public QObject {
  Q_OBJECT
 public:
  explicit MoveWorker(organizer::OrganisePlan plan) : plan_(std::move(plan)) {}
  void run();
 signals:
  void progress(int current, int total, const QString& name);
  // The run's record, and what its check of earlier interrupted runs settled (may be empty).
  void finished(const QString& record, const QString& settled);
  void failed(const QString& text);

 private:
  organizer::OrganisePlan plan_;
};

class OrganiseTask : public AssistantTask {
  Q_OBJECT
 public:
  explicit OrganiseTask(kit::WorkReporter* work, QWidget* parent = nullptr);
  ~OrganiseTask() override;

  void reload() override;
  void shutdown() override;
  void enter_step(int index) override;
  ForwardState forward_state(int index) override;
  QString forward_blocked(int index) override;
  bool back_allowed(int index) override;
  void advance() override;

  // A folder's frames handed over from the file browser.
  void plan_frame_scope(const std::set<int64_t>& frame_ids, const QString& label);
  void start_planning();
  void start_move();
  // Fills the check step from a finished plan: tree, skipped table, metrics, space and status.
  void show_plan(const organizer::OrganisePlan& plan);

  bool busy() const override { return planning() || moving(); }
  bool planning() const { return static_cast<bool>(plan_thread_); }
  bool moving() const { return static_cast<bool>(move_thread_); }
  const std::optional<organizer::OrganisePlan>& plan() const { return plan_; }
  const std::optional<std::set<int64_t>>& frame_scope() const { return scope_; }

  QLineEdit* root_field() const { return root_; }
  QPushButton* browse_button() const { return browse_; }
  QLabel* scope_line() const { return scope_line_; }
  QLineEdit* project_rule_field() const { return project_rule_; }
  QLineEdit* pool_rule_field() const { return pool_rule_; }
  QLabel* lights_example() const { return lights_example_; }
  QLabel* pool_example() const { return pool_example_; }
  kit::MetricStrip* metrics() const { return metrics_; }
  QLabel* space_line() const { return space_line_; }
  QStackedWidget* plan_area() const { return plan_area_; }
  QTreeWidget* plan_tree() const { return plan_tree_; }
  kit::EmptyState* plan_empty() const { return plan_empty_; }
  kit::RecordTableModel* skipped_model() const { return skipped_model_; }
  QLabel* move_summary() const { return move_summary_; }

 private:
  void render_examples();
  void renew_scope_line();
  void drop_plan();
  void on_planned();
  void on_plan_failed();
  void on_moved(const QString& record, const QString& settled);
  void on_move_failed(const QString& text);
  void join_plan();
  void join_move();
  void choose_root();

  kit::WorkReporter* work_;
  QLineEdit* root_ = nullptr;
  QPushButton* browse_ = nullptr;
  QLabel* scope_line_ = nullptr;
  QLineEdit* project_rule_ = nullptr;
  QLineEdit* pool_rule_ = nullptr;
  QLabel* lights_example_ = nullptr;
  QLabel* pool_example_ = nullptr;
  kit::MetricStrip* metrics_ = nullptr;
  QLabel* space_line_ = nullptr;
  QStackedWidget* plan_area_ = nullptr;
  QTreeWidget* plan_tree_ = nullptr;
  kit::EmptyState* plan_empty_ = nullptr;
  kit::RecordTableModel* skipped_model_ = nullptr;
  kit::RecordTableView* skipped_table_ = nullptr;
  kit::TableStack* skipped_stack_ = nullptr;
  QLabel* move_summary_ = nullptr;

  std::optional<organizer::OrganisePlan> plan_;
  std::optional<std::set<int64_t>> scope_;
  // A hand-over arrived while a plan was being made: that plan is dropped unseen.
  bool stale_plan_ = false;
  std::shared_ptr<PlanOutcome> outcome_;
  workers::ThreadRef plan_thread_;
  workers::ThreadRef move_thread_;
};

}  // namespace corvane::ui::assistant
