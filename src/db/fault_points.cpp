#include "db/fault_points.hpp"

#include <mutex>

#include "platform/file_system.hpp"

namespace corvane::db::fault_points {
namespace {
std::mutex mutex;
std::function<void(std::string_view)> hook;
}  // namespace

void reach(std::string_view point) {
  std::function<void(std::string_view)> h;
  {
    std::lock_guard lock(mutex);
    h = hook;
  }
  if (h) h(point);
}

void install(std::function<void(std::string_view)> h) {
  {
    std::lock_guard lock(mutex);
    hook = h;
  }
  // The file operations below the catalogue store (the link fallback of the no-replace rename)
  // reach their points through the platform; they answer to the same hook.
  platform::files::install_point_hook(std::move(h));
}

void clear() { install(nullptr); }

}  // namespace corvane::db::fault_points
