/*
 * Merges overlapping read requests by comparing two counters: a request raises the generation, a
 * send records it, and an answer is delivered only if both still match.
 */
#include "ui/tasks/catalogue_read.hpp"

#include "util/text.hpp"

namespace corvane::ui::tasks {

using corvane::task_controller::TaskController;

CatalogueRead::CatalogueRead(TaskController* runtime, Query query, QObject* parent)
    : QObject(parent), runtime_(runtime), query_(std::move(query)), key_("catalogue-read:" + random_hex(16)) {
  if (runtime) connect(runtime, &TaskController::values_loaded, this, &CatalogueRead::on_values);
}

void CatalogueRead::request() {
  ++generation_;
  send();
}

void CatalogueRead::send() {
  // A refused send leaves only the raised generation behind; nothing retries it until the next
  // request.
  if (in_flight_ || !runtime_ || !runtime_->accepting()) return;
  in_flight_ = true;
  sent_ = generation_;
  runtime_->read_catalogue_values(key_, query_);
}

void CatalogueRead::on_values(const std::string& key, const std::any& value, const std::string& error) {
  if (key != key_) return;
  in_flight_ = false;
  // Asked again meanwhile: this answer is already old.
  if (generation_ != sent_) {
    // Three more requests during read 1 leave generation 4 against sent 1, so a single further
    // read answers them all.
    send();
    return;
  }
  if (!error.empty()) {
    emit failed(QString::fromStdString(error));
    return;
  }
  emit loaded(value);
}

}  // namespace corvane::ui::tasks
