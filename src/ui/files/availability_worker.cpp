/*
 * Checks the availability of files within one fixed scope in its own catalogue session, and
 * reports by signals: progress during the check, then either the result or the error's message.
 */
#include "ui/files/availability_worker.hpp"

#include <exception>

#include "db/session.hpp"

namespace corvane::ui::files {

AvailabilityWorker::AvailabilityWorker(std::optional<int64_t> location_id, std::string relative_path,
                                       std::optional<int64_t> root_id)
    : scope_{.location_id = location_id, .relative_path = std::move(relative_path), .root_id = root_id} {
  qRegisterMetaType<import_history::AvailabilityResult>();
}

void AvailabilityWorker::run() {
  try {
    const auto result = db::session_scope([this](db::Session& session) {
      return import_history::check_availability(
          session, scope_, [this](int64_t current, int64_t total, const std::string& name) {
            // Emitted from within the check, while the session is still open; the result follows
            // only after the session scope has returned.
            emit progress(static_cast<int>(current), static_cast<int>(total), QString::fromStdString(name));
          });
    });
    emit finished(result);
  } catch (const std::exception& error) {
    emit failed(QString::fromUtf8(error.what()));
  }
}

}  // namespace corvane::ui::files
