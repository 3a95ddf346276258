/*
 * Reads the archive totals with at most one read in flight. request raises generation_, send notes
 * it in sent_, and on_values compares the two: equal delivers the answer, unequal drops it, error
 * included, and reads again.
 */
#include "ui/window/totals_reader.hpp"

#include "db/session.hpp"
#include "domain/tasks/task_controller.hpp"
#include "util/text.hpp"

namespace corvane::ui::window {

TotalsReader::TotalsReader(task_controller::TaskController* runtime, std::shared_ptr<db::Engine> engine,
                           QObject* parent)
    : QObject(parent), runtime_(runtime), engine_(std::move(engine)), key_("catalogue-read:" + random_hex(16)) {
  connect(runtime, &task_controller::TaskController::values_loaded, this, &TotalsReader::on_values);
}

void TotalsReader::request() {
  ++generation_;
  send();
}

void TotalsReader::send() {
  if (in_flight_ || !runtime_ || !runtime_->accepting()) return;
  in_flight_ = true;
  sent_ = generation_;
  // The job captures the engine, not this, so it does not depend on the reader still existing.
  runtime_->read_catalogue_values(key_, [engine = engine_]() -> std::any {
    return db::session_scope(engine, [](db::Session& session) { return stats::archive_totals(session); });
  });
}

void TotalsReader::on_values(const std::string& key, const std::any& value, const std::string& error) {
  if (key != key_) return;
  in_flight_ = false;
  // Three requests during the first read leave generation_ at 4 and sent_ at 1; one repeat covers
  // them all.
  if (generation_ != sent_) {
    send();
    return;
  }
  if (!error.empty()) {
    emit failed(QString::fromStdString(error));
    return;
  }
  if (const auto* totals = std::any_cast<stats::ArchiveTotals>(&value)) emit loaded(*totals);
}

}  // namespace corvane::ui::window
