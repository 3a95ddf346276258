#pragma once
// The status bar's totals read through the task runtime's catalogue-read lane: any number of
// requests while a read runs cost exactly one more read after it, and an answer older than the
// last request is never delivered. Nothing is sent while the runtime no longer accepts work.
// GUI thread only; the read itself runs on a catalogue-read thread of the runtime.

#include <QObject>
#include <QPointer>
#include <QString>
#include <any>
#include <memory>
#include <string>

#include "domain/archive/stats.hpp"

namespace corvane::db {
class Engine;
}
namespace corvane::task_controller {
class TaskController;
}

namespace corvane::ui::window {

class TotalsReader : public QObject {
  Q_OBJECT
 public:
  // `runtime` is not owned; `engine` is what the read opens its own session on.
  TotalsReader(task_controller::TaskController* runtime, std::shared_ptr<db::Engine> engine,
               QObject* parent = nullptr);
  void request();
  bool in_flight() const { return in_flight_; }
  const std::string& key() const { return key_; }

 signals:
  void loaded(const corvane::stats::ArchiveTotals& totals);
  void failed(const QString& error);

 private:
  void send();
  void on_values(const std::string& key, const std::any& value, const std::string& error);

  QPointer<task_controller::TaskController> runtime_;
  std::shared_ptr<db::Engine> engine_;
  std::string key_;
  qint64 generation_ = 0;
  qint64 sent_ = 0;
  bool in_flight_ = false;
};

}  // namespace corvane::ui::window

Q_DECLARE_METATYPE(corvane::stats::ArchiveTotals)
