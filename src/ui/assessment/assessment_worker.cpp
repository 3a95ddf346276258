/*
 * Runs one assessment inside a database session scope and turns its return value, or whatever it
 * throws, into a signal for the owner.
 */
#include "ui/assessment/assessment_worker.hpp"

#include "db/engine.hpp"
#include "db/session.hpp"

namespace corvane::ui::assessment {

AssessmentWorker::AssessmentWorker(corvane::settings::AssessmentSettings settings,
                                   std::optional<std::vector<int64_t>> session_ids,
                                   std::shared_ptr<db::Engine> engine)
    : settings_(std::move(settings)), session_ids_(std::move(session_ids)), engine_(std::move(engine)) {
  // A queued connection carries the result in an event, so its type must be known to Qt's
  // meta-type system before the first emit.
  qRegisterMetaType<corvane::assessment::AssessmentResult>();
}

void AssessmentWorker::run() {
  try {
    const auto judge = [this](db::Session& session) {
      return corvane::assessment::assess(session, session_ids_, settings_,
                                         [this](int64_t current, int64_t total, int64_t, const std::string& night) {
                                           emit progress(static_cast<int>(current), static_cast<int>(total),
                                                         QString::fromStdString(night));
                                         });
    };
    // `db::init()` is evaluated only when no engine was given.
    const corvane::assessment::AssessmentResult result =
        engine_ ? db::session_scope(engine_, judge) : db::session_scope(db::init(), judge);
    // Only after the commit: a receiver may read the verdicts at once.
    emit finished(result);
  } catch (...) {
    // Catches everything, since Qt does not support exceptions leaving a slot; the owner gets a
    // text instead.
    emit failed(QString::fromStdString(db::describe(std::current_exception())));
  }
}

}  // namespace corvane::ui::assessment
