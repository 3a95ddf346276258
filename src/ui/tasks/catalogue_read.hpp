#pragma once
// A page's catalogue read on the task runtime's catalogue-read lane: any number of requests
// while a read runs cost exactly one more read after it, and an answer older than the last
// request is never delivered. Nothing is sent while the runtime does not accept work. GUI
// thread only; the query runs on a catalogue-read thread and must be value-only (it opens its
// own session, touches no widget and only reads).

#include <QObject>
#include <QPointer>
#include <QString>
#include <any>
#include <functional>
#include <string>

#include "domain/tasks/task_controller.hpp"

namespace corvane::ui::tasks {

class CatalogueRead : public QObject {
  Q_OBJECT
 public:
  using Query = std::function<std::any()>;

  // `runtime` is not owned.
  CatalogueRead(corvane::task_controller::TaskController* runtime, Query query, QObject* parent = nullptr);

  // Asks for fresh values.
  void request();
  bool in_flight() const { return in_flight_; }
  // "catalogue-read:" and 32 random hexadecimal digits, fixed for this reader.
  const std::string& key() const { return key_; }

 signals:
  void loaded(const std::any& values);
  void failed(const QString& error);

 private:
  void send();
  void on_values(const std::string& key, const std::any& value, const std::string& error);

  QPointer<corvane::task_controller::TaskController> runtime_;
  Query query_;
  std::string key_;
  qint64 generation_ = 0;
  qint64 sent_ = 0;
  bool in_flight_ = false;
};

}  // namespace corvane::ui::tasks
