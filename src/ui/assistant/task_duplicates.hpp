#pragma once
// The Assistant's "Clear out duplicates" task and the three-step shape it shares with "Free up
// space": pick groups from a finding, choose a folder, review the plan, move. Planning and
// moving run on one worker thread each, in their own catalogue sessions; the domain operations
// decide about every file and this task holds no file code. Each task's texts stay in its own
// context ("DuplicatesTask", "OffloadTask"). GUI thread only.

#include <QObject>
#include <QString>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "db/session.hpp"
#include "domain/fileops/destination.hpp"
#include "domain/fileops/manifest.hpp"
#include "domain/tidying/duplicates.hpp"
#include "ui/assistant/assistant_task.hpp"
#include "ui/kit/record_table_model.hpp"
#include "ui/kit/workers.hpp"

class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane::ui::kit {
class MetricStrip;
class RecordTableView;
class TableStack;
class WorkReporter;
}  // namespace corvane::ui::kit

namespace corvane::ui::assistant {

inline const QString DUPLICATES_ROOT_KEY = QStringLiteral("duplicates/root");
inline const QString OFFLOAD_ROOT_KEY = QStringLiteral("offload/root");

// Runs one catalogue job on its thread; `failed` leaves the error in `error`.
class ParkPlanWorker : public QObject {
  Q_OBJECT
 public:
  using Job = std::function<void(db::Session&)>;
  ParkPlanWorker(Job job, std::shared_ptr<std::exception_ptr> error) : job_(std::move(job)), error_(std::move(error)) {}
  void run();
 signals:
  // After the catalogue session closed.
  void finished();
  void failed();

 private:
  Job job_;
  std::shared_ptr<std::exception_ptr> error_;
};

class ParkMoveWorker : public QObject {
  Q_OBJECT
 public:
  using Progress = std::function<void(int64_t, int64_t, const QString&)>;
  using Job = std::function<manifest::Manifest(db::Session&, const Progress&)>;
  explicit ParkMoveWorker(Job job) : job_(std::move(job)) {}
  void run();
 signals:
  void progress(int current, int total, const QString& name);
  // The run's record and what its check of earlier interrupted runs settled (may be empty).
  void finished(const QString& record, const QString& settled);
  void failed(const QString& text);

 private:
  Job job_;
};

// One item of a plan as the summary table shows it.
struct ParkRow {
  QString file;
  QString goes_to;
  QString target;  // the whole destination path, for the tool tip
  int64_t size = 0;
  QString note;
  bool operator==(const ParkRow&) const = default;
};

// An item as the summary lists it: "-" for a ready item's note.
ParkRow park_row(const std::filesystem::path& source, const std::filesystem::path& relative_target, int64_t size,
                 const std::optional<destination::Reason>& reason);

// What the shared steps need to know of a plan, worded by the task that built it.
struct ParkPlanView {
  std::vector<ParkRow> rows;
  int64_t ready = 0;
  int64_t ready_bytes = 0;  // what the ready items hold, wherever they go
  int64_t required = 0;     // what has to be copied across drives
  int64_t groups = 0;
  bool frees_archive = false;
  bool can_execute = false;
  QString root;
  QString verdict;
};

// The facts the verdict line is made of.
struct ParkFacts {
  bool root_issue = false;
  std::optional<destination::Issue> destination_issue;
  std::optional<bool> enough_space;
  int64_t required = 0;
  int64_t free = 0;
  int64_t blocked = 0;
  QString first_blocked;
  bool frees_archive = false;
  int64_t ready = 0;
  bool can_execute = false;
};

// One group of the finding: its key and what selecting it counts.
struct ParkGroup {
  std::string key;
  int64_t files = 0;
  int64_t bytes = 0;
};

// The three steps Finding, Destination and Summary with their footer, workers and reports.
class ParkingTask : public AssistantTask {
  Q_OBJECT
 public:
  ~ParkingTask() override;

  void reload() override;
  void shutdown() override;
  ForwardState forward_state(int index) override;
  QString forward_blocked(int index) override;
  bool back_allowed(int index) override;
  void advance() override;

  void start_planning();
  void start_move();
  void select(std::set<std::string> keys);

  bool busy() const override { return planning() || moving(); }
  bool planning() const { return static_cast<bool>(plan_thread_); }
  bool moving() const { return static_cast<bool>(move_thread_); }
  bool has_plan() const { return view_.has_value(); }
  const std::optional<ParkPlanView>& plan_view() const { return view_; }
  const std::set<std::string>& selected() const { return selected_; }

  kit::MetricStrip* finding_metrics() const { return finding_metrics_; }
  kit::RecordTableModel* finding_model() const { return finding_model_; }
  kit::TableStack* finding_stack() const { return finding_stack_; }
  QLabel* total_line() const { return total_; }
  QLineEdit* root_field() const { return root_; }
  kit::MetricStrip* plan_metrics() const { return plan_metrics_; }
  QLabel* verdict() const { return verdict_; }
  kit::RecordTableModel* item_model() const { return item_model_; }

 protected:
  // What the subclass words; every text already translated in its own context.
  struct Wording {
    const char* context;
    QString title;
    QString description;
    Steps steps;
    QString finding_section;
    QString finding_description;
    QString empty_title;
    QString empty_body;
    QString destination_section;
    QString destination_description;
    QString placeholder;
    QString caption;
    QString nothing_selected_reason;
    QString failure_title;
    QString move_started;
    QString settings_key;
    QString plan_thread;
    QString move_thread;
  };
  ParkingTask(kit::WorkReporter* work, Wording wording, std::vector<kit::Column> finding_columns, int flex_column,
              std::function<std::string(const kit::Record&)> key_of, QWidget* parent);

  QString tx(const char* text) const;
  QString tx(const char* text, int64_t count) const;
  // The sentences the two tasks share, in order, between the task's own.
  QStringList shared_verdict(const ParkFacts& facts) const;
  std::function<bool(const kit::Record&)> is_selected() const;

  // Reads the finding in `session`, fills the finding's figures and rows; answers the groups.
  virtual std::vector<ParkGroup> read_finding(db::Session& session) = 0;
  // The total line for the selected groups (none when nothing is selected).
  virtual QString total_text(int64_t count, int64_t files, int64_t bytes) const = 0;
  // The plan job of the selected keys; the plan stays with the subclass until `adopt_plan`.
  virtual ParkPlanWorker::Job plan_job(std::set<std::string> keys, std::filesystem::path root) = 0;
  // Takes the plan the last job built and words it.
  virtual ParkPlanView adopt_plan() = 0;
  virtual void forget_plan() = 0;
  // The move job of the held plan.
  virtual ParkMoveWorker::Job move_job() const = 0;
  // The plan metrics' labels.
  virtual std::vector<std::pair<QString, QString>> plan_figures(const ParkPlanView& view) const = 0;

  kit::WorkReporter* work_;

 private:
  void discard_plan();
  void renew_total();
  void choose_root();
  void on_planned();
  void on_plan_failed();
  void on_moved(const QString& record, const QString& settled);
  void on_move_failed(const QString& text);
  void join_plan();
  void join_move();

  Wording wording_;
  std::function<std::string(const kit::Record&)> key_of_;
  kit::MetricStrip* finding_metrics_ = nullptr;
  kit::RecordTableModel* finding_model_ = nullptr;
  kit::TableStack* finding_stack_ = nullptr;
  QLabel* total_ = nullptr;
  QLineEdit* root_ = nullptr;
  kit::MetricStrip* plan_metrics_ = nullptr;
  QLabel* verdict_ = nullptr;
  kit::RecordTableModel* item_model_ = nullptr;

  std::vector<ParkGroup> groups_;
  std::set<std::string> selected_;
  std::optional<ParkPlanView> view_;
  std::shared_ptr<std::exception_ptr> plan_error_;
  workers::ThreadRef plan_thread_;
  workers::ThreadRef move_thread_;
};

class DuplicatesTask : public ParkingTask {
  Q_OBJECT
 public:
  explicit DuplicatesTask(kit::WorkReporter* work, QWidget* parent = nullptr);
  ~DuplicatesTask() override;
  const std::vector<duplicates::DuplicateGroup>& groups() const { return groups_; }
  const std::optional<duplicates::DuplicatePlan>& plan() const { return plan_; }

 protected:
  std::vector<ParkGroup> read_finding(db::Session& session) override;
  QString total_text(int64_t count, int64_t files, int64_t bytes) const override;
  ParkPlanWorker::Job plan_job(std::set<std::string> keys, std::filesystem::path root) override;
  ParkPlanView adopt_plan() override;
  void forget_plan() override { plan_.reset(); }
  ParkMoveWorker::Job move_job() const override;
  std::vector<std::pair<QString, QString>> plan_figures(const ParkPlanView& view) const override;

 private:
  std::vector<duplicates::DuplicateGroup> groups_;
  std::optional<duplicates::DuplicatePlan> plan_;
  std::shared_ptr<std::optional<duplicates::DuplicatePlan>> built_;
};

}  // namespace corvane::ui::assistant
