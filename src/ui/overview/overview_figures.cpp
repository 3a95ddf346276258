/*
 * Gathers the Overview's figures from seven domain queries run one after another in one session.
 * If one throws, the caller gets no partial result.
 */
#include "ui/overview/overview_figures.hpp"

#include "domain/nights/session_assignment.hpp"

namespace corvane::ui::overview {

OverviewFigures read_overview(db::Session& session) {
  OverviewFigures out;
  out.totals = stats::archive_totals(session);
  out.scope = stats::archive_scope(session);
  out.tasks = stats::archive_tasks(session);
  out.activity = activity::session_activity(session);
  out.years = activity::annual_activity(session);
  out.coverage = import_history::coverage(session);
  out.outstanding_blocks = session_assignment::outstanding_blocks(session);
  return out;
}

OverviewFigures read_overview(const std::shared_ptr<db::Engine>& engine) {
  // Returned by value through the scope, so the figures outlive the session.
  return db::session_scope(engine, [](db::Session& session) { return read_overview(session); });
}

}  // namespace corvane::ui::overview
