#pragma once
// The window assessment away from the interface thread: for the whole archive or for chosen
// capture blocks, with progress, the result or an error text reported through signals. It is
// the one way the interface starts an assessment.
//
// The owner reads the settings before it makes the worker, so only plain values cross threads
// (settings and ids in, a result or a text out, through queued connections). The owner starts it
// with `workers::create_thread(owner, THREAD_NAME)` and `workers::start_worker(thread, worker,
// &AssessmentWorker::run)`, refuses a second start while that thread exists, and on either
// outcome and at shut-down calls `workers::stop_thread` and lets the thread be deleted. There is
// no stop request: a started assessment runs to its end, and stopping the thread waits for it.

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "domain/assessment/assessment.hpp"
#include "domain/sky/settings.hpp"

namespace corvane::db {
class Engine;
}

namespace corvane::ui::assessment {

inline constexpr const char* THREAD_NAME = "night-assessment";

class AssessmentWorker : public QObject {
  Q_OBJECT
 public:
  // `session_ids` absent judges every block of the archive; an empty list judges none. Without
  // an engine the process-wide catalogue is used.
  AssessmentWorker(corvane::settings::AssessmentSettings settings, std::optional<std::vector<int64_t>> session_ids,
                   std::shared_ptr<db::Engine> engine = nullptr);

  // On the worker's thread: the whole assessment in one unit of work, then exactly one of
  // `finished` (after the commit) and `failed` (everything rolled back).
  void run();

 signals:
  // After each block: its position from 1, the number of blocks, its night label or "".
  void progress(int current, int total, const QString& night);
  void finished(const corvane::assessment::AssessmentResult& result);
  // The text a person reads for the error (the busy text for a locked catalogue).
  void failed(const QString& error);

 private:
  corvane::settings::AssessmentSettings settings_;
  std::optional<std::vector<int64_t>> session_ids_;
  std::shared_ptr<db::Engine> engine_;
};

}  // namespace corvane::ui::assessment

Q_DECLARE_METATYPE(corvane::assessment::AssessmentResult)
