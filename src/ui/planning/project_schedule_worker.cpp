#include "ui/planning/project_schedule_worker.hpp"

#include "ui/planning/planner_run.hpp"

namespace corvane::ui::planning {

ProjectScheduleWorker::ProjectScheduleWorker(corvane::project_schedule::ScheduleRequest request,
                                             corvane::planning_model::NightModel model)
    : request_(std::move(request)), model_(std::move(model)) {
  qRegisterMetaType<ScheduleResultRef>();
}

void ProjectScheduleWorker::run() {
  detail::run_planner<corvane::project_schedule::ScheduleProgress>(
      cancel_,
      [this](const auto& reporter) { return corvane::project_schedule::build_schedule(request_, reporter, model_); },
      [this](int done, int total, const QString& night) { emit progress(done, total, night); },
      [this](ScheduleResultRef result) { emit finished(std::move(result)); },
      [this](const QString& error) { emit failed(error); }, [this] { emit cancelled(); });
}

}  // namespace corvane::ui::planning
