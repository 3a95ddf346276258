#include "ui/kit/workers.hpp"

#include <QDeadlineTimer>
#include <QMetaMethod>
#include <algorithm>
#include <cstdio>

#include "platform/stack_dump.hpp"
#include "ui/kit/text.hpp"
#include "util/error.hpp"
#include "util/log.hpp"
#include "util/thread_name.hpp"
#include "util/time_text.hpp"

namespace corvane::ui::workers {
namespace {

const log::Logger& logger() {
  static const log::Logger instance("corvane.ui.kit.workers");
  return instance;
}

// How often a waiting stop looks at the thread. Short enough that a stop costs no visible time,
// and every wait goes through the program's clock and sleeper so tests decide how long it is.
constexpr double POLL_SECONDS = 0.01;

// True once the thread has finished (or never started) within `seconds` of now.
bool wait_slice(QThread& thread, double seconds) {
  const double end = clock::monotonic_seconds() + seconds;
  for (;;) {
    if (thread.wait(QDeadlineTimer(0))) return true;
    const double left = end - clock::monotonic_seconds();
    if (left <= 0) return false;
    clock::sleep_for_seconds(std::min(POLL_SECONDS, left));
  }
}

QString short_class_name(const QObject& object) {
  const QString full = QString::fromLatin1(object.metaObject()->className());
  const qsizetype cut = full.lastIndexOf(QLatin1String("::"));
  return cut < 0 ? full : full.mid(cut + 2);
}

}  // namespace

QThread* create_thread(QObject* owner, const QString& name) {
  auto* thread = new QThread(owner);
  thread->setObjectName(name);
  // Direct connections run on the new thread itself, and this one runs before any worker's
  // (connections fire in the order made), so the worker's log lines already carry the name.
  const std::string registered = name.toStdString();
  QObject::connect(
      thread, &QThread::started, thread, [registered] { threads::set_current_name(registered); },
      Qt::DirectConnection);
  QObject::connect(thread, &QThread::finished, thread, [] { threads::forget_current(); }, Qt::DirectConnection);
  return thread;
}

void stop_thread(const ThreadRef& ref) {
  if (ref.collected()) {
    logger().log(log::Level::Debug, "worker thread was already collected",
                 std::make_exception_ptr(RuntimeError("the thread object has already been deleted")));
    return;
  }
  QThread* thread = ref.get();
  if (!thread) return;
  thread->quit();
  if (thread == QThread::currentThread()) {
    // A thread cannot join itself; its loop ends when the calling slot returns.
    logger().warning("a worker thread was asked to wait for itself; not waiting");
    return;
  }
  const double slice = REPORT_INTERVAL_MS / 1000.0;
  int waited_ms = 0;
  bool dumped = false;
  while (!wait_slice(*thread, slice)) {
    waited_ms += REPORT_INTERVAL_MS;
    const QString name = thread->objectName().isEmpty() ? QStringLiteral("unnamed") : thread->objectName();
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.0f", waited_ms / 1000.0);
    logger().warning(QStringLiteral("waiting %1 s for worker thread %2 to finish")
                         .arg(QLatin1String(seconds), kit::quoted_name(name))
                         .toStdString());
    if (waited_ms >= STACK_DUMP_THRESHOLD_MS && !dumped) {
      dumped = true;
      dump_thread_stacks(QStringLiteral("worker thread %1 has not returned in %2 s")
                             .arg(kit::quoted_name(name), QLatin1String(seconds)));
    }
  }
}

void stop_page(QObject* page) {
  if (!page) return;
  const QMetaObject* meta = page->metaObject();
  const int index = meta->indexOfMethod("shutdown()");
  if (index < 0) return;
  try {
    meta->method(index).invoke(page, Qt::DirectConnection);
  } catch (...) {
    logger().error(QStringLiteral("%1 failed to stop its background work").arg(short_class_name(*page)).toStdString(),
                   std::current_exception());
  }
}

void dump_thread_stacks(const QString& reason) {
  std::string text = "thread stacks: " + reason.toStdString();
  const std::string stacks = platform::thread_stacks_text(platform::capture_thread_stacks());
  if (!stacks.empty()) text += "\n" + stacks;
  logger().warning(text);
}

}  // namespace corvane::ui::workers
