/*
 * Hands the base class the ranking call and the signal that delivers its result; progress,
 * cancelling and errors are handled there.
 */
#include "ui/planning/planning_rank_worker.hpp"

namespace corvane::ui::planning {

PlanningRankWorker::PlanningRankWorker(corvane::planning_rank::RankRequest request,
                                       corvane::planning_model::NightModel model)
    : request_(std::move(request)), model_(std::move(model)) {
  // A queued signal can carry only a registered argument type.
  qRegisterMetaType<RankingResultRef>();
}

void PlanningRankWorker::run() {
  run_nights([this](const auto& reporter) { return corvane::planning_rank::rank_nights(request_, reporter, model_); },
             [this](RankingResultRef result) { emit finished(std::move(result)); });
}

}  // namespace corvane::ui::planning
