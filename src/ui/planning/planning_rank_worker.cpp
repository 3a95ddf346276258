#include "ui/planning/planning_rank_worker.hpp"

#include "ui/planning/planner_run.hpp"

namespace corvane::ui::planning {

PlanningRankWorker::PlanningRankWorker(corvane::planning_rank::RankRequest request,
                                       corvane::planning_model::NightModel model)
    : request_(std::move(request)), model_(std::move(model)) {
  qRegisterMetaType<RankingResultRef>();
}

void PlanningRankWorker::run() {
  detail::run_planner<corvane::planning_rank::RankProgress>(
      cancel_, [this](const auto& reporter) { return corvane::planning_rank::rank_nights(request_, reporter, model_); },
      [this](int done, int total, const QString& night) { emit progress(done, total, night); },
      [this](RankingResultRef result) { emit finished(std::move(result)); },
      [this](const QString& error) { emit failed(error); }, [this] { emit cancelled(); });
}

}  // namespace corvane::ui::planning
