#pragma once
// The acquisition roadmap away from the interface thread, for the planner's roadmap view, on a
// thread named SCHEDULE_THREAD. The owner's side is in planner_worker.hpp.

#include <QObject>

#include <memory>

#include "domain/planning/planning_model.hpp"
#include "domain/planning/project_schedule.hpp"
#include "ui/planning/planner_worker.hpp"

namespace corvane::ui::planning {

inline constexpr const char* SCHEDULE_THREAD = "planner-schedule";

using ScheduleResultRef = std::shared_ptr<const corvane::project_schedule::ScheduleResult>;

class ProjectScheduleWorker : public PlannerWorker {
  Q_OBJECT
 public:
  explicit ProjectScheduleWorker(
      corvane::project_schedule::ScheduleRequest request,
      corvane::planning_model::NightModel model = corvane::planning_model::standard_model());

  // On the worker's thread: the whole roadmap, then exactly one of `finished`, `failed` and
  // `cancelled`.
  void run();

 signals:
  void finished(corvane::ui::planning::ScheduleResultRef result);

 private:
  const corvane::project_schedule::ScheduleRequest request_;
  const corvane::planning_model::NightModel model_;
};

}  // namespace corvane::ui::planning

Q_DECLARE_METATYPE(corvane::ui::planning::ScheduleResultRef)
