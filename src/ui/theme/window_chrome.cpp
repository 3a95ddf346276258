#include "ui/theme/window_chrome.hpp"

#include <cstdint>

namespace corvane::ui::theme::chrome {

bool request_caption(quintptr handle, const QString& mode, const SetAttribute& call) {
  if (!call) return false;
  const std::int32_t value = mode == QLatin1String("light") ? 0 : 1;
  for (const unsigned attribute : {20u, 19u}) {
    try {
      if (call(handle, attribute, &value, sizeof value) == 0) return true;
    } catch (...) {
      // A failed call leaves the system's caption; the next attribute may still be accepted.
    }
  }
  return false;
}

}  // namespace corvane::ui::theme::chrome
