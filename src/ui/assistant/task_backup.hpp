#pragma once
// The Assistant's "Copy project data" task: how much to copy, which projects, in what shape and
// where, then a preview of the whole plan and the button that writes it. Planning runs on the
// thread "backup-plan" and writing on "backup-write", each in its own catalogue session; the
// plain project copy does the work, this task holds no file code. Only the write worker stops
// between files when asked. Texts in context "BackupTask". GUI thread only.

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "domain/tidying/archive_backup.hpp"
#include "ui/assistant/assistant_task.hpp"
#include "ui/kit/workers.hpp"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTreeWidget;

namespace corvane::ui::kit {
class EmptyState;
class MetricStrip;
class RecordTableModel;
class RecordTableView;
class SectionHeader;
class TableStack;
class WorkReporter;
}  // namespace corvane::ui::kit

namespace corvane::ui::assistant {

inline const QString BACKUP_ROOT_KEY = QStringLiteral("backup/root");
inline const QString BACKUP_LAYOUT_KEY = QStringLiteral("backup/layout");
inline const QString BACKUP_CALIBRATION_KEY = QStringLiteral("backup/with_calibration");
inline const QString SCOPE_ALL = QStringLiteral("all");
inline const QString SCOPE_SOME = QStringLiteral("some");

// A count with its thousands separated by a blank: "12 345".
QString spaced_count(int64_t count);
// "Darks · CamA · Ha · 2026-08-07 · 300 s": the kind's word, then what the need names.
QString set_title(const archive_backup::CalibrationNeed& need);
// The remembered layout: "project" only when stored so, else "archive".
QString stored_layout(const QString& value);
// The remembered calibration choice: off only for "false" in any case.
bool stored_with_calibration(const QString& value);

// Set by the interface thread, read by the write worker between files.
using StopFlag = std::shared_ptr<std::atomic<bool>>;

// What a plan worker hands back (written on its thread before it signals).
struct BackupPlanOutcome {
  std::optional<archive_backup::BackupPlan> plan;
  std::exception_ptr error;
};

class BackupPlanWorker : public QObject {
  Q_OBJECT
 public:
  BackupPlanWorker(std::shared_ptr<BackupPlanOutcome> outcome, std::optional<std::set<int64_t>> projects,
                   archive_backup::fs::path root, std::string layout, bool with_calibration);
  void run();
 signals:
  // After the catalogue session closed.
  void finished();
  void failed();

 private:
  std::shared_ptr<BackupPlanOutcome> outcome_;
  std::optional<std::set<int64_t>> projects_;
  archive_backup::fs::path root_;
  std::string layout_;
  bool with_calibration_;
};

class BackupWriteWorker : public QObject {
  Q_OBJECT
 public:
  BackupWriteWorker(archive_backup::BackupPlan plan, StopFlag stop) : plan_(std::move(plan)), stop_(std::move(stop)) {}
  void run();
 signals:
  void progress(int current, int total, const QString& name);
  // The journal's copied and failed files and its file name.
  void finished(int written, int failures, const QString& journal);
  void failed(const QString& text);

 private:
  archive_backup::BackupPlan plan_;
  StopFlag stop_;
};

class BackupTask : public AssistantTask {
  Q_OBJECT
 public:
  explicit BackupTask(kit::WorkReporter* work, QWidget* parent = nullptr);
  ~BackupTask() override;

  void reload() override;
  void shutdown() override;
  void enter_step(int index) override;
  ForwardState forward_state(int index) override;
  QString forward_blocked(int index) override;
  bool back_allowed(int index) override;
  void advance() override;
  void retreat() override;
  void refresh() override;

  void start_planning();
  void start_write();
  void stop();
  void show_plan(const archive_backup::BackupPlan& plan);

  bool busy() const override { return planning() || writing(); }
  bool planning() const { return static_cast<bool>(plan_thread_); }
  bool writing() const { return static_cast<bool>(write_thread_); }
  const std::optional<archive_backup::BackupPlan>& plan() const { return plan_; }
  const QString& scope() const { return scope_; }
  const std::set<int64_t>& selection() const { return selection_; }
  void set_selection(std::set<int64_t> ids);
  const std::vector<archive_backup::BackupCandidate>& candidates() const { return candidates_; }

  QPushButton* stop_button() const { return stop_; }
  QPushButton* manager_button() const { return manager_; }
  QRadioButton* every_project() const { return every_; }
  QRadioButton* choose_projects() const { return choose_; }
  QLabel* archive_caption() const { return caption_; }
  kit::MetricStrip* archive_metrics() const { return archive_metrics_; }
  kit::RecordTableModel* candidate_model() const { return candidate_model_; }
  QLabel* total_line() const { return total_; }
  QRadioButton* mirror_layout() const { return mirror_; }
  QRadioButton* project_layout() const { return grouped_; }
  QCheckBox* calibration_box() const { return calibration_; }
  QLineEdit* root_field() const { return root_; }
  QLabel* space_line() const { return space_; }
  kit::MetricStrip* plan_metrics() const { return plan_metrics_; }
  QLabel* verdict() const { return verdict_; }
  QTreeWidget* plan_tree() const { return tree_; }
  QStackedWidget* plan_area() const { return plan_area_; }
  kit::RecordTableModel* needs_model() const { return needs_model_; }
  kit::TableStack* needs_stack() const { return needs_stack_; }
  // "Open the record": shown once a copy ended with a record, until a new copy is planned.
  QPushButton* record_button() const { return record_button_; }
  // Opens a file in the system's viewer; tests replace it.
  void set_opener(std::function<void(const QString&)> opener) { opener_ = std::move(opener); }

 signals:
  void backup_manager_requested();

 private:
  void discard_plan();
  void renew_total();
  void renew_space();
  void choose_root();
  void on_planned();
  void on_plan_failed();
  void planning_stopped();
  void on_written(int written, int failures, const QString& journal);
  void on_write_failed(const QString& text);
  void open_record();
  void join_plan();
  void join_write();
  std::vector<archive_backup::BackupCandidate> ticked() const;

  kit::WorkReporter* work_;
  QPushButton* stop_ = nullptr;
  QPushButton* manager_ = nullptr;
  QRadioButton* every_ = nullptr;
  QRadioButton* choose_ = nullptr;
  QLabel* caption_ = nullptr;
  kit::MetricStrip* archive_metrics_ = nullptr;
  kit::RecordTableModel* candidate_model_ = nullptr;
  kit::RecordTableView* candidate_table_ = nullptr;
  QLabel* total_ = nullptr;
  QRadioButton* mirror_ = nullptr;
  QRadioButton* grouped_ = nullptr;
  QCheckBox* calibration_ = nullptr;
  QLineEdit* root_ = nullptr;
  QLabel* space_ = nullptr;
  kit::MetricStrip* plan_metrics_ = nullptr;
  QLabel* verdict_ = nullptr;
  QStackedWidget* plan_area_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  kit::EmptyState* plan_empty_ = nullptr;
  kit::SectionHeader* needs_heading_ = nullptr;
  kit::RecordTableModel* needs_model_ = nullptr;
  kit::TableStack* needs_stack_ = nullptr;
  QPushButton* record_button_ = nullptr;
  std::filesystem::path record_;
  std::function<void(const QString&)> opener_;  // none: the system's viewer

  std::vector<archive_backup::BackupCandidate> candidates_;
  std::set<int64_t> selection_;
  QString scope_ = SCOPE_ALL;
  std::optional<archive_backup::BackupPlan> plan_;
  std::optional<archive_backup::BackupPlan> written_plan_;
  StopFlag stop_flag_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<BackupPlanOutcome> outcome_;
  workers::ThreadRef plan_thread_;
  workers::ThreadRef write_thread_;
};

}  // namespace corvane::ui::assistant
