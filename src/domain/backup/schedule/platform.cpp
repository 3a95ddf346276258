/*
 * Chooses between an implementation put in place for the process and the system's own, for the
 * background task and for the notifier. Two slots guarded by one mutex hold the replacements; an
 * empty slot means the system's factory is asked on each call. The sync at the end reads from the
 * catalogue whether background starts are wanted and passes the answer to whichever task is then
 * in place.
 */
#include "domain/backup/schedule/platform.hpp"

#include <mutex>

#include "domain/backup/schedule/toasts.hpp"
#include "domain/backup/schedule/systemd.hpp"
#include "domain/backup/schedule/windows.hpp"
#include "db/engine.hpp"
#include "platform/paths.hpp"
#include "util/error.hpp"

namespace corvane::backup_platform {

namespace {

std::mutex slots_mutex;
// The slot is a function-local static, so it exists at first use whatever the initialisation order
// of other files. Callers hold slots_mutex while they use the returned reference.
std::shared_ptr<BackgroundTask>& task_slot() {
  static std::shared_ptr<BackgroundTask> slot;
  return slot;
}
std::shared_ptr<Notifier>& notifier_slot() {
  static std::shared_ptr<Notifier> slot;
  return slot;
}

class Unavailable : public Notifier {
 public:
  bool available() override { return false; }
  void show(const std::string&) override { throw RuntimeError(NOTIFICATIONS_UNAVAILABLE); }
};

}  // namespace

std::shared_ptr<BackgroundTask> background_task() {
  {
    const std::lock_guard lock(slots_mutex);
    if (task_slot()) return task_slot();
  }
  // Reached after the lock is released, so the system's factory runs without holding the mutex.
  return system_background_task();
}

std::shared_ptr<Notifier> notifier() {
  {
    const std::lock_guard lock(slots_mutex);
    if (notifier_slot()) return notifier_slot();
  }
  return system_notifier();
}

std::shared_ptr<BackgroundTask> set_background_task(std::shared_ptr<BackgroundTask> task) {
  const std::lock_guard lock(slots_mutex);
  // After the swap the parameter holds the previous task, which goes back to the caller so that it
  // can be restored later. Passing null empties the slot.
  std::swap(task_slot(), task);
  return task;
}

std::shared_ptr<Notifier> set_notifier(std::shared_ptr<Notifier> n) {
  const std::lock_guard lock(slots_mutex);
  std::swap(notifier_slot(), n);
  return n;
}

std::shared_ptr<Notifier> unavailable_notifier() { return std::make_shared<Unavailable>(); }

#if defined(_WIN32)
std::shared_ptr<BackgroundTask> system_background_task() { return backup_windows::scheduled_task(); }
std::shared_ptr<Notifier> system_notifier() { return backup_notifications::toast_notifier(); }
#elif !defined(__APPLE__)
std::shared_ptr<BackgroundTask> system_background_task() { return backup_systemd::timer(); }
std::shared_ptr<Notifier> system_notifier() { return unavailable_notifier(); }
#endif

}  // namespace corvane::backup_platform

namespace corvane::backup_windows {

// Beside the implementations: it syncs whichever background task is in place.
void sync() {
  // The answer is taken out of the session first, so no session from here is open while the
  // system's task is being changed.
  const bool wanted = db::session_scope([](db::Session& db) { return needed(db); });
  backup_platform::background_task()->sync(wanted, paths::data_dir());
}

}  // namespace corvane::backup_windows
