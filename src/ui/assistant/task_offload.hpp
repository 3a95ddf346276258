#pragma once
// The Assistant's "Free up space" task: the duplicates task's three steps over the finished
// stacking runs that still hold their working copies. Planning on "offload-plan", moving on
// "offload-move"; the offload operations decide about every file. Texts in context
// "OffloadTask". GUI thread only.

#include <memory>
#include <optional>
#include <vector>

#include "domain/tidying/offload.hpp"
#include "ui/assistant/task_duplicates.hpp"

namespace corvane::ui::assistant {

class OffloadTask : public ParkingTask {
  Q_OBJECT
 public:
  explicit OffloadTask(kit::WorkReporter* work, QWidget* parent = nullptr);
  ~OffloadTask() override;
  const std::vector<offload::OffloadGroup>& groups() const { return groups_; }
  const std::optional<offload::OffloadPlan>& plan() const { return plan_; }

 protected:
  std::vector<ParkGroup> read_finding(db::Session& session) override;
  QString total_text(int64_t count, int64_t files, int64_t bytes) const override;
  ParkPlanWorker::Job plan_job(std::set<std::string> keys, std::filesystem::path root) override;
  ParkPlanView adopt_plan() override;
  void forget_plan() override { plan_.reset(); }
  ParkMoveWorker::Job move_job() const override;
  std::vector<std::pair<QString, QString>> plan_figures(const ParkPlanView& view) const override;

 private:
  std::vector<offload::OffloadGroup> groups_;
  std::optional<offload::OffloadPlan> plan_;
  std::shared_ptr<std::optional<offload::OffloadPlan>> built_;
};

}  // namespace corvane::ui::assistant
