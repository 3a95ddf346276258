/*
 * Hands the base class the roadmap call and the signal that delivers its result, which receivers
 * share as one immutable schedule.
 */
#include "ui/planning/project_schedule_worker.hpp"

namespace corvane::ui::planning {

ProjectScheduleWorker::ProjectScheduleWorker(corvane::project_schedule::ScheduleRequest request,
                                             corvane::planning_model::NightModel model)
    : request_(std::move(request)), model_(std::move(model)) {
  // Registered before a run can start, as `finished` is delivered queued.
  qRegisterMetaType<ScheduleResultRef>();
}

void ProjectScheduleWorker::run() {
  run_nights(
      [this](const auto& reporter) { return corvane::project_schedule::build_schedule(request_, reporter, model_); },
      [this](ScheduleResultRef result) { emit finished(std::move(result)); });
}

}  // namespace corvane::ui::planning
