#pragma once
// One availability check of the File browser, made for one scope and run once on a thread of its
// own: it opens its own catalogue session, looks at every recorded file of the scope with a
// status call only (never opening a file) and reports per file. It has no stop request: a check
// of an unreachable share runs to the end of its list, and the page joins it at shut-down.

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>

#include "domain/ingest/import_history.hpp"

namespace corvane::ui::files {

class AvailabilityWorker : public QObject {
  Q_OBJECT
 public:
  // Exactly one of a volume (with a folder of it) or an import.
  AvailabilityWorker(std::optional<int64_t> location_id, std::string relative_path, std::optional<int64_t> root_id);

  void run();

 signals:
  void progress(int current, int total, const QString& name);
  void finished(const corvane::import_history::AvailabilityResult& result);
  void failed(const QString& error);

 private:
  import_history::AvailabilityScope scope_;
};

}  // namespace corvane::ui::files

Q_DECLARE_METATYPE(corvane::import_history::AvailabilityResult)
