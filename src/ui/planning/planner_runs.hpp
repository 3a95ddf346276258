#pragma once
// How the planner page runs its two background computations (the three-month calendar and the
// year roadmap): a run's worker on a thread of its own, its night reports carried to the
// interface thread in batches, and its progress bar paced. GUI thread only, but for
// `ProgressRelay::push`, which the worker's thread calls.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QTimer>

#include <functional>
#include <mutex>
#include <vector>

#include "ui/kit/workers.hpp"

class QProgressBar;

namespace corvane::ui::planning {

// A run's bar shows "{done} of {total} · {night}": at once while it is quiet and for the last
// night, else the latest report of each 250 ms.
void show_progress(QProgressBar& bar, int done, int total, const QString& night);
// Resets a run's bar to `nights` nights to go and shows it.
void reset_progress(QProgressBar& bar, int nights);
// Hides a run's bar when its thread has ended.
void end_progress(QProgressBar& bar);

// What a background run reports to the page, on the interface thread.
struct RunHandlers {
  std::function<void(int, int, const QString&)> progressed;
  std::function<void(const QString&)> failed;
  std::function<void()> cancelled;
  std::function<void(QThread*)> stopped;  // the thread has ended, whatever the outcome
};

// Carries a run's night reports to the interface thread in batches, every one in order: the
// worker's thread queues them under a lock and a timer hands them on. A queued signal per night
// woke the interface thread once a night, and the waking cost more than handling the report.
class ProgressRelay : public QObject {
 public:
  ProgressRelay(QObject* parent, std::function<void(int, int, const QString&)> handler);

  // On the worker's thread.
  void push(int done, int total, const QString& night);
  // Hands on every report queued so far; before each ending, so every report precedes it.
  void drain();
  void stop();

 private:
  struct Report {
    int done;
    int total;
    QString night;
  };
  std::function<void(int, int, const QString&)> handler_;
  QTimer timer_;
  std::mutex mutex_;
  std::vector<Report> pending_;
};

// Starts `worker` on a thread of `owner` named `name`: each ending signal also quits the
// thread, whose end deletes the worker and itself.
template <class Worker, class Finished>
QThread* start_run(QObject* owner, const char* name, Worker* worker, RunHandlers handlers, Finished finished) {
  QThread* thread = workers::create_thread(owner, QString::fromLatin1(name));
  const QPointer<ProgressRelay> relay = new ProgressRelay(thread, handlers.progressed);
  const auto drained = [relay] {
    if (relay) relay->drain();
  };
  QObject::connect(
      worker, &Worker::progress, relay,
      [relay = relay.data()](int done, int total, const QString& night) { relay->push(done, total, night); },
      Qt::DirectConnection);
  QObject::connect(worker, &Worker::finished, owner, [finished, drained](const auto& result) {
    drained();
    finished(*result);
  });
  QObject::connect(worker, &Worker::failed, owner, [failed = handlers.failed, drained](const QString& error) {
    drained();
    failed(error);
  });
  QObject::connect(worker, &Worker::cancelled, owner, [cancelled = handlers.cancelled, drained] {
    drained();
    cancelled();
  });
  QObject::connect(worker, &Worker::finished, thread, &QThread::quit);
  QObject::connect(worker, &Worker::failed, thread, &QThread::quit);
  QObject::connect(worker, &Worker::cancelled, thread, &QThread::quit);
  QObject::connect(thread, &QThread::finished, owner, [stopped = handlers.stopped, thread, relay] {
    if (relay) relay->stop();
    stopped(thread);
  });
  QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  workers::start_worker(thread, worker, &Worker::run);
  return thread;
}

}  // namespace corvane::ui::planning
